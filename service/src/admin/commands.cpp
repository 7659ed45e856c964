// The built-in slash commands every server offers: a few for fun (shrug,
// roll) and moderation by typing (timeout, kick, text mute). They run as the
// user who typed them, with that user's rights.
#include <nlohmann/json.hpp>

#include <random>

#include "admin/command_text.h"
#include "admin/moderation.h"
#include "admin/routes.h"
#include "chat/access.h"
#include "chat/errors.h"
#include "chat/message_ops.h"
#include "chat/text_rules.h"
#include "core/clock.h"
#include "http/json_fields.h"

namespace vesmoro::admin {
namespace {

using http::HandlerResult;
using http::Request;
using http::Response;
using nlohmann::json;

// Describes an argument to clients. run does not read it: the checks for missing arguments are
// made there and in target.
struct Option {
  const char* name;
  bool required;
};

// run branches on this in two switches. A new kind that only writes a message belongs in the
// first, one that acts on a member in the second; without a case it ends as "Unknown command."
enum class Kind { Shrug, Roll, Timeout, Untimeout, Kick, Mute, Unmute };

struct Builtin {
  const char* id;
  const char* name;
  const char* description;
  std::vector<Option> options;
  Kind kind;
};

// Fixed ids: clients remember the picked command by id across reloads.
const std::vector<Builtin>& builtins() {
  // Built on first use and kept until the process ends, so the pointer that execute takes into the
  // list stays valid.
  static const std::vector<Builtin> list{
      {"5c1a0b8e-7d1f-4f0e-9a1e-000000000001", "shrug", "Appends ¯\\_(ツ)_/¯ to your message", {{"message", false}},
       Kind::Shrug},
      {"5c1a0b8e-7d1f-4f0e-9a1e-000000000002", "roll", "Rolls dice, like 2d6 or d20", {{"dice", false}}, Kind::Roll},
      {"5c1a0b8e-7d1f-4f0e-9a1e-000000000003", "timeout", "Times a member out for some minutes",
       {{"member", true}, {"minutes", true}, {"reason", false}}, Kind::Timeout},
      {"5c1a0b8e-7d1f-4f0e-9a1e-000000000004", "untimeout", "Ends a member's timeout", {{"member", true}},
       Kind::Untimeout},
      {"5c1a0b8e-7d1f-4f0e-9a1e-000000000005", "kick", "Removes a member from the server",
       {{"member", true}, {"reason", false}}, Kind::Kick},
      {"5c1a0b8e-7d1f-4f0e-9a1e-000000000006", "mute", "Stops a member from writing in this server",
       {{"member", true}, {"reason", false}}, Kind::Mute},
      {"5c1a0b8e-7d1f-4f0e-9a1e-000000000007", "unmute", "Lets a muted member write again", {{"member", true}},
       Kind::Unmute},
  };
  return list;
}

json commandJson(const Builtin& b) {
  json options = json::array();
  for (const auto& o : b.options) options.push_back({{"name", o.name}, {"required", o.required}});
  return {{"id", b.id},          {"name", b.name},           {"description", b.description},
          {"botDisplayName", "Vesmoro"}, {"botAvatarUrl", nullptr}, {"options", options}};
}

HandlerResult list(app::Services& s, Request& r) {
  auto c = s.db.connect();
  // The membership itself is not used. The lookup is there so that its failure ends the request
  // before the list is sent.
  VES_TRY(auto m, chat::loadMembership(c, r.param("server"), r.userId()));
  json out = json::array();
  for (const auto& b : builtins()) out.push_back(commandJson(b));
  return http::ok(out);
}

ApiError invalidInput(std::string why) {
  return ApiError::badRequest("messages.command_validation_failed", std::move(why));
}

// Posts a message as the user, under the same rules as a typed one.
Status post(app::Services& s, const std::string& channelId, const std::string& userId, const std::string& content) {
  // Measured on the final text, so what a command adds, such as the shrug, counts towards the
  // limit too.
  if (http::utf8Length(content) > chat::kMessageMax) return invalidInput("The message would be too long.");
  auto& ctx = chat::serviceContext();
  // Filled inside the transaction and used after it, so that viewers and other domains are told of
  // the message only once it has been stored.
  chat::MessageRow row;
  std::vector<std::string> viewers;
  std::string serverId;
  VES_CHECK(s.db.transaction([&](store::Connection& c) -> Status {
    // Access is loaded again although execute has just done so: that was on an earlier connection,
    // and the user's rights may have changed since.
    VES_TRY(auto a, chat::loadChannelAccess(c, channelId, userId));
    VES_CHECK(chat::checkMayWrite(c, a));
    // One timestamp serves slow mode, the flood limit and the stored row, so they agree on when
    // the message was sent.
    auto now = clock::nowMs();
    VES_CHECK(chat::checkSlowmode(c, a, now));
    VES_CHECK(chat::checkFloodLimit(ctx, userId, a.channel.id, now));
    row = chat::insertMessage(c, chat::NewMessage{a.channel.id, userId, content}, now);
    // Mentions typed into a command's text count like those of a typed message.
    chat::storeMentions(c, a, row);
    viewers = chat::connectedViewers(ctx, c, a.channel, a.member.server.ownerId);
    serverId = a.channel.serverId;
    return {};
  }));
  {
    // The transaction's connection is not available here, so building the JSON takes another one,
    // let go at the end of the block before the announcement.
    auto c = s.db.connect();
    chat::publishNewMessage(ctx, viewers, chat::messageJson(ctx, c, row, ""));
  }
  // Other domains (notifications) hear of it as of any new message.
  chat::announceMessageEvent({serverId, row.channelId, row.id, userId});
  return {};
}

// Two dice of six sides showing 3 and 5 give "2d6: 3 + 5 = 8". A single die drops both the count
// and the sum, as in "d20: 17".
std::string rollText(const Dice& dice) {
  // Each thread has its own generator, seeded once, so rolls need no lock and do not read the
  // random device again.
  static thread_local std::mt19937 rng{std::random_device{}()};
  // Both bounds are included. With the limits of parseDice the total is at most 20 * 1000, well
  // within an int.
  std::uniform_int_distribution<int> die(1, dice.sides);
  std::string parts;
  int total = 0;
  for (int i = 0; i < dice.count; ++i) {
    int v = die(rng);
    total += v;
    parts += (i ? " + " : "") + std::to_string(v);
  }
  std::string label = (dice.count > 1 ? std::to_string(dice.count) : "") + "d" + std::to_string(dice.sides);
  if (dice.count == 1) return "🎲 " + label + ": " + parts;
  return "🎲 " + label + ": " + parts + " = " + std::to_string(total);
}

// Loads the whole member list, because takeMember has to see all names to find the longest match.
std::vector<MemberNames> memberNames(store::Connection& c, const std::string& serverId) {
  auto st = c.query(
      "SELECT m.user_id, u.username, m.nickname, u.display_name FROM server_members m JOIN users u ON u.id = m.user_id "
      "WHERE m.server_id = ?",
      serverId);
  std::vector<MemberNames> out;
  while (st.step()) {
    // Columns go by position: 0 user id, 1 user name, 2 nickname, 3 display name. A missing
    // nickname is left out, and takeMember skips empty names.
    MemberNames n{st.text(0), {st.text(1), st.text(3)}};
    if (auto nick = st.optText(2)) n.names.push_back(*nick);
    out.push_back(std::move(n));
  }
  return out;
}

// The member named first in the arguments, and the text after the name.
Result<std::pair<std::string, std::string>> target(app::Services& s, const std::string& serverId,
                                                   const std::string& args) {
  // Has its own error code, so a client can tell a forgotten name from one that matches nobody.
  if (args.empty()) return ApiError::badRequest("messages.command_target_required", "Name a member.");
  auto c = s.db.connect();
  auto found = takeMember(args, memberNames(c, serverId));
  if (!found) return ApiError::badRequest("messages.command_target_not_found", "No member has that name.");
  return *found;
}

// Text left over after the name is optional, so an empty rest is passed on as no reason and not as
// an empty one.
std::optional<std::string> reasonOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

Status run(app::Services& s, const Builtin& b, const chat::ChannelAccess& a, const std::string& userId,
           const std::string& args) {
  const auto& serverId = a.channel.serverId;
  // Kinds that only write a message return from this switch. The default lets the others go on to
  // the member lookup they share.
  switch (b.kind) {
    case Kind::Shrug: return post(s, a.channel.id, userId, args.empty() ? "¯\\_(ツ)_/¯" : args + " ¯\\_(ツ)_/¯");
    case Kind::Roll: {
      auto dice = parseDice(args);
      if (!dice) return invalidInput("Roll dice like 2d6 or d20: up to 20 dice of 2 to 1000 sides.");
      return post(s, a.channel.id, userId, rollText(*dice));
    }
    default: break;
  }
  VES_TRY(auto who, target(s, serverId, args));
  // who holds the member's id and the text after the name. The reason stays unset for untimeout
  // and unmute, where such text is ignored.
  Act act{serverId, userId, who.first, std::nullopt};
  switch (b.kind) {
    case Kind::Timeout: {
      // For "@ann 10 spam" the word is 10 and the rest, spam, becomes the reason.
      auto [word, rest] = takeWord(who.second);
      // Converts the limit from milliseconds to minutes. The message below states it as a number
      // of its own and has to follow when the limit changes.
      auto minutes = parseWhole(word, 1, kMaxTimeoutMs / 60000);
      if (!minutes) return invalidInput("Give the minutes as a whole number up to 40320 (28 days).");
      act.reason = reasonOf(rest);
      // The function takes an end time, not a duration: 10 minutes add 600000 ms to now. The
      // product is computed in long long, as 40320 * 60000 is more than a 32-bit int holds.
      return setTimeout(s, act, clock::nowMs() + *minutes * 60000);
    }
    // No end time means that the timeout is lifted.
    case Kind::Untimeout: return setTimeout(s, act, std::nullopt);
    case Kind::Kick: act.reason = reasonOf(who.second); return kick(s, act);
    case Kind::Mute: act.reason = reasonOf(who.second); return setTextMute(s, act, true);
    case Kind::Unmute: return setTextMute(s, act, false);
    default: return invalidInput("Unknown command.");
  }
}

// The id decides which command runs, and the typed text must then agree with it. Nothing is posted
// or changed before the id, the channel and the typed name have passed.
HandlerResult execute(app::Services& s, Request& r) {
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto commandId, http::requireString(body, "commandId", "messages.command_selection_required"));
  VES_TRY(auto rawInput, http::requireString(body, "rawInput", "messages.command_format_invalid"));
  const Builtin* command = nullptr;
  for (const auto& b : builtins())
    if (commandId == b.id) command = &b;
  if (!command) return ApiError::badRequest("messages.command_selection_required", "Pick a command from the list.");
  // Declared outside the block so that it outlives the connection, which is given back before run
  // opens connections of its own.
  std::optional<chat::ChannelAccess> access;
  {
    auto c = s.db.connect();
    VES_TRY(auto a, chat::loadChannelAccess(c, r.param("channel"), r.userId()));
    if (a.channel.type != "text") return chat::errors::messagesInvalid("Commands run in text channels.");
    access = std::move(a);
  }
  // Guards against a pick that no longer fits the text: with the id of kick and the text "/mute
  // ann" the names differ, and neither command runs.
  auto invocation = parseInvocation(rawInput, command->name);
  if (invocation.problem == InvocationProblem::Format)
    return ApiError::badRequest("messages.command_format_invalid", "A command starts with / and its name.");
  if (invocation.problem == InvocationProblem::NameMismatch)
    return ApiError::badRequest("messages.command_name_mismatch", "The typed name is not the picked command.");
  VES_CHECK(run(s, *command, *access, r.userId(), invocation.rest));
  return Response::noContent();
}

}  // namespace

// The names in braces are the ones the handlers pass to r.param, so both places must change
// together.
void bindCommandRoutes(const Binder& bind) {
  bind("GET", "/servers/{server:uuid}/commands", list);
  bind("POST", "/channels/{channel:uuid}/interactions/commands", execute);
}

}  // namespace vesmoro::admin
