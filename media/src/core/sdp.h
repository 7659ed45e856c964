#pragma once
#include <map>
#include <string>
#include <vector>

namespace vesmoro::media::sdp {

/// One media section of a session description, as far as we need it.
struct MediaSection {
  std::string kind;  // audio, video or application
  std::string mid;
  bool active = true;  // port not 0 and the sender sends (neither inactive nor recvonly)
  std::string streamId;  // from a=msid, empty when absent
  std::string trackId;
};

std::vector<MediaSection> sections(const std::string& sdp);

/// Which stream a receiving client should see for one mid.
struct StreamLabel {
  std::string participantSid;
  std::string trackSid;
};

/// Gives every listed mid the stream "PA_…|TR_…" with track id "TR_…", which
/// is how the web client finds the participant and publication of a received
/// track. Other sections are left as they are; ssrc-level msid lines of a
/// rewritten section are dropped so that they cannot contradict it.
std::string relabelStreams(const std::string& sdp, const std::map<std::string, StreamLabel>& byMid);

}  // namespace vesmoro::media::sdp
