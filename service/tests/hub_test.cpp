/*
 * Drives a real Hub with in-memory peers and checks who receives what. Each test calls invoke() as
 * a client would and reads the completion from its return value, while published events arrive
 * through the peers' send() and are recorded there. The fixture connects two peers of user alice
 * and one of bob, so delivery per connection can be told from delivery per user. No authoriser is
 * installed at the start; tests that need a group joined set one first.
 */
#include <gtest/gtest.h>

#include "hub/hub.h"

using namespace vesmoro;
using namespace vesmoro::hub;
using nlohmann::json;

namespace {
/// Records what the hub sends it.
class FakePeer : public Peer {
 public:
  explicit FakePeer(std::string user) : user_(std::move(user)) {}
  const std::string& userId() const override { return user_; }
  void send(std::shared_ptr<const std::string> frame) override {
    // Keeps the shared pointer itself, so a test can check that two peers were handed the same
    // frame object and not just equal text.
    sent.push_back(frame);
    // One frame may carry several records, each ended by the separator.
    for (std::size_t start = 0, end; (end = frame->find('\x1e', start)) != std::string::npos; start = end + 1)
      frames.push_back(json::parse(frame->substr(start, end - start)));
  }
  std::vector<std::shared_ptr<const std::string>> sent;
  void close(const std::string& reason) override { closedWith = reason; }
  // Parsed records in order of arrival. It can grow faster than sent, which counts frames.
  std::vector<json> frames;
  // Empty until close() is called, so a peer never closed differs from one closed with an empty
  // reason.
  std::optional<std::string> closedWith;

 private:
  std::string user_;
};

// Event names in order of arrival; a record without a target shows up as an empty string instead
// of being skipped.
std::vector<std::string> targets(const FakePeer& p) {
  std::vector<std::string> out;
  for (const auto& f : p.frames) out.push_back(f.value("target", ""));
  return out;
}

// Builds a non-streaming invocation. A braced list such as {"s1"} turns into the JSON array
// ["s1"]. The default id asks for a completion; pass std::nullopt for a call that expects none.
Invocation call(const std::string& target, json args, std::optional<std::string> id = "1") {
  return Invocation{std::move(id), target, std::move(args), false};
}

// Drops the final separator and parses the rest, so the reply must hold exactly one record. An
// empty reply makes json::parse throw, failing the test.
json completion(const std::string& frame) { return json::parse(frame.substr(0, frame.size() - 1)); }
}  // namespace

// Declares the hub ahead of the peers, so it is destroyed after them, and holds the owning
// references that keep the peers alive during a test. Peers start connected but have joined no
// server or channel.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lookup derives names from the id, alice giving "name-alice" and "Display alice", so
    // tests can predict the names in an event.
    registerBuiltinMethods(hub, [](const std::string& id) -> std::optional<json> {
      return json{{"username", "name-" + id}, {"displayName", "Display " + id}};
    });
    for (auto* p : {&alice, &alice2, &bob}) hub.connect(*p);
  }
  Hub hub;
  std::shared_ptr<FakePeer> alice = std::make_shared<FakePeer>("alice");
  std::shared_ptr<FakePeer> alice2 = std::make_shared<FakePeer>("alice");
  std::shared_ptr<FakePeer> bob = std::make_shared<FakePeer>("bob");
};

