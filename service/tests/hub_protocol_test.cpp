/*
 * Checks the hub's wire format in both directions: bytes are split into records, records are
 * parsed into typed messages, and outgoing frames are built with the same separator. Parsers
 * return a variant whose string alternative explains the refusal, so broken input is an ordinary
 * result here and not an exception. The last case replays stored inputs through the same function
 * the fuzzer calls, which keeps earlier findings covered in a normal test run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/hub_target.h"
#include "hub/protocol.h"

using namespace vesmoro::hub;
using nlohmann::json;

TEST(RecordSplitter, ReassemblesRecordsAcrossArbitraryChunks) {
  const std::string stream = std::string("{\"a\":1}\x1e{\"b\":2}\x1e") + "{\"c\":" + "3}\x1e";
  // The stream is 24 bytes, 8 per record. Chunk 1 splits everywhere, chunk 8 delivers exactly one
  // record per append, and chunk 24 delivers all three at once, which is why records are drained
  // in a loop after each append.
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    RecordSplitter s;
    std::vector<std::string> records;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      ASSERT_TRUE(s.append(std::string_view(stream).substr(i, chunk)));
      while (auto r = s.next()) records.push_back(*r);
    }
    EXPECT_EQ(records, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"})) << chunk;
    // Separators must be consumed along with their records; a leftover byte would count against
    // the limit of the next record.
    EXPECT_EQ(s.buffered(), 0u);
  }
}

TEST(RecordSplitter, RefusesAnUnterminatedRecordBeyondItsLimit) {
  RecordSplitter s(16);
  EXPECT_TRUE(s.append("0123456789"));
  EXPECT_FALSE(s.next());
  // Ten bytes are already waiting without a separator, so ten more would make 20, over the limit
  // of 16.
  EXPECT_FALSE(s.append("0123456789"));
  // Complete records free their space.
  RecordSplitter t(16);
  // 110 bytes pass through a 16-byte splitter, which works only because next() gives back the
  // space of each record it returns.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(t.append("0123456789\x1e"));
    EXPECT_EQ(t.next(), "0123456789");
  }
}

TEST(HubProtocol, HandshakeIsParsedOrExplained) {
  auto ok = parseHandshake(R"({"protocol":"json","version":1})");
  ASSERT_TRUE(std::holds_alternative<HandshakeRequest>(ok));
  EXPECT_EQ(std::get<HandshakeRequest>(ok).protocol, "json");
  for (const char* bad : {"", "[]", R"({"protocol":"json"})", R"({"version":1})", R"({"protocol":1,"version":1})"})
    EXPECT_TRUE(std::holds_alternative<std::string>(parseHandshake(bad))) << bad;
}

TEST(HubProtocol, MessagesAreClassifiedAndBrokenOnesRefused) {
  auto inv = parseMessage(R"({"type":1,"invocationId":"7","target":"JoinServer","arguments":["s1"]})");
  ASSERT_TRUE(std::holds_alternative<HubMessage>(inv));
  // A reference into inv, so inv has to stay alive and unchanged while i is used.
  const auto& i = std::get<Invocation>(std::get<HubMessage>(inv));
  EXPECT_EQ(i.invocationId, "7");
  EXPECT_EQ(i.target, "JoinServer");
  EXPECT_EQ(i.arguments, json::array({"s1"}));

  // A missing id is legal and leaves the optional empty: the caller wants no completion.
  auto fireAndForget = parseMessage(R"({"type":1,"target":"StartTyping","arguments":["c"]})");
  EXPECT_FALSE(std::get<Invocation>(std::get<HubMessage>(fireAndForget)).invocationId);
  EXPECT_TRUE(std::holds_alternative<Ping>(std::get<HubMessage>(parseMessage(R"({"type":6})"))));
  EXPECT_TRUE(std::holds_alternative<CloseMessage>(std::get<HubMessage>(parseMessage(R"({"type":7})"))));
  // Well-formed messages of a type the hub does not act on are Ignored, not errors, so a number it
  // does not know, such as 42, does not count as a broken record.
  for (const char* skipped : {R"({"type":3,"invocationId":"1"})", R"({"type":5,"invocationId":"1"})", R"({"type":42})"})
    EXPECT_TRUE(std::holds_alternative<Ignored>(std::get<HubMessage>(parseMessage(skipped)))) << skipped;

  // A type 4 message is refused without an invocation id, the same invariant runOne checks for
  // streaming invocations.
  for (const char* bad : {"", "nope", "[1]", R"({"type":"1"})", R"({"target":"X"})", R"({"type":1})",
                          R"({"type":1,"target":"X","arguments":{}})", R"({"type":1,"target":"X","invocationId":5})",
                          R"({"type":4,"target":"X"})"})
    EXPECT_TRUE(std::holds_alternative<std::string>(parseMessage(bad))) << bad;
}

TEST(HubProtocol, FramesEndWithTheSeparatorAndCarryTheProtocolFields) {
  // Expects a non-empty frame holding a single record: only the last character is removed, and a
  // second separator inside would make json::parse throw.
  auto strip = [](const std::string& f) {
    EXPECT_EQ(f.back(), kRecordSeparator);
    return json::parse(f.substr(0, f.size() - 1));
  };
  EXPECT_EQ(strip(handshakeResponse()), json::object());
  EXPECT_EQ(strip(handshakeResponse("bad"))["error"], "bad");
  EXPECT_EQ(strip(invocationFrame("NewMessage", json::array({{{"id", "m"}}}))),
            (json{{"type", 1}, {"target", "NewMessage"}, {"arguments", json::array({{{"id", "m"}}})}}));
  // Needs a name because completionFrame takes the result by address; a null pointer leaves the
  // "result" field out altogether.
  const json result = 5;
  EXPECT_EQ(strip(completionFrame("3", &result)), (json{{"type", 3}, {"invocationId", "3"}, {"result", 5}}));
  EXPECT_FALSE(strip(completionFrame("3", nullptr)).contains("result"));
  EXPECT_EQ(strip(completionErrorFrame("3", "no"))["error"], "no");
  EXPECT_EQ(strip(pingFrame()), (json{{"type", 6}}));
  EXPECT_EQ(strip(closeFrame("bye", false)), (json{{"type", 7}, {"allowReconnect", false}, {"error", "bye"}}));
}

// Every stored fuzz input (seeds and any crash found later) must pass through
// the splitter and parser without failing.
TEST(HubProtocol, FuzzCorpusReplays) {
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VESMORO_FUZZ_CORPUS)) {
    // Binary mode keeps the bytes exactly as stored, since newline translation would replay a
    // different input.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const auto data = ss.str();
    // runOne reports a broken invariant by throwing std::logic_error, which this turns into a
    // failure naming the corpus file.
    EXPECT_NO_THROW(vesmoro::hub::fuzz::runOne(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
        << entry.path();
    ++replayed;
  }
  // An empty corpus directory would otherwise pass without having tested anything.
  EXPECT_GT(replayed, 0u);
}
