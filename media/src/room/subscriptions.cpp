// Janus's events, and subscribing every participant to everyone else's tracks.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "core/sdp.h"
#include "room/server.h"

namespace vesmoro::media {

using janus::json;

// Routes an event by the handle it came in on. An event is dropped when the handle is unknown,
// when its room or participant no longer exists, or when the participant is marked gone, so the
// code below can use both without checking again.
void MediaServer::onJanusEvent(std::uint64_t handle, const json& event) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  auto room = it->second.room.lock();
  auto p = it->second.participant.lock();
  if (!room || !p || p->gone) return;
  if (event.value("janus", "") != "event") return onMediaEvent(*p, event);
  // Subscriber handles stop here: only an offer matters on them, and the publisher handling below
  // must not see their events.
  if (it->second.subscriber) {
    // Janus renegotiates a subscriber by itself, for example when a feed it sends goes away.
    if (event.contains("jsep") && event["jsep"].value("type", "") == "offer") offerToSubscriber(*room, *p, event);
    return;
  }
  const auto pd = event.find("plugindata");
  if (pd == event.end() || !pd->is_object() || !(*pd)["data"].is_object()) return;
  const auto& data = (*pd)["data"];
  const auto kind = data.value("videoroom", "");
  // Both kinds share one path; the flag tells onTalking whether speech began or ended.
  if (kind == "talking" || kind == "stopped-talking") return onTalking(*room, data, kind == "talking");
  if (kind != "event") return;
  if (data.contains("publishers")) onPublishersChanged(*room, data);
  for (const char* key : {"unpublished", "leaving"}) {
    auto gone = data.find(key);
    // Only a numeric feed id names a publisher to forget. A value of another type, such as a
    // string, is passed over.
    if (gone != data.end() && gone->is_number_unsigned()) {
      const auto feed = gone->get<std::uint64_t>();
      // Erases every mid of that feed, so the reconcile that follows finds them subscribed but no
      // longer wanted and unsubscribes them.
      std::erase_if(room->announced, [&](const FeedMid& s) { return s.first == feed; });
      reconcile(*room);
    }
  }
}

void MediaServer::onPublishersChanged(Room& room, const json& data) {
  const auto& list = data["publishers"];
  if (!list.is_array()) return;
  bool changed = false;
  for (const auto& pub : list) {
    const auto feed = pub.value("id", std::uint64_t{0});
    // A missing id reads as 0 and is skipped, as is a feed that belongs to no participant of this
    // room.
    if (!feed || !room.byFeed(feed)) continue;
    // Each announcement lists all of a publisher's streams: replace what we knew.
    std::set<FeedMid> streams;
    if (pub.contains("streams") && pub["streams"].is_array())
      for (const auto& s : pub["streams"]) {
        const auto type = s.value("type", "");
        // A disabled stream is left out of the set, so disabling one looks the same as removing it
        // and subscribers drop it.
        if ((type == "audio" || type == "video") && !s.value("disabled", false) && s.contains("mid"))
          streams.insert({feed, s.value("mid", "")});
      }
    std::set<FeedMid> before;
    for (const auto& s : room.announced)
      if (s.first == feed) before.insert(s);
    // A repeated announcement with the same streams costs nothing. The reconcile waits until after
    // the loop, so several changed publishers lead to one pass.
    if (before == streams) continue;
    std::erase_if(room.announced, [&](const FeedMid& s) { return s.first == feed; });
    room.announced.insert(streams.begin(), streams.end());
    changed = true;
  }
  if (changed) reconcile(room);
}

void MediaServer::onTalking(Room& room, const json& data, bool talking) {
  auto p = room.byFeed(data.value("id", std::uint64_t{0}));
  if (!p) return;
  // Janus sends each talking event to every publisher in the room; act on changes only.
  const bool was = room.speaking.count(p->sid) > 0;
  // A repeated start is ignored even if its level differs, so the level stays as it was when
  // speech began.
  if (was == talking) return;
  float level = 0;
  if (talking) {
    // dBov: 0 is the loudest, 127 silence.
    const double dbov = data.value("audio-level-dBov-avg", 60.0);
    // Turns the average into a level from 0.05 to 1. A missing value counts as 60, giving 1 -
    // 60/127, about 0.53; 127 would give 0 but is raised to 0.05, so an active speaker is not
    // reported with level 0.
    level = static_cast<float>(std::clamp(1.0 - dbov / 127.0, 0.05, 1.0));
    room.speaking[p->sid] = level;
  } else {
    room.speaking.erase(p->sid);
  }
  livekit::SignalResponse r;
  auto* speaker = r.mutable_speakers_changed()->add_speakers();
  speaker->set_sid(p->sid);
  speaker->set_level(level);
  speaker->set_active(talking);
  room.broadcast(r);
}

void MediaServer::reconcile(Room& room) {
  // Works on a copy of the list, so a change to the room's participants during the loop cannot
  // invalidate it.
  auto everyone = room.participants;
  for (const auto& p : everyone) reconcile(room, p);
}

