// Lifecycle of the media plane, rooms, and participants coming and going.
#include "room/server.h"

#include <openssl/rand.h>

#include <iostream>

namespace vesmoro::media {

namespace asio = boost::asio;
using janus::json;

namespace {
// Reconnecting is ruled out because the callers end the session for good: they mark the
// participant gone, and resume refuses one that is gone or no longer in a room.
livekit::SignalResponse leaveMessage(livekit::DisconnectReason reason) {
  livekit::SignalResponse r;
  auto* leave = r.mutable_leave();
  leave->set_can_reconnect(false);
  leave->set_reason(reason);
  leave->set_action(livekit::LeaveRequest::DISCONNECT);
  return r;
}
}  // namespace

// process_ is built from options_, not from the parameter that was moved from. This works because
// the class declares options_ before process_.
MediaServer::MediaServer(asio::io_context& io, ServerOptions options)
    : io_(io), options_(std::move(options)), process_(io, options_.janus), restart_(io), qualityTimer_(io) {
  std::uint32_t base = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&base), sizeof base);
  // Room numbers count up from a random multiple of 1000. A base of 1234567 gives 234567 * 1000 +
  // 1000 = 234568000. The largest start is 1000000000, so the 32-bit arithmetic does not overflow.
  nextJanusRoom_ = 1000 + (base % 1000000) * 1000;
}

MediaServer::~MediaServer() { stop(); }

void MediaServer::start(std::function<void(bool)> ready) {
  // The callback is taken out with std::exchange wherever it is called, so it runs at most once
  // although later restarts pass through the same connect code.
  firstReady_ = std::move(ready);
  process_.onExit = [this](int status) {
    std::cerr << "janus exited (status " << status << ")" << std::endl;
    janusLost("janus exited");
  };
  std::string error;
  if (!process_.start(error)) {
    std::cerr << error << std::endl;
    if (auto cb = std::exchange(firstReady_, nullptr)) cb(false);
    return;
  }
  connectJanus(150);
  watchQuality();
}

// Tries to reach Janus and, after a failure, calls itself again 100 ms later with one attempt
// fewer. Starting from 150 this makes up to 151 tries with 150 pauses, at least 15 seconds, before
// it gives up and leaves the restart to janusLost.
void MediaServer::connectJanus(int attemptsLeft) {
  const auto gen = generation_;
  auto client = std::make_shared<janus::Client>(io_, "127.0.0.1", process_.wsPort(),
                                                std::chrono::seconds(options_.janus.keepAliveSeconds));
  client->start([this, client, gen, attemptsLeft](bool ok) {
    // Janus may have been lost or the server stopped while this client was connecting; its result
    // is then out of date and must not touch the current state.
    if (gen != generation_ || stopping_) return client->close();
    if (!ok) {
      client->close();
      if (attemptsLeft <= 0) {
        std::cerr << "janus does not answer on its WebSocket port" << std::endl;
        if (auto cb = std::exchange(firstReady_, nullptr)) cb(false);
        return janusLost("janus does not answer");
      }
      restart_.expires_after(std::chrono::milliseconds(100));
      restart_.async_wait([this, gen, attemptsLeft](boost::system::error_code ec) {
        if (!ec && gen == generation_) connectJanus(attemptsLeft - 1);
      });
      return;
    }
    client->attach([this, client, gen](std::optional<std::uint64_t> handle) {
      if (gen != generation_) return;
      if (!handle) return janusLost("janus refused the control handle");
      janus_ = client;
      control_ = *handle;
      janus_->onEvent = [this](std::uint64_t h, const json& e) { onJanusEvent(h, e); };
      janus_->onClosed = [this] { janusLost("janus connection closed"); };
      // Set last, because join goes by ready_ and then uses janus_ and control_ without testing
      // them.
      ready_ = true;
      std::cerr << "janus ready" << std::endl;
      if (auto cb = std::exchange(firstReady_, nullptr)) cb(true);
    });
  });
}

// Ends the calls in progress and schedules a fresh Janus one second later. ready_ and generation_
// change first, so callbacks run from here and late replies can tell that their Janus is gone. If
// the process cannot be started, the method calls itself and so tries again after another second.
void MediaServer::janusLost(const char* why) {
  if (stopping_) return;
  const bool wasReady = ready_;
  ready_ = false;
  ++generation_;
  if (janus_) {
    janus_->close();
    janus_.reset();
  }
  control_ = 0;
  // Every call in progress lost its media: tell each participant and end it cleanly.
  auto rooms = std::move(rooms_);
  // The maps are emptied before any callback runs: a waiter or a closing link that calls back into
  // the server must neither find an old room nor change a list that is being walked.
  rooms_.clear();
  auto waiters = std::move(roomWaiters_);
  roomWaiters_.clear();
  handles_.clear();
  // Joins still waiting for their room are answered too (they see the new generation and refuse).
  for (auto& [name, list] : waiters)
    for (auto& w : list) w(nullptr);
  for (auto& [name, room] : rooms) {
    for (auto& p : room->participants) {
      if (p->gone) continue;
      p->gone = true;
      if (p->link.send) p->link.send(leaveMessage(livekit::MEDIA_FAILURE));
      if (p->link.close) p->link.close();
    }
  }
  if (wasReady || why) std::cerr << why << "; restarting janus" << std::endl;
  process_.stop();
  restart_.expires_after(std::chrono::seconds(1));
  restart_.async_wait([this](boost::system::error_code ec) {
    if (ec || stopping_) return;
    std::string error;
    if (!process_.start(error)) {
      std::cerr << error << std::endl;
      return janusLost("janus could not be started");
    }
    connectJanus(150);
  });
}

