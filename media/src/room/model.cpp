/*
 * Describes participants on the wire, looks up participants and tracks, and sends messages to a
 * whole room. The lookups scan their vectors in order and return null when nothing matches, so
 * callers must test the result. Track pointers point into the participant's vector and hold only
 * until that vector changes. info copies the state at the moment of the call, so a change reaches
 * the others only when a new copy is sent.
 */
#include "room/model.h"

#include <openssl/rand.h>

#include <chrono>

namespace vesmoro::media {

std::string randomSid(const char* prefix) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[12];
  RAND_bytes(bytes, sizeof bytes);
  std::string out = prefix;
  // Subtracting one leaves out the array's closing null, which gives 62 characters. A byte of 200
  // becomes 200 % 62 = 14, the letter O.
  for (unsigned char b : bytes) out.push_back(kChars[b % (sizeof kChars - 1)]);
  return out;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

livekit::ParticipantInfo Participant::info() const {
  livekit::ParticipantInfo p;
  p.set_sid(sid);
  p.set_identity(grant.identity);
  p.set_name(grant.name);
  p.set_metadata(grant.metadata);
  p.set_state(gone ? livekit::ParticipantInfo::DISCONNECTED : livekit::ParticipantInfo::ACTIVE);
  p.set_joined_at(joinedAtMs / 1000);
  p.set_joined_at_ms(joinedAtMs);
  p.set_version(version);
  p.set_is_publisher(!tracks.empty());
  auto* perm = p.mutable_permission();
  perm->set_can_subscribe(grant.canSubscribe);
  perm->set_can_publish(grant.canPublish);
  perm->set_can_publish_data(grant.canPublishData);
  for (auto s : grant.publishSources) perm->add_can_publish_sources(s);
  // A participant that is gone is described without tracks, even when its vector still holds some.
  if (!gone)
    for (const auto& t : tracks) *p.add_tracks() = t.info;
  return p;
}

Track* Participant::trackBySid(const std::string& s) {
  for (auto& t : tracks)
    if (t.info.sid() == s) return &t;
  return nullptr;
}

Track* Participant::trackByMid(const std::string& m) {
  // Tracks have an empty mid until an offer names them, so an empty argument must match none.
  for (auto& t : tracks)
    if (!m.empty() && t.mid == m) return &t;
  return nullptr;
}

std::shared_ptr<Participant> Room::bySid(const std::string& s) const {
  for (const auto& p : participants)
    if (p->sid == s) return p;
  return nullptr;
}

std::shared_ptr<Participant> Room::byFeed(std::uint64_t feed) const {
  for (const auto& p : participants)
    if (p->feed == feed) return p;
  return nullptr;
}

std::shared_ptr<Participant> Room::byIdentity(const std::string& identity) const {
  for (const auto& p : participants)
    if (p->grant.identity == identity) return p;
  return nullptr;
}

void Room::broadcast(const livekit::SignalResponse& message, const Participant* except) const {
  // Copy first: a send can end in a drop that edits the list.
  auto everyone = participants;
  for (const auto& p : everyone)
    if (p.get() != except && !p->gone && p->link.send) p->link.send(message);
}

}  // namespace vesmoro::media
