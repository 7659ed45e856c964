// Signalling links that drop and come back, and the connection quality the
// room reports for each participant.
#include <iostream>

#include "room/server.h"

namespace vesmoro::media {

namespace asio = boost::asio;
using janus::json;

namespace {
constexpr std::size_t kMaxBacklog = 512;
constexpr std::int64_t kPoorAfterSlowlinkMs = 10000;
constexpr std::int64_t kGoodAfterSlowlinkMs = 30000;
}  // namespace

void MediaServer::detach(const std::shared_ptr<Participant>& p, std::uint64_t linkId) {
  if (p->gone || p->linkId != linkId || p->detached) return;
  p->detached = true;
  std::weak_ptr<Participant> weak = p;
  // Whatever the room says meanwhile is kept for the resumed link: a
  // subscriber offer lost here would leave the client waiting for ever.
  p->link.send = [weak](const livekit::SignalResponse& m) {
    if (auto q = weak.lock(); q && q->backlog.size() < kMaxBacklog) q->backlog.push_back(m);
  };
  p->link.close = nullptr;
  auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::seconds(options_.resumeGraceSeconds));
  timer->async_wait([this, timer, weak, linkId](boost::system::error_code ec) {
    auto q = weak.lock();
    if (ec || stopping_ || !q || q->gone || q->linkId != linkId || !q->detached) return;
    std::cerr << q->grant.identity << " did not resume; removing" << std::endl;
    drop(q, livekit::SIGNAL_CLOSE, false);
  });
}

void MediaServer::resume(const JoinGrant& grant, const std::string& sid, Link link, JoinDone done) {
  auto it = rooms_.find(grant.room);
  auto p = it == rooms_.end() ? nullptr : it->second->bySid(sid);
  // Only the same identity in the same room may take a session over.
  if (!p || p->gone || p->grant.identity != grant.identity) return done(nullptr, "no session to resume");
  auto room = it->second;
  if (!p->detached && p->link.close) p->link.close();  // the old socket may not know yet that it is dead
  p->link = std::move(link);
  p->detached = false;
  ++p->linkId;

  livekit::SignalResponse r;
  auto* si = r.mutable_reconnect()->mutable_server_info();
  si->set_version(kServerVersion);
  si->set_protocol(16);
  si->set_node_id("vesmoro-media");
  p->link.send(r);
  for (const auto& m : std::exchange(p->backlog, {})) p->link.send(m);
  // The whole room as it is now, in case the backlog overflowed.
  livekit::SignalResponse everyone;
  for (const auto& other : room->participants)
    if (other != p) *everyone.mutable_update()->add_participants() = other->info();
  if (everyone.update().participants_size() > 0) p->link.send(everyone);
  sendQualities(*room, *p);
  std::cerr << p->grant.identity << " resumed" << std::endl;
  done(p, {});
}

void MediaServer::onMediaEvent(Participant& p, const json& event) {
  const auto kind = event.value("janus", "");
  if (kind == "slowlink") {
    p.lastSlowlinkMs = nowMs();
  } else if (kind == "media" && event.contains("mid") && event["mid"].is_string()) {
    // Only the publisher's streams say whether its media still arrives.
    if (event.value("receiving", true)) p.stalledMids.erase(event["mid"].get<std::string>());
    else p.stalledMids.insert(event["mid"].get<std::string>());
  }
}

namespace {
livekit::ConnectionQuality qualityOf(const Participant& p, std::int64_t now) {
  if (p.detached) return livekit::LOST;
  for (const auto& t : p.tracks)
    if (!t.info.muted() && !t.mid.empty() && p.stalledMids.count(t.mid)) return livekit::LOST;
  if (p.lastSlowlinkMs && now - p.lastSlowlinkMs < kPoorAfterSlowlinkMs) return livekit::POOR;
  if (p.lastSlowlinkMs && now - p.lastSlowlinkMs < kGoodAfterSlowlinkMs) return livekit::GOOD;
  return livekit::EXCELLENT;
}

float scoreOf(livekit::ConnectionQuality q) {
  switch (q) {
    case livekit::EXCELLENT: return 5.0f;
    case livekit::GOOD: return 3.5f;
    case livekit::POOR: return 2.0f;
    default: return 0.0f;
  }
}

void addQuality(livekit::ConnectionQualityUpdate& u, const Participant& p, livekit::ConnectionQuality q) {
  auto* info = u.add_updates();
  info->set_participant_sid(p.sid);
  info->set_quality(q);
  info->set_score(scoreOf(q));
}
}  // namespace

void MediaServer::sendQualities(Room& room, Participant& to) {
  livekit::SignalResponse r;
  const auto now = nowMs();
  for (const auto& p : room.participants)
    if (!p->gone) addQuality(*r.mutable_connection_quality(), *p, qualityOf(*p, now));
  if (r.connection_quality().updates_size() > 0) to.link.send(r);
}

void MediaServer::watchQuality() {
  qualityTimer_.expires_after(std::chrono::milliseconds(options_.qualityIntervalMs));
  qualityTimer_.async_wait([this](boost::system::error_code ec) {
    if (ec || stopping_) return;
    const auto now = nowMs();
    for (auto& [name, room] : rooms_) {
      // Only changes are announced; newcomers and resumed links get the full list.
      livekit::SignalResponse r;
      for (const auto& p : room->participants) {
        if (p->gone) continue;
        const auto q = qualityOf(*p, now);
        if (q == p->reportedQuality) continue;
        p->reportedQuality = q;
        addQuality(*r.mutable_connection_quality(), *p, q);
      }
      if (r.connection_quality().updates_size() > 0) room->broadcast(r);
    }
    watchQuality();
  });
}

}  // namespace vesmoro::media