// The signal handler, the end of main and the destructor all call this, and stopping_ lets only
// the first call through. The flag also makes janusLost return early, so closing Janus here does
// not bring on a restart.
void MediaServer::stop() {
  if (stopping_) return;
  stopping_ = true;
  restart_.cancel();
  qualityTimer_.cancel();
  for (auto& [name, room] : rooms_)
    for (auto& p : room->participants)
      if (!p->gone) {
        p->gone = true;
        if (p->link.send) p->link.send(leaveMessage(livekit::SERVER_SHUTDOWN));
        if (p->link.close) p->link.close();
      }
  rooms_.clear();
  if (janus_) janus_->close();
  janus_.reset();
  process_.stop();
}

// Joins that arrive while a room is being created share one request. If three come in before the
// answer, the first sends the create, the other two only queue, and then all three get the same
// Room in order of arrival, or null if Janus refused.
void MediaServer::withRoom(const std::string& name, std::function<void(std::shared_ptr<Room>)> done) {
  if (auto it = rooms_.find(name); it != rooms_.end()) return done(it->second);
  auto& waiters = roomWaiters_[name];
  waiters.push_back(std::move(done));
  if (waiters.size() > 1) return;  // a create is already on its way
  const auto id = nextJanusRoom_++;
  json body{{"request", "create"},       {"room", id},
            {"description", "vesmoro"},  {"publishers", 100},
            {"bitrate", 10000000},       {"bitrate_cap", false},
            {"fir_freq", 5},             {"audiocodec", "opus"},
            {"videocodec", "vp8,h264"},  {"audiolevel_ext", true},
            {"audiolevel_event", true},  {"audio_active_packets", 25},
            {"audio_level_average", 70}, {"notify_joining", false},
            {"permanent", false}};
  janus_->message(control_, body, std::nullopt, [this, name, id, gen = generation_](const json& reply) {
    if (gen != generation_) return;
    auto waiters = std::move(roomWaiters_[name]);
    // The entry goes before the callbacks run, so after a refusal the next join for this name
    // sends a new create.
    roomWaiters_.erase(name);
    std::shared_ptr<Room> room;
    if (const auto error = janus::Client::errorOf(reply); !error.empty()) {
      std::cerr << "janus refused to create a room: " << error << std::endl;
    } else {
      room = std::make_shared<Room>();
      room->name = name;
      room->sid = randomSid("RM_");
      room->janusRoom = id;
      room->createdAtMs = nowMs();
      rooms_[name] = room;
    }
    for (auto& w : waiters) w(room);
  });
}

// Runs as a chain: open the room, attach a handle, join as a publisher in Janus, then finishJoin.
// The generation noted at the start is compared after each answer, because a restarted Janus knows
// neither the old handles nor the old rooms.
void MediaServer::join(JoinGrant grant, Link link, JoinDone done) {
  if (!ready_) return done(nullptr, "the media plane is restarting; try again");
  auto p = std::make_shared<Participant>();
  p->sid = randomSid("PA_");
  p->grant = std::move(grant);
  p->link = std::move(link);
  p->feed = nextFeed_++;
  p->joinedAtMs = nowMs();
  // detach acts only on the current linkId and resume raises it, so a late close of link 1 cannot
  // detach a participant that is already on link 2.
  p->linkId = 1;
  const auto gen = generation_;
  withRoom(p->grant.room, [this, p, done, gen](std::shared_ptr<Room> room) {
    if (gen != generation_ || !ready_) return done(nullptr, "the media plane was lost");
    if (!room) return done(nullptr, "the room could not be opened");
    janus_->attach([this, room, p, done, gen](std::optional<std::uint64_t> handle) {
      if (gen != generation_) return done(nullptr, "the media plane was lost");
      if (!handle) return done(nullptr, "the media plane refused the participant");
      p->publisherHandle = *handle;
      handles_[*handle] = {room, p, false};
      json body{{"request", "join"}, {"ptype", "publisher"}, {"room", room->janusRoom},
                {"id", p->feed},     {"display", p->grant.identity}};
      janus_->message(*handle, body, std::nullopt, [this, room, p, done, gen](const json& reply) {
        if (gen != generation_) return done(nullptr, "the media plane was lost");
        if (const auto error = janus::Client::errorOf(reply); !error.empty()) {
          std::cerr << "janus refused a join: " << error << std::endl;
          // The participant is not in the room's list yet, so a refusal has a handle to give back
          // but nothing to announce.
          handles_.erase(p->publisherHandle);
          janus_->detach(p->publisherHandle);
          return done(nullptr, "the media plane refused the participant");
        }
        if (const auto* data = &reply["plugindata"]["data"]; data->contains("publishers"))
          onPublishersChanged(*room, *data);
        finishJoin(room, p, done);
      });
    });
  });
}

