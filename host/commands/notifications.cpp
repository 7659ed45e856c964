// Notifications: the page's standard Notification interface is replaced by one backed by the
// host, which shows notifications through the system's notification service and reports a
// click on an action, with the notification's data and `extra`, to the page's listeners.
#include "bridge/host_context.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <map>
#include <mutex>
#include <set>

#include "platform/platform_notifications.h"

namespace vesmoro::bridge {
namespace {

// Runs in the page's own world before its scripts: `new Notification(title, options)` and
// Notification.requestPermission() go to the host's notification operations.
constexpr const char* kNotificationScript = R"JS((function () {
  "use strict";
  if (window.top !== window || window.location.origin !== "vesmoro-app://app") return;
  var host = window.__VESMORO_HOST__;
  if (!host) return;
  var permission = "default";
  function fromGranted(granted) { return granted === true ? "granted" : granted === false ? "denied" : "default"; }
  host.invoke("plugin:notification|is_permission_granted").then(
    function (granted) { permission = fromGranted(granted); }, function () {});

  function HostNotification(title, options) {
    if (!(this instanceof HostNotification)) throw new TypeError("Notification must be constructed with 'new'");
    var request = Object.assign({}, options && typeof options === "object" ? options : {}, { title: String(title) });
    this.title = request.title;
    this.body = request.body === undefined ? "" : String(request.body);
    this.data = request.data === undefined ? null : request.data;
    this.tag = request.tag === undefined ? "" : String(request.tag);
    this.icon = request.icon === undefined ? "" : String(request.icon);
    this.onclick = this.onshow = this.onerror = this.onclose = null;
    host.invoke("plugin:notification|notify", { options: request }).catch(function () {});
  }
  HostNotification.prototype.close = function () {};
  HostNotification.prototype.addEventListener = function () {};
  HostNotification.prototype.removeEventListener = function () {};
  Object.defineProperty(HostNotification, "permission", { get: function () { return permission; }, enumerable: true });
  HostNotification.requestPermission = function (callback) {
    return host.invoke("plugin:notification|request_permission").then(function (answer) {
      permission = answer === "prompt" || answer === "prompt-with-rationale" ? "default" : String(answer);
      if (typeof callback === "function") callback(permission);
      return permission;
    });
  };
  Object.defineProperty(window, "Notification", { value: HostNotification, writable: false, configurable: false });
})();)JS";

// The buttons registered under one action type id, in the order the page listed them. The order
// matters: the first entry also stands in for a click on the notification's body.
struct ActionType {
  std::vector<platform::NotificationAction> actions;
};

