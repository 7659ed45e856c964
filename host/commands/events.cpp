// The event operations: the page subscribes with a channel, and may emit
// events itself (delivered to its own listeners).
#include "bridge/event_hub.h"
#include "bridge/host_context.h"

namespace vesmoro::bridge {
namespace {

// Shared by listen, emit and emit_to; the wording has to follow the characters
// EventHub::is_valid_name accepts.
constexpr const char* kInvalidEvent = "invalid event name: only letters, digits, '-', '/', ':' and '_' are allowed";

}  // namespace

// The handlers keep a reference to the context and read its events pointer on each call, so the
// context must outlive the catalogue.
void register_events(Catalogue& catalogue, HostContext& context) {
  catalogue.add({
      {"plugin:event|listen",
       {{"event", ArgType::String}, {"target", ArgType::EventTarget, false}, {"handler", ArgType::Channel}},
       Runs::Sync,
       [&context](const Json& args, Reply reply) {
         // Without a target the label is empty, which subscribes to the event whatever its target.
         std::string label = args.contains("target") ? target_label(args["target"]) : std::string();
         auto id = context.events->listen(args["event"].get<std::string>(), label, channel_id(args["handler"]));
         // The id sent back is the one the page must pass to unlisten together with the same event
         // name.
         reply(id ? Outcome::success(*id) : Outcome::failure(kInvalidEvent));
       }},
      {"plugin:event|unlisten",
       {{"event", ArgType::String}, {"eventId", ArgType::Integer}},
       Runs::Sync,
       [&context](const Json& args, Reply reply) {
         context.events->unlisten(args["event"].get<std::string>(), args["eventId"].get<long long>());
         // Succeeds even when nothing matched, so unsubscribing twice is harmless.
         reply(Outcome::success());
       }},
      {"plugin:event|emit",
       {{"event", ArgType::String}, {"payload", ArgType::Any, false}},
       Runs::Sync,
       [&context](const Json& args, Reply reply) {
         const auto& event = args["event"].get_ref<const std::string&>();
         // publish() does not check names itself, so an invalid one has to be refused here.
         if (!EventHub::is_valid_name(event)) return reply(Outcome::failure(kInvalidEvent));
         // A missing payload is delivered as null. Listeners are sent their messages before the
         // emit call gets its reply.
         context.events->publish(event, args.value("payload", Json()));
         reply(Outcome::success());
       }},
      {"plugin:event|emit_to",
       {{"target", ArgType::EventTarget}, {"event", ArgType::String}, {"payload", ArgType::Any, false}},
       Runs::Sync,
       [&context](const Json& args, Reply reply) {
         const auto& event = args["event"].get_ref<const std::string&>();
         if (!EventHub::is_valid_name(event)) return reply(Outcome::failure(kInvalidEvent));
         // A target of "main" or {"kind":"Any"} is delivered, while "other" reaches nobody and
         // still succeeds. Even for Any, publish_to skips listeners registered under a label other
         // than "main", which a plain emit would reach.
         std::string label = target_label(args["target"]);
         // The only web view is the main window's; any other target has no listener.
         if (label.empty() || label == "main") context.events->publish_to("main", event, args.value("payload", Json()));
         reply(Outcome::success());
       }},
  });
}

}  // namespace vesmoro::bridge