void MediaServer::finishJoin(const std::shared_ptr<Room>& room, std::shared_ptr<Participant> p, JoinDone done) {
  // One identity, one seat: a second connection of the same user replaces the first.
  if (auto old = room->byIdentity(p->grant.identity)) drop(old, livekit::DUPLICATE_IDENTITY, true);
  if (rooms_.find(room->name) == rooms_.end()) rooms_[room->name] = room;  // the drop may have closed it
  // Added before the response is built, so that num_participants counts the newcomer too, and
  // after the lookup by identity, which would otherwise find the newcomer itself.
  room->participants.push_back(p);

  livekit::SignalResponse r;
  auto* j = r.mutable_join();
  auto* info = j->mutable_room();
  info->set_sid(room->sid);
  info->set_name(room->name);
  info->set_creation_time(room->createdAtMs / 1000);
  info->set_creation_time_ms(room->createdAtMs);
  info->set_num_participants(static_cast<std::uint32_t>(room->participants.size()));
  *j->mutable_participant() = p->info();
  for (const auto& other : room->participants)
    if (other != p) *j->add_other_participants() = other->info();
  j->set_server_version(kServerVersion);
  j->set_subscriber_primary(false);
  j->set_ping_interval(options_.pingIntervalSeconds);
  j->set_ping_timeout(options_.pingTimeoutSeconds);
  j->set_server_region("local");
  auto* si = j->mutable_server_info();
  si->set_version(kServerVersion);
  si->set_protocol(16);
  si->set_node_id("vesmoro-media");
  p->link.send(r);
  // Who is talking right now: Janus reports changes only, so a newcomer would not hear of it otherwise.
  if (!room->speaking.empty()) {
    livekit::SignalResponse s;
    for (const auto& [sid, level] : room->speaking) {
      auto* speaker = s.mutable_speakers_changed()->add_speakers();
      speaker->set_sid(sid);
      speaker->set_level(level);
      speaker->set_active(true);
    }
    p->link.send(s);
  }

  sendQualities(*room, *p);

  announceUpdate(*room, *p);
  done(p, {});
  reconcile(*room, p);
}

std::shared_ptr<Room> MediaServer::roomOf(const Participant& p) const {
  auto it = rooms_.find(p.grant.room);
  return it == rooms_.end() ? nullptr : it->second;
}

void MediaServer::announceUpdate(Room& room, Participant& p) {
  // Raised before info is copied, so each announcement carries a higher version than the one
  // before.
  ++p.version;
  livekit::SignalResponse u;
  *u.mutable_update()->add_participants() = p.info();
  room.broadcast(u, &p);
}

void MediaServer::drop(const std::shared_ptr<Participant>& p, livekit::DisconnectReason reason, bool tellSelf) {
  if (p->gone) return;
  auto room = roomOf(*p);
  if (tellSelf && p->link.send) p->link.send(leaveMessage(reason));
  // Set after the leave message but before the others are told: the update then says DISCONNECTED,
  // and a nested drop or a detach caused by closing the link returns at once.
  p->gone = true;
  if (room) {
    std::erase(room->participants, p);
    std::erase_if(room->announced, [&](const FeedMid& s) { return s.first == p->feed; });
    if (room->speaking.erase(p->sid) > 0) {
      livekit::SignalResponse s;
      auto* speaker = s.mutable_speakers_changed()->add_speakers();
      speaker->set_sid(p->sid);
      speaker->set_active(false);
      room->broadcast(s);
    }
    announceUpdate(*room, *p);
    reconcile(*room);
  }
  if (janus_ && ready_) {
    if (p->subscriberHandle) janus_->detach(p->subscriberHandle);
    if (p->publisherHandle) {
      janus_->message(p->publisherHandle, {{"request", "leave"}}, std::nullopt, nullptr);
      janus_->detach(p->publisherHandle);
    }
  }
  handles_.erase(p->subscriberHandle);
  handles_.erase(p->publisherHandle);
  if (room && room->participants.empty()) {
    // The last one out closes the room, in Janus too.
    if (janus_ && ready_)
      janus_->message(control_, {{"request", "destroy"}, {"room", room->janusRoom}}, std::nullopt, nullptr);
    // The local shared pointer keeps the room valid after its map entry is erased.
    rooms_.erase(room->name);
  }
  if (p->link.close) p->link.close();
}

}  // namespace vesmoro::media
