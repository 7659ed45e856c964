// Global shortcuts for push-to-talk: the client registers combinations with a channel, and each
// press and release anywhere in the session arrives on it as {shortcut, id, state}.
#include <map>

#include "bridge/host_context.h"
#include "platform/platform_shortcuts.h"

namespace vesmoro::bridge {
namespace {

std::vector<std::string> string_list(const Json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item.get<std::string>());
  return out;
}

}  // namespace

void register_shortcuts(Catalogue& catalogue, HostContext& context) {
  auto send = context.send_to_channel;
  // Main thread only, like the key grabs themselves.
  static long long next_id = 1;
  // What the page holds, so its shortcuts can end with it: a reloaded page
  // registers its own, and the old page's channel ids mean something else there.
  static std::map<std::string, platform::Shortcut> held;
  if (context.on_page_reset) {
    context.on_page_reset([] {
      for (const auto& [text, shortcut] : held) platform::GlobalShortcuts::instance().remove(shortcut);
      held.clear();
    });
  }
  const std::string p = "plugin:global-shortcut|";
  catalogue.add({
      {p + "register", {{"shortcuts", ArgType::StringList}, {"handler", ArgType::Channel}}, Runs::Sync,
       [send](const Json& args, Reply reply) {
         auto& shortcuts = platform::GlobalShortcuts::instance();
         const long long channel = channel_id(args["handler"]);
         std::vector<platform::Shortcut> added;
         for (const auto& text : string_list(args["shortcuts"])) {
           auto shortcut = platform::Shortcut::parse(text);
           std::string error = shortcut ? std::string() : "invalid shortcut: " + text;
           if (shortcut) {
             const long long id = next_id++;
             error = shortcuts.add(*shortcut, [send, channel, text, id](const std::string&, bool pressed) {
               send(channel, Json{{"shortcut", text}, {"id", id}, {"state", pressed ? "Pressed" : "Released"}});
             });
           }
           if (!error.empty()) {
             // All or nothing: what this call grabbed is let go again.
             for (const auto& s : added) shortcuts.remove(s);
             return reply(Outcome::failure(error));
           }
           added.push_back(*shortcut);
         }
         for (const auto& s : added) held.insert_or_assign(s.text(), s);
         reply(Outcome::success());
       }},
      {p + "unregister", {{"shortcuts", ArgType::StringList}}, Runs::Sync,
       [](const Json& args, Reply reply) {
         for (const auto& text : string_list(args["shortcuts"])) {
           if (auto shortcut = platform::Shortcut::parse(text)) {
             platform::GlobalShortcuts::instance().remove(*shortcut);
             held.erase(shortcut->text());
           }
         }
         reply(Outcome::success());
       }},
      {p + "is_registered", {{"shortcut", ArgType::String}}, Runs::Sync,
       [](const Json& args, Reply reply) {
         auto shortcut = platform::Shortcut::parse(args["shortcut"].get<std::string>());
         reply(Outcome::success(shortcut && platform::GlobalShortcuts::instance().contains(*shortcut)));
       }},
  });
}

}  // namespace vesmoro::bridge
