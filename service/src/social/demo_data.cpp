// Demo social life for --demo-data: alice, bob and carol are friends, alice
// and bob talk in a direct conversation, all three in a group, and each has
// a few notifications waiting.
#include "app/services.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "social/conversations.h"
#include "social/module.h"

namespace vesmoro::social {

namespace {

// An unknown username gives an empty string, which seedDemoData takes as the sign to do nothing.
std::string idOf(store::Connection& c, const char* username) {
  auto st = c.query("SELECT id FROM users WHERE username = ?", username);
  return st.step() ? st.text(0) : std::string();
}

// Writes a friendship that is accepted from the start, with the request and the answer at the same
// moment, so no pending step is needed.
void befriend(store::Connection& c, const std::string& a, const std::string& b, const std::string& since) {
  c.run(
      "INSERT INTO friendships (id, requester_id, addressee_id, status, created_at, responded_at) "
      "VALUES (?, ?, ?, 'accepted', ?, ?)",
      crypto::newUuid(), a, b, since, since);
}

// Inserts the row directly with a chosen time instead of going through notification delivery. The
// two optional ids become NULL when a notice has no conversation or message.
void notice(store::Connection& c, const std::string& userId, const char* type, const std::string& actorId,
            const std::optional<std::string>& conversationId, const std::optional<std::string>& messageId,
            const std::string& title, const std::string& body, std::int64_t at) {
  c.run(
      "INSERT INTO notifications (id, user_id, type, actor_id, conversation_id, conversation_message_id, title, body, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      crypto::newUuid(), userId, type, actorId, conversationId, messageId, title, body, at);
}

}  // namespace

void seedDemoData(app::Services& services) {
  // One transaction covers all the rows, so the demo data never appears in part. The returned 0
  // carries no meaning.
  services.db.transaction([&](store::Connection& c) {
    const auto alice = idOf(c, "alice"), bob = idOf(c, "bob"), carol = idOf(c, "carol");
    if (alice.empty() || bob.empty() || carol.empty()) return 0;
    // Starting 50 minutes back keeps every offset below in the past: the latest, 240000 ms, is
    // four minutes later and so 46 minutes ago.
    const std::int64_t t = clock::nowMs() - 50 * 60 * 1000;
    // Friendships store ISO text while conversations and notifications store milliseconds, so this
    // date alone is converted. It lies seven days before the first message.
    const auto since = clock::iso(t - 7 * 24 * 3600 * 1000LL);
    befriend(c, alice, bob, since);
    befriend(c, alice, carol, since);
    befriend(c, bob, carol, since);

    auto direct = ensureDirectConversation(c, alice, bob);
    // Explicit times one minute apart give the messages a fixed order that does not depend on how
    // fast the inserts run.
    insertConversationMessage(c, direct, bob, "Hey Alice, are you around later?", std::nullopt, std::nullopt, t);
    insertConversationMessage(c, direct, alice, "Sure, after six. What's up?", std::nullopt, std::nullopt, t + 60000);
    auto last = insertConversationMessage(c, direct, bob, "Want to try the new voice rooms?", std::nullopt, std::nullopt,
                                          t + 120000);
    // Uses the id, text and time of the message just inserted, so the notice matches what it
    // points to.
    notice(c, alice, "conversation_message_received", bob, direct, last.id, "Bob", last.content, t + 120000);

    const auto group = crypto::newUuid();
    // Carol is the owner, so her id must also be among the member rows below; owner_id alone does
    // not make her a member.
    c.run("INSERT INTO conversations (id, type, name, owner_id, created_at, updated_at) VALUES (?, 'group', ?, ?, ?, ?)",
          group, "Weekend plans", carol, t, t);
    for (const auto& u : {carol, alice, bob})
      c.run("INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)", group, u, t);
    insertConversationMessage(c, group, carol, "Picnic on Saturday?", std::nullopt, std::nullopt, t + 180000);
    // Kept because two notices refer to it: alice and carol each get one, but not bob, who wrote
    // it.
    auto yes = insertConversationMessage(c, group, bob, "I'm in! I'll bring snacks.", std::nullopt, std::nullopt,
                                         t + 240000);
    // Dated t, when the members joined, which places it before the messages of the group.
    notice(c, alice, "conversation_member_added", carol, group, std::nullopt, "Carol added you to a conversation", "",
           t);
    notice(c, alice, "conversation_message_received", bob, group, yes.id, "Bob", yes.content, t + 240000);
    notice(c, carol, "conversation_message_received", bob, group, yes.id, "Bob", yes.content, t + 240000);

    // Carol's greeting in the lounge mentions alice.
    auto mention = c.query(
        "SELECT m.id, m.channel_id, ch.server_id, ch.name, m.created_at FROM messages m JOIN channels ch ON ch.id = m.channel_id "
        "WHERE m.author_id = ? AND m.content LIKE ?",
        carol, "%<@" + alice + ">%");
    // The greeting is optional. If no message by carol contains alice's id in mention form,
    // neither the mention nor its notice is written.
    if (mention.step()) {
      c.run("INSERT OR IGNORE INTO message_mentions (message_id, kind, target_id) VALUES (?, 'user', ?)",
            mention.text(0), alice);
      // Written out here because notice() has no server or channel columns. The time is copied
      // from the message, so the notice is as old as the greeting.
      c.run(
          "INSERT INTO notifications (id, user_id, type, actor_id, server_id, channel_id, message_id, title, body, "
          "created_at) VALUES (?, ?, 'user_tagged', ?, ?, ?, ?, ?, ?, ?)",
          crypto::newUuid(), alice, carol, mention.text(2), mention.text(1), mention.text(0),
          "Carol mentioned you in #" + mention.text(3), "Hello everyone. @Alice thanks for the invite!",
          mention.integer(4));
    }
    return 0;
  });
}

}  // namespace vesmoro::social
