#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/token.h"
#include "livekit_signal.pb.h"

namespace vesmoro::media {

/// How the room reaches a participant's signalling connection.
struct Link {
  std::function<void(const livekit::SignalResponse&)> send;
  std::function<void()> close;
};

/// A Janus stream: the publisher's feed and the mid inside it.
using FeedMid = std::pair<std::uint64_t, std::string>;

struct Track {
  livekit::TrackInfo info;
  std::string cid;  // the client's MediaStreamTrack id
  std::string mid;  // publisher mid, known once an offer carried it
};

struct Participant {
  std::string sid;
  JoinGrant grant;
  Link link;
  std::int64_t joinedAtMs = 0;
  std::uint32_t version = 0;
  bool gone = false;
  std::vector<Track> tracks;

  // Signalling link: a dropped socket leaves the participant detached for a
  // grace period in which the client may resume; what the room says meanwhile
  // waits in the backlog.
  std::uint64_t linkId = 0;
  bool detached = false;
  std::vector<livekit::SignalResponse> backlog;

  // Connection quality as last told to the room, and what it is made of.
  int reportedQuality = -1;
  std::int64_t lastSlowlinkMs = 0;
  std::set<std::string> stalledMids;  // publisher streams Janus stopped receiving

  // Janus side.
  std::uint64_t feed = 0;
  std::uint64_t publisherHandle = 0;
  bool publishing = false;  // Janus accepted a first offer
  std::uint64_t subscriberHandle = 0;
  bool subscriberAttaching = false;
  bool subscriberNegotiating = false;  // an offer or update awaits its end
  std::set<FeedMid> subscribed;        // asked of Janus
  std::uint32_t nextOfferId = 1;

  livekit::ParticipantInfo info() const;
  Track* trackBySid(const std::string& sid);
  Track* trackByMid(const std::string& mid);
};

struct Room {
  std::string name;
  std::string sid;
  std::uint64_t janusRoom = 0;
  std::int64_t createdAtMs = 0;
  std::vector<std::shared_ptr<Participant>> participants;  // in order of arrival
  std::set<FeedMid> announced;                             // streams Janus told us about
  std::map<std::string, float> speaking;                   // participant sid -> level

  std::shared_ptr<Participant> bySid(const std::string& sid) const;
  std::shared_ptr<Participant> byFeed(std::uint64_t feed) const;
  std::shared_ptr<Participant> byIdentity(const std::string& identity) const;
  /// Sends to every participant but `except`.
  void broadcast(const livekit::SignalResponse& message, const Participant* except = nullptr) const;
};

std::string randomSid(const char* prefix);
std::int64_t nowMs();

}  // namespace vesmoro::media
