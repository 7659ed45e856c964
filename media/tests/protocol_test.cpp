/*
 * Pins the signalling protocol at two edges: the generated LiveKit messages and the parsing of
 * request targets into routes. One message test writes and reads through the same library, the
 * other reads hand-written bytes, so a changed field number shows up even where a round trip would
 * still agree with itself. The route test runs a table of targets through one parser and compares
 * route, room and token.
 */
#include <gtest/gtest.h>

#include "livekit_signal.pb.h"
#include "rtc/http_route.h"

using namespace vesmoro::media::rtc;

TEST(Protocol, SignalMessagesRoundTrip) {
  livekit::SignalResponse out;
  // The pointer belongs to out, so the nested messages are filled in place and must not be
  // deleted.
  auto* j = out.mutable_join();
  j->mutable_participant()->set_sid("PA_1");
  j->mutable_participant()->set_identity("user-1");
  auto* track = j->add_other_participants()->add_tracks();
  track->set_sid("TR_1");
  track->set_source(livekit::SCREEN_SHARE);
  track->set_muted(true);
  j->set_ping_interval(5);
  j->set_ping_timeout(15);
  livekit::SignalResponse back;
  ASSERT_TRUE(back.ParseFromString(out.SerializeAsString()));
  ASSERT_TRUE(back.has_join());
  EXPECT_EQ(back.join().participant().identity(), "user-1");
  EXPECT_EQ(back.join().other_participants(0).tracks(0).source(), livekit::SCREEN_SHARE);
  EXPECT_TRUE(back.join().other_participants(0).tracks(0).muted());
  EXPECT_EQ(back.join().ping_timeout(), 15);

  livekit::SignalResponse offer;
  (*offer.mutable_offer()->mutable_mid_to_track_id())["0"] = "TR_1";
  offer.mutable_offer()->set_id(7);
  // ParseFromString clears the message first, so the join read earlier does not linger next to the
  // offer.
  ASSERT_TRUE(back.ParseFromString(offer.SerializeAsString()));
  EXPECT_EQ(back.offer().mid_to_track_id().at("0"), "TR_1");
  EXPECT_EQ(back.offer().id(), 7u);
}

TEST(Protocol, ReadsTheWireBytesOfTheProtocol) {
  // SignalRequest{ping = 5} is field 14, varint: tag 0x70. MuteTrackRequest at field 5.
  livekit::SignalRequest ping;
  // A tag is the field number times 8 plus the wire type: 14 * 8 + 0 = 112, which is 0x70.
  ASSERT_TRUE(ping.ParseFromString(std::string("\x70\x05", 2)));
  EXPECT_EQ(ping.message_case(), livekit::SignalRequest::kPing);
  EXPECT_EQ(ping.ping(), 5);
  livekit::SignalRequest mute;
  // 0x2a is field 5 with a length (5 * 8 + 2 = 42), and 0x08 announces eight bytes: the sid with
  // its own length of 4, then the muted flag. Cutting the text to six bytes, as done at the end,
  // breaks that promised length.
  const std::string bytes("\x2a\x08\x0a\x04TR_x\x10\x01", 10);
  ASSERT_TRUE(mute.ParseFromString(bytes));
  EXPECT_EQ(mute.mute().sid(), "TR_x");
  EXPECT_TRUE(mute.mute().muted());
  // A message number we do not know is skipped and leaves the request empty.
  livekit::SignalRequest unknown;
  // The length has to be given, because a string built from the bare literal would stop before the
  // final zero byte.
  ASSERT_TRUE(unknown.ParseFromString(std::string("\xba\x01\x00", 3)));  // field 23, empty bytes
  EXPECT_EQ(unknown.message_case(), livekit::SignalRequest::MESSAGE_NOT_SET);
  // Truncated input is refused rather than half read.
  EXPECT_FALSE(mute.ParseFromString(bytes.substr(0, 6)));
}

TEST(Protocol, RoutesOfTheSignallingPort) {
  // A null room means that no pinned room is expected; a null token means that the query is not
  // looked at.
  struct Case {
    const char* target;
    Route route;
    const char* room;
    const char* token;
  } cases[] = {
      {"/rtc?access_token=a.b%2Ec&auto_subscribe=1&protocol=16", Route::Signal, nullptr, "a.b.c"},
      {"/rtc/validate?access_token=x", Route::Validate, nullptr, "x"},
      {"/rtc/v1?access_token=x&join_request=y", Route::NewPathProbe, nullptr, "x"},
      {"/rtc/v1/validate?access_token=x", Route::NewPathProbe, nullptr, "x"},
      {"/rooms/voice%201/rtc?access_token=t", Route::Signal, "voice 1", "t"},
      {"/rooms/voice-1/rtc/validate", Route::Validate, "voice-1", nullptr},
      {"/", Route::Health, nullptr, nullptr},
      {"/other", Route::NotFound, nullptr, nullptr},
      {"/rtc/elsewhere", Route::NotFound, nullptr, nullptr},
  };
  // The table also covers percent decoding, where a.b%2Ec must arrive as a.b.c and voice%201 as
  // "voice 1", and shows that the prefix /rtc/ alone is not enough for a match.
  for (const auto& c : cases) {
    const auto t = parseTarget(c.target);
    EXPECT_EQ(t.route, c.route) << c.target;
    // Presence is compared on its own, so a room that should be absent fails too; the value is
    // read only when both sides have one.
    EXPECT_EQ(t.pinnedRoom.has_value(), c.room != nullptr) << c.target;
    if (c.room && t.pinnedRoom) EXPECT_EQ(*t.pinnedRoom, c.room) << c.target;
    if (c.token) EXPECT_EQ(t.query.at("access_token"), c.token) << c.target;
  }
}
