/*
 * Checks the rewriting that puts participant and track ids into an SDP offer, and the parser that
 * splits a description into media sections. The first test rewrites a shared offer and reads the
 * result back with the parser, so it depends on both; plain text searches cover the lines the
 * parser does not report. The last test gives the parser a client offer with stopped streams and
 * mixed line endings.
 */
#include <gtest/gtest.h>

#include "core/sdp.h"

using namespace vesmoro::media::sdp;

namespace {
// Shaped like a Janus subscriber offer: two forwarded streams and one data section.
const std::string kOffer =
    "v=0\r\n"
    "o=- 1 1 IN IP4 127.0.0.2\r\n"
    "s=VideoRoom 1234\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0 1 2\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "a=mid:0\r\n"
    "a=sendonly\r\n"
    "a=msid:janus janus0\r\n"
    "a=ssrc:111 cname:janus\r\n"
    "a=ssrc:111 msid:janus janus0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
    "a=mid:1\r\n"
    "a=sendonly\r\n"
    "a=ssrc:222 cname:janus\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
    "a=mid:2\r\n";
}  // namespace

TEST(Sdp, RelabelsEveryMappedSectionAndNothingElse) {
  // The keys are mid values. No entry names mid 2, so the data section must come through without a
  // label.
  const auto out = relabelStreams(kOffer, {{"0", {"PA_a", "TR_mic"}}, {"1", {"PA_b", "TR_cam"}}});
  const auto parsed = sections(out);
  ASSERT_EQ(parsed.size(), 3u);
  // The stream id joins both ids with a bar, while the track id stands alone.
  EXPECT_EQ(parsed[0].streamId, "PA_a|TR_mic");
  EXPECT_EQ(parsed[0].trackId, "TR_mic");
  // A section without an msid line gets one.
  EXPECT_EQ(parsed[1].streamId, "PA_b|TR_cam");
  EXPECT_EQ(parsed[1].trackId, "TR_cam");
  EXPECT_EQ(parsed[2].streamId, "");
  // The old labels are gone, also at ssrc level; the rest stays.
  EXPECT_EQ(out.find("janus0"), std::string::npos);
  // This line shares its ssrc with the old msid line, so finding it shows that the rewrite did not
  // take the other lines of that ssrc along.
  EXPECT_NE(out.find("a=ssrc:111 cname:janus\r\n"), std::string::npos);
  EXPECT_NE(out.find("a=group:BUNDLE 0 1 2\r\n"), std::string::npos);
  // A doubled line end would mean that a replaced or inserted line left an empty one behind.
  EXPECT_EQ(out.find("\r\n\r\n"), std::string::npos);
}

// Compares the whole text, so with an empty map even line ends and order must stay as they were.
TEST(Sdp, UnmappedOfferIsUnchanged) { EXPECT_EQ(relabelStreams(kOffer, {}), kOffer); }

TEST(Sdp, SectionsReadMidsTracksAndWhatStoppedSending) {
  const std::string clientOffer =
      "v=0\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
      "a=mid:0\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:1\r\n"
      "a=sendonly\r\n"
      "a=msid:stream-x 5b6c-track\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
      "a=mid:2\r\n"
      "a=inactive\r\n"
      "m=video 0 UDP/TLS/RTP/SAVPF 96\r\n"
      "a=mid:3\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"  // a bare LF must not end up in the mid
      "a=mid:4\n"
      "a=recvonly\n";
  const auto s = sections(clientOffer);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].kind, "application");
  EXPECT_EQ(s[1].mid, "1");
  EXPECT_EQ(s[1].trackId, "5b6c-track");
  // Of the four audio and video sections only the sendonly one counts as active: section 2 is
  // inactive, section 3 has port 0 and no direction line, and section 4 only receives.
  EXPECT_TRUE(s[1].active);
  EXPECT_FALSE(s[2].active);
  EXPECT_FALSE(s[3].active);
  EXPECT_EQ(s[4].mid, "4");
  EXPECT_FALSE(s[4].active);
}