// Compares what the participant should receive with what was already requested, and sends at most
// one request per call. Whatever is left over waits for a later call, so this can be called after
// any change.
void MediaServer::reconcile(Room& room, const std::shared_ptr<Participant>& p) {
  if (p->gone || !p->grant.canSubscribe || !ready_) return;
  if (p->subscriberAttaching || p->subscriberNegotiating) return;  // runs again when that ends
  std::set<FeedMid> wanted;
  for (const auto& s : room.announced) {
    // A participant does not receive its own feed. Other streams count only once their owner is in
    // the room and has a track for that mid; an announcement without a track is left for a later
    // pass.
    if (s.first == p->feed) continue;
    auto owner = room.byFeed(s.first);
    if (owner && owner->trackByMid(s.second)) wanted.insert(s);
  }
  std::set<FeedMid> add, remove;
  // Both sets are sorted the same way, as set_difference requires. With wanted {A, B} and
  // subscribed {B, C}, add becomes {A} and remove becomes {C}.
  std::set_difference(wanted.begin(), wanted.end(), p->subscribed.begin(), p->subscribed.end(),
                      std::inserter(add, add.end()));
  std::set_difference(p->subscribed.begin(), p->subscribed.end(), wanted.begin(), wanted.end(),
                      std::inserter(remove, remove.end()));
  auto self = roomOf(*p);
  if (!self) return;
  // Removals go first and alone. Additions found in the same pass are not sent now; they turn up
  // again in the next comparison.
  if (!remove.empty()) return updateSubscriptions(self, p, "unsubscribe", remove);
  if (add.empty()) return;
  if (p->subscriberHandle) return updateSubscriptions(self, p, "subscribe", add);

  // Set before the attach so that another reconcile, arriving before the handle does, returns
  // early instead of attaching a second one.
  p->subscriberAttaching = true;
  janus_->attach([this, self, p, add, gen = generation_](std::optional<std::uint64_t> handle) {
    // An answer belonging to an earlier generation is ignored, since its handle means nothing to
    // the current one.
    if (gen != generation_) return;
    p->subscriberAttaching = false;
    // A failed attach leaves no handle, so a later reconcile can try again. A handle that arrives
    // after the participant has gone is given back at once.
    if (!handle || p->gone) {
      if (handle) janus_->detach(*handle);
      return;
    }
    p->subscriberHandle = *handle;
    // Registered before the join is sent, so that onJanusEvent can already route events for this
    // handle. The true marks it as a subscriber.
    handles_[*handle] = {self, p, true};
    updateSubscriptions(self, p, "join", add);
  });
}

void MediaServer::updateSubscriptions(const std::shared_ptr<Room>& room, const std::shared_ptr<Participant>& p,
                                      const char* request, const std::set<FeedMid>& streams) {
  json list = json::array();
  for (const auto& [feed, mid] : streams) list.push_back({{"feed", feed}, {"mid", mid}});
  json body{{"request", request}, {"streams", list}};
  const bool adding = std::string(request) != "unsubscribe";
  if (std::string(request) == "join") {
    body["ptype"] = "subscriber";
    body["room"] = room->janusRoom;
  }
  // The change is recorded when it is requested, not when it is confirmed, so the next reconcile
  // compares against what was asked for and does not ask twice.
  for (const auto& s : streams) adding ? (void)p->subscribed.insert(s) : (void)p->subscribed.erase(s);
  // Holds back further requests for this participant until the exchange ends.
  p->subscriberNegotiating = true;
  janus_->message(p->subscriberHandle, body, std::nullopt,
                  [this, room, p, gen = generation_](const json& reply) {
                    if (gen != generation_ || p->gone) return;
                    onSubscriberReply(room, p, reply);
                  });
}

void MediaServer::onSubscriberReply(const std::shared_ptr<Room>& room, const std::shared_ptr<Participant>& p,
                                    const json& reply) {
  if (const auto error = janus::Client::errorOf(reply); !error.empty()) {
    // Typically a feed that left in between; what Janus really sends is in its next offer.
    std::cerr << "janus subscription update for " << p->grant.identity << ": " << error << std::endl;
  }
  // With an offer the exchange goes on with the client, so the negotiating flag stays set.
  if (reply.contains("jsep") && reply["jsep"].value("type", "") == "offer") return offerToSubscriber(*room, *p, reply);
  // Without an offer the client has nothing to answer. The exchange ends here, and the second
  // reconcile picks up changes that were held back meanwhile.
  p->subscriberNegotiating = false;
  reconcile(*room, p);
}

// Passes an offer from Janus to the client, naming each stream after the participant and track it
// comes from, both in the SDP and in the mid-to-track map.
void MediaServer::offerToSubscriber(Room& room, Participant& p, const json& message) {
  std::map<std::string, sdp::StreamLabel> labels;
  livekit::SignalResponse r;
  auto* offer = r.mutable_offer();
  const auto& data = message["plugindata"]["data"];
  if (data.contains("streams") && data["streams"].is_array()) {
    for (const auto& s : data["streams"]) {
      // A stream without an "active" field counts as active. Inactive streams, and those whose
      // owner or track is no longer known, get no label, but the offer still goes out.
      if (!s.value("active", true) || !s.contains("feed_id")) continue;
      auto owner = room.byFeed(s.value("feed_id", std::uint64_t{0}));
      auto* track = owner ? owner->trackByMid(s.value("feed_mid", "")) : nullptr;
      if (!track) continue;
      const auto mid = s.value("mid", "");
      labels[mid] = {owner->sid, track->info.sid()};
      (*offer->mutable_mid_to_track_id())[mid] = track->info.sid();
    }
  }
  // Needed here as well because Janus can start an offer by itself, without updateSubscriptions
  // having set the flag.
  p.subscriberNegotiating = true;
  offer->set_type("offer");
  offer->set_sdp(sdp::relabelStreams(message["jsep"].value("sdp", ""), labels));
  offer->set_id(p.nextOfferId++);
  p.link.send(r);
}

}  // namespace vesmoro::media