// Shared by pool tasks (notify) and the main thread (the service's signals).
struct NotificationState {
  // Guards every field below. It is not recursive, so code that already holds it must not call a
  // function that locks it again.
  std::mutex mutex;
  // Keyed by type id. Entries are added or replaced by registration and are not removed when the
  // page resets, so a type outlives the document that registered it.
  std::map<std::string, ActionType> action_types;
  // An entry appears once the service has accepted a notification, and goes when the service
  // reports it closed or when remove_active empties the map.
  std::map<std::uint32_t, Json> shown;  // system id -> the page's options
  std::map<long long, long long> listeners;  // listener id -> channel
  // Counts up from 1 and does not restart on a page reset, so an id given to an old document is
  // not handed to a new one.
  long long next_listener = 1;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so pool tasks and the main thread can both arrive first. It also lets lambdas that
// capture nothing reach the shared data.
NotificationState& state() {
  static NotificationState s;
  return s;
}

// Reads an optional string: a missing key and a value of another type both give an empty string,
// so page options with an odd shape do not raise an exception here.
std::string text_field(const Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Shared by notify, show and batch. It works in three steps: copy the buttons under the lock, call
// the service without it, then lock again to store the options under the id the service returned.
Outcome show(const Json& options) {
  std::vector<platform::NotificationAction> actions;
  std::string type_id = text_field(options, "actionTypeId");
  {
    // The scope ends the lock before the service call, so signal handlers waiting for the same
    // mutex are not held up by it. That is also why the actions are copied and not referenced.
    std::lock_guard lock(state().mutex);
    // An unknown or absent type id is no error: the list stays empty and the notification is shown
    // without buttons.
    if (auto it = state().action_types.find(type_id); it != state().action_types.end()) actions = it->second.actions;
  }
  auto shown = platform::showNotification(text_field(options, "title"), text_field(options, "body"), actions, true);
  // A refused notification has no entry in the map, so get_active does not list it.
  if (!shown.ok) return Outcome::failure(shown.error);
  std::lock_guard lock(state().mutex);
  // The full options are kept, not just title and body, because a later click sends them back to
  // the page.
  state().shown[shown.id] = options;
  return Outcome::success();
}

// Expects "types" to be an array already, which the command handler checks. The lock is held for
// the whole loop, so a notification being shown sees the table before or after this call, not
// halfway through.
Outcome register_action_types(const Json& args) {
  std::lock_guard lock(state().mutex);
  for (const auto& type : args["types"]) {
    // A malformed type ends the call with a failure, while types earlier in the list stay
    // registered. A malformed action, below, is merely skipped.
    if (!type.is_object() || !type.contains("id") || !type["id"].is_string()) return Outcome::failure("invalid action type");
    ActionType entry;
    for (const auto& action : type.value("actions", Json::array())) {
      if (!action.is_object() || !action.contains("id") || !action["id"].is_string()) continue;
      // The id doubles as the button text when no title is given: {"id": "reply"} yields a button
      // labelled "reply".
      std::string title = action.value("title", action["id"].get<std::string>());
      entry.actions.push_back({action["id"].get<std::string>(), title});
    }
    // Registering an id again replaces its whole action list; the old and new buttons are not
    // merged.
    state().action_types[type["id"].get<std::string>()] = std::move(entry);
  }
  return Outcome::success();
}

// The message a listener gets: the notification as the page made it, `extra` included, with the
// action that was clicked (a click on the body counts as the type's first action).
Json action_message(std::uint32_t id, const std::string& action, const Json& options) {
  // The caller must hold the state mutex: the type table is read below without locking, and
  // locking here would deadlock with the click handler.
  std::string action_id = action;
  // With actions "reply" and "dismiss" registered for the type, a body click becomes "reply". If
  // the type is unknown or has no actions, the service's default key goes through unchanged.
  if (action == platform::kDefaultNotificationAction) {
    std::string type_id = text_field(options, "actionTypeId");
    auto it = state().action_types.find(type_id);
    if (it != state().action_types.end() && !it->second.actions.empty()) action_id = it->second.actions.front().id;
  }
  Json message = options;
  // Replaces any id the page put in its options with the system's, at the top level only; the copy
  // under "notification" keeps the page's own.
  message["id"] = id;
  message["actionId"] = action_id;
  message["notification"] = options;
  // Listeners can read "extra" without testing for it, as a missing one becomes an empty object.
  if (!message.contains("extra")) message["extra"] = Json::object();
  return message;
}

// Worked out afresh on each call, so the answer follows the service as it comes and goes. It gives
// the permission word, where is_permission_granted gives a boolean.
Json permission_answer() { return platform::notificationServiceAvailable() ? "granted" : "denied"; }

}  // namespace

void register_notifications(Catalogue& catalogue, HostContext& context) {
  // Without a page the script is skipped, but the operations are still registered.
  if (QWebEnginePage* page = context.page) {
    QWebEngineScript script;
    script.setName(QStringLiteral("vesmoro-notifications"));
    // The replacement has to be in place before page code can pick up the built-in Notification.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Page scripts see only globals of their own world; in an isolated world the replaced
    // constructor would be invisible to them.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(kNotificationScript));
    page->scripts().insert(script);
  }

  // Copied out so that the click callback below owns its sender and does not depend on the
  // context.
  auto send = context.send_to_channel;
  // Listeners are the page's channels: they end with its document.
  if (context.on_page_reset) {
    context.on_page_reset([] {
      std::lock_guard lock(state().mutex);
      state().listeners.clear();
    });
  }
  // The first callback handles clicks, the second closings. Both look the id up in the map that
  // show() fills.
  platform::onNotificationEvents(
      [send](std::uint32_t id, const std::string& action) {
        std::lock_guard lock(state().mutex);
        auto it = state().shown.find(id);
        if (it == state().shown.end()) return;  // not one of ours
        Json message = action_message(id, action, it->second);
        // Every registered listener gets the same message, in order of listener id. The mutex is
        // held while sending, so the sender must not come back into this state on the same thread.
        for (const auto& [listener, channel] : state().listeners) send(channel, message);
      },
      [](std::uint32_t id) {
        std::lock_guard lock(state().mutex);
        // Once closed, an id is unknown, and a later action on it is dropped by the lookup above.
        state().shown.erase(id);
      });

  auto granted = [](const Json&, Reply reply) { reply(Outcome::success(platform::notificationServiceAvailable())); };
  auto permission = [](const Json&, Reply reply) { reply(Outcome::success(permission_answer())); };
  auto none = [](const Json&, Reply reply) { reply(Outcome::success()); };
  auto empty_list = [](const Json&, Reply reply) { reply(Outcome::success(Json::array())); };
  const std::string p = "plugin:notification|";
  catalogue.add({
      {p + "is_permission_granted", {}, Runs::Async, granted},
      // The system shows notifications without asking: reachable service means granted.
      {p + "request_permission", {}, Runs::Async, permission},
      {p + "permission_state", {}, Runs::Async, permission},
      {p + "check_permissions", {}, Runs::Async, permission},
      {p + "notify", {{"options", ArgType::Object}}, Runs::Async,
       [](const Json& args, Reply reply) { reply(show(args["options"])); }},
      {p + "show", {{"options", ArgType::Object}}, Runs::Async,
       [](const Json& args, Reply reply) { reply(show(args["options"])); }},
      {p + "batch", {{"notifications", ArgType::Any}}, Runs::Async,
       [](const Json& args, Reply reply) {
         if (!args["notifications"].is_array()) return reply(Outcome::failure("notifications must be a list"));
         for (const auto& options : args["notifications"]) {
           // Entries that are not objects are passed over, but the first one the service refuses
           // ends the batch. If the second of three fails, the first stays on screen and the third
           // is not tried.
           if (!options.is_object()) continue;
           if (auto outcome = show(options); !outcome.ok) return reply(outcome);
         }
         reply(Outcome::success());
       }},
      {p + "register_action_types", {{"types", ArgType::Any}}, Runs::Sync,
       [](const Json& args, Reply reply) {
         if (!args["types"].is_array()) return reply(Outcome::failure("types must be a list"));
         reply(register_action_types(args));
       }},
      {p + "register_listener", {{"event", ArgType::String}, {"handler", ArgType::Channel}}, Runs::Sync,
       [](const Json& args, Reply reply) {
         // Only action clicks are reported; other events never fire on this platform.
         std::lock_guard lock(state().mutex);
         long long id = state().next_listener++;
         // Other event names still use up an id and get a success reply, so the page can treat all
         // registrations alike; they just have no entry to send to.
         if (args["event"].get<std::string>() == "actionPerformed") state().listeners[id] = channel_id(args["handler"]);
         reply(Outcome::success(id));
       }},
      {p + "get_active", {}, Runs::Sync,
       [](const Json&, Reply reply) {
         std::lock_guard lock(state().mutex);
         Json list = Json::array();
         for (const auto& [id, options] : state().shown) {
           Json entry = options;
           // The system id is what click messages carry too, so the page can match the two.
           entry["id"] = id;
           list.push_back(entry);
         }
         reply(Outcome::success(list));
       }},
      {p + "remove_active", {{"notifications", ArgType::Any, false}}, Runs::Sync,
       [](const Json&, Reply reply) {
         std::map<std::uint32_t, Json> shown;
         {
           std::lock_guard lock(state().mutex);
           // Taking the whole map in one swap keeps the lock short. Closing happens after it is
           // released, because the closed callback locks the same mutex.
           shown.swap(state().shown);
         }
         for (const auto& [id, options] : shown) platform::closeNotification(id);
         reply(Outcome::success());
       }},
      {p + "cancel", {{"notifications", ArgType::Any, false}}, Runs::Sync, none},
      {p + "get_pending", {}, Runs::Sync, empty_list},
      {p + "list_channels", {}, Runs::Sync, empty_list},
      {p + "create_channel", {{"channel", ArgType::Any, false}}, Runs::Sync, none},
      {p + "delete_channel", {{"id", ArgType::Any, false}}, Runs::Sync, none},
  });
}

}  // namespace vesmoro::bridge