TEST_F(HubTest, JoinsAreRefusedUntilTheAuthoriserAllowsThem) {
  std::shared_ptr<Peer> a = alice;
  auto refused = completion(hub.invoke(a, call("JoinServer", {"s1"})));
  EXPECT_TRUE(refused.contains("error"));
  // Publishing after the refusal proves the failed join left no membership behind.
  hub.publish("server:s1", "ServerUpdated", json::array({{{"serverId", "s1"}}}));
  EXPECT_TRUE(alice->frames.empty());

  // Allows exactly one combination of user, group kind and id. The join passes the bare id "s1",
  // while publish() names the group "server:s1".
  hub.setAuthoriser([](const std::string& user, GroupKind kind, const std::string& id) {
    return user == "alice" && kind == GroupKind::Server && id == "s1";
  });
  auto accepted = completion(hub.invoke(a, call("JoinServer", {"s1"})));
  EXPECT_FALSE(accepted.contains("error"));
  // A repeated join is accepted and does not double deliveries.
  EXPECT_FALSE(completion(hub.invoke(a, call("JoinServer", {"s1"}))).contains("error"));
  hub.publish("server:s1", "ServerUpdated", json::array({{{"serverId", "s1"}}}));
  EXPECT_EQ(targets(*alice), std::vector<std::string>{"ServerUpdated"});
  EXPECT_TRUE(alice2->frames.empty());  // another connection of the same user did not join

  // Leaving twice is accepted, like joining twice, so a client may repeat the call without
  // handling an error.
  EXPECT_FALSE(completion(hub.invoke(a, call("LeaveServer", {"s1"}))).contains("error"));
  EXPECT_FALSE(completion(hub.invoke(a, call("LeaveServer", {"s1"}))).contains("error"));
  hub.publish("server:s1", "ServerUpdated", json::array());
  // The one frame is the delivery from before the leave; frames is not cleared in between.
  EXPECT_EQ(alice->frames.size(), 1u);
}

TEST_F(HubTest, UserGroupReachesEveryConnectionOfThatUser) {
  // Neither alice connection has joined anything: connecting is enough to be reached by user id.
  hub.publishToUser("alice", "PlatformAccessRevoked", json::array());
  EXPECT_EQ(targets(*alice), std::vector<std::string>{"PlatformAccessRevoked"});
  EXPECT_EQ(targets(*alice2), std::vector<std::string>{"PlatformAccessRevoked"});
  EXPECT_TRUE(bob->frames.empty());
  hub.closeUser("alice", "banned");
  EXPECT_EQ(alice->closedWith, "banned");
  EXPECT_FALSE(bob->closedWith);
}

// A broadcast to many users is serialised once: every connection gets the same
// frame, users without a connection cost nothing, nobody gets it twice.
TEST_F(HubTest, PublishToUsersSharesOneFrameAmongEveryConnectionOfThoseUsers) {
  // Online but not in the list below, so she shows that only the named users are served.
  auto carol = std::make_shared<FakePeer>("carol");
  hub.connect(carol);
  hub.publishToUsers({"alice", "bob", "nobody-online"}, "NewMessage", json::array({{{"id", "m1"}}}));
  ASSERT_EQ(alice->sent.size(), 1u);
  for (auto* p : {alice2.get(), bob.get()}) {
    ASSERT_EQ(p->sent.size(), 1u);
    // Compares shared pointers, so it passes only if both point to one string object.
    EXPECT_EQ(p->sent[0], alice->sent[0]);
  }
  EXPECT_EQ(alice->frames[0]["arguments"][0]["id"], "m1");
  EXPECT_TRUE(carol->frames.empty());
}

TEST_F(HubTest, PublishAllSendsSeveralEventsInOrderAsOneFrame) {
  hub.setAuthoriser([](const std::string&, GroupKind, const std::string&) { return true; });
  std::shared_ptr<Peer> b = bob;
  hub.invoke(b, call("JoinServer", {"s1"}));
  // Starts both records from zero, so the counts below belong to publishAll alone.
  bob->frames.clear();
  bob->sent.clear();
  // Each inner array is the argument list of one event. Two events give one entry in sent but two
  // in frames.
  hub.publishAll("server:s1", "PresenceChanged",
                 {json::array({{{"userId", "u1"}}}), json::array({{{"userId", "u2"}}})});
  ASSERT_EQ(bob->sent.size(), 1u);
  ASSERT_EQ(bob->frames.size(), 2u);
  EXPECT_EQ(bob->frames[0]["arguments"][0]["userId"], "u1");
  EXPECT_EQ(bob->frames[1]["arguments"][0]["userId"], "u2");
  // The authoriser would admit alice, but she never joined the server.
  EXPECT_TRUE(alice->sent.empty());
}

