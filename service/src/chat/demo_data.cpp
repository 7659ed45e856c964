// Demo content for --demo-data: three people, one server with categories,
// text and voice channels, two roles and a short conversation, so the app
// has something to show on first start. The accounts are listed in the
// service README.
#include <iostream>

#include "app/chat_module.h"
#include "chat/permissions.h"
#include "chat/server_setup.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "social/module.h"

namespace vesmoro::chat {
namespace {

struct DemoUser {
  const char* username;
  const char* displayName;
};

// Order matters here: seedDemoData collects the new ids in this order and picks people by index,
// so entry 0 is handed to createServer, entry 1 gets the Moderators role and entry 2 writes the
// third line of the chat.
constexpr DemoUser kUsers[] = {{"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}};
constexpr const char* kDemoPassword = "vesmoro-demo";

// Hands back the generated id so the caller can link members to the role. The two trailing 1s in
// the SQL make every demo role display separately and be mentionable.
std::string addRole(store::Connection& c, const std::string& serverId, const char* name, const char* color,
                    PermSet perms, int position) {
  auto id = crypto::newUuid();
  c.run(
      "INSERT INTO roles (id, server_id, name, color_hex, permissions, position, display_separately, mentionable) "
      "VALUES (?, ?, ?, ?, ?, ?, 1, 1)",
      id, serverId, name, color, static_cast<std::int64_t>(perms), position);
  return id;
}

// Writes the row directly, so a seeded message reaches no hub group and no message observer. The
// caller supplies the time in milliseconds, which lets the conversation lie in the past.
void say(store::Connection& c, const std::string& channelId, const std::string& authorId, const std::string& text,
         std::int64_t at) {
  c.run("INSERT INTO messages (id, channel_id, author_id, content, created_at) VALUES (?, ?, ?, ?, ?)",
        crypto::newUuid(), channelId, authorId, text, at);
}

// The channel must already exist in the server, because the first row is read without looking at
// whether step() found one.
std::string channelNamed(store::Connection& c, const std::string& serverId, const char* name) {
  auto st = c.query("SELECT id FROM channels WHERE server_id = ? AND name = ?", serverId, name);
  st.step();
  return st.text(0);
}

}  // namespace

// Works in stages: accounts first, then one transaction for the server and its content, then the
// social data. A failed account ends the whole run, so the later stages can count on three ids.
void seedDemoData(app::Services& services) {
  std::vector<std::string> ids;
  for (const auto& u : kUsers) {
    // The .invalid top-level domain is reserved and never resolves, so these made-up addresses
    // cannot belong to a real mailbox.
    auto created = services.accounts.create(
        {u.username, std::string(u.username) + "@demo.vesmoro.invalid", u.displayName, kDemoPassword, false});
    if (!created) {
      std::cerr << "demo data: could not create " << u.username << ": " << created.error().message << "\n";
      return;
    }
    ids.push_back(created->id);
  }
  services.db.transaction([&](store::Connection& c) {
    auto serverId = createServer(c, ids[0], "Vesmoro Lounge");
    // Starts at 1 because ids[0] was already passed to createServer.
    for (size_t i = 1; i < ids.size(); ++i) addMember(c, serverId, ids[i]);
    auto mods = addRole(c, serverId, "Moderators", "#3498DB",
                        bit(Perm::ManageMessages) | bit(Perm::KickMembers) | bit(Perm::MuteMembers) |
                            bit(Perm::TimeoutMembers) | bit(Perm::ManageChannelOrder) | bit(Perm::ManageRoles),
                        2);
    addRole(c, serverId, "Regulars", "#2ECC71", 0, 1);
    c.run("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)", serverId, ids[1], mods);

    // Builds on what createServer set up: a "general" channel and a voice channel, each with a
    // category whose id is reused below.
    auto text = channelNamed(c, serverId, "general");
    auto category = c.query("SELECT category_id FROM channels WHERE id = ?", text);
    category.step();
    auto textCategory = category.text(0);
    auto random = createChannel(c, serverId, "random", "text", std::string("Anything goes"), textCategory);
    createChannel(c, serverId, "announcements", "text", std::string("News from the team"), std::nullopt);
    // Looked up before "Gaming" is added, and the channels created above are both text, so the
    // match is one that createServer made.
    auto voiceCategory = c.query("SELECT category_id FROM channels WHERE server_id = ? AND type = 'voice'", serverId);
    voiceCategory.step();
    createChannel(c, serverId, "Gaming", "voice", std::nullopt, voiceCategory.text(0));
    c.run("UPDATE channels SET topic = 'Say hello!' WHERE id = ?", text);

    // The demo members joined before the conversation, so it counts as unread.
    std::int64_t t = clock::nowMs() - 3600 * 1000;
    c.run("UPDATE server_members SET joined_at = ? WHERE server_id = ?", t - 24 * 3600 * 1000, serverId);
    // With t one hour ago, the four messages land 60, 59, 58 and 57 minutes before now, and the
    // members' join time 25 hours before.
    say(c, text, ids[0], "Welcome to the Vesmoro Lounge! 👋", t);
    say(c, text, ids[1], "Hi Alice! Glad to be here.", t + 60000);
    say(c, text, ids[2], "Hello everyone. <@" + ids[0] + "> thanks for the invite!", t + 120000);
    say(c, random, ids[1], "Anyone up for a game tonight?", t + 180000);
    return 0;
  });
  // Runs after the transaction has returned, so the accounts and the server are already stored.
  social::seedDemoData(services);
}

}  // namespace vesmoro::chat