TEST_F(HubTest, TypingGoesToTheChannelButNotBackToTheTypist) {
  hub.setAuthoriser([](const std::string&, GroupKind, const std::string&) { return true; });
  std::shared_ptr<Peer> a = alice, b = bob;
  hub.invoke(a, call("JoinChannel", {"c1"}));
  hub.invoke(b, call("JoinChannel", {"c1"}));
  EXPECT_FALSE(completion(hub.invoke(a, call("StartTyping", {"c1"}))).contains("error"));
  ASSERT_EQ(targets(*bob), std::vector<std::string>{"TypingStarted"});
  // The payload joins three sources: the channel id from the call, the user id from the calling
  // peer, and the names from the lookup set in SetUp.
  EXPECT_EQ(bob->frames[0]["arguments"][0],
            (json{{"channelId", "c1"}, {"userId", "alice"}, {"username", "name-alice"}, {"displayName", "Display alice"}}));
  EXPECT_TRUE(alice->frames.empty());
}

TEST_F(HubTest, BadInvocationsGetAnErrorCompletionNeverSilence) {
  std::shared_ptr<Peer> a = alice;
  struct Case {
    Invocation inv;
    const char* why;
  };
  // The last case calls Ping, which succeeds further down when not streaming, so the streaming
  // flag alone causes its refusal.
  const std::vector<Case> cases{{call("NoSuchMethod", json::array()), "unknown method"},
                                {call("JoinServer", json::array()), "too few arguments"},
                                {call("JoinServer", {"a", "b"}), "too many arguments"},
                                {call("JoinServer", {5}), "wrong type"},
                                {call("JoinServer", {""}), "empty id"},
                                {Invocation{"9", "Ping", json::array(), true}, "streaming"}};
  for (const auto& c : cases) {
    auto reply = hub.invoke(a, c.inv);
    // Stops here on an empty reply, because completion() cannot parse one.
    ASSERT_FALSE(reply.empty()) << c.why;
    EXPECT_TRUE(completion(reply).contains("error")) << c.why;
  }
  auto ping = completion(hub.invoke(a, call("Ping", json::array(), "42")));
  // A method without a result still completes: the id comes back unchanged and there is no
  // "result" field.
  EXPECT_EQ(ping, (json{{"type", 3}, {"invocationId", "42"}}));
  // Without an invocation id nothing is sent back, even for failures.
  EXPECT_TRUE(hub.invoke(a, call("NoSuchMethod", json::array(), std::nullopt)).empty());
}

TEST_F(HubTest, OfflineIsReportedWhenTheLastConnectionOfAUserCloses) {
  std::vector<std::string> offline;
  // The callback holds a reference to a local, so no disconnect that takes a user offline may run
  // after this test body ends.
  hub.onUserOffline([&](const std::string& user) { offline.push_back(user); });
  // alice2 still holds the user online, so nothing is reported yet.
  hub.disconnect(alice.get());
  EXPECT_TRUE(offline.empty());
  EXPECT_TRUE(hub.isOnline("alice"));
  hub.disconnect(alice2.get());
  hub.disconnect(alice2.get());  // a second report of the same close changes nothing
  EXPECT_EQ(offline, std::vector<std::string>{"alice"});
  EXPECT_FALSE(hub.isOnline("alice"));
  // Three connected, two gone: only bob is left, and the repeated disconnect did not lower the
  // count again.
  EXPECT_EQ(hub.connectionCount(), 1u);
}

TEST_F(HubTest, PublishingSkipsConnectionsThatAreAlreadyGone) {
  hub.setAuthoriser([](const std::string&, GroupKind, const std::string&) { return true; });
  auto ghost = std::make_shared<FakePeer>("ghost");
  hub.connect(ghost);
  std::shared_ptr<Peer> g = ghost;
  hub.invoke(g, call("JoinChannel", {"c1"}));
  // g and ghost share ownership, so both must be reset before the peer is destroyed.
  g.reset();
  ghost.reset();  // destroyed without a disconnect: its weak pointer has expired
  EXPECT_NO_THROW(hub.publish("channel:c1", "NewMessage", json::array({{{"id", "m1"}}})));
}
