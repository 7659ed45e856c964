// The application and web-view operations: identity queries, and the web
// view's geometry. DevTools open only through QTWEBENGINE_REMOTE_DEBUGGING,
// so the page's toggle does nothing.
#include <QWidget>
#include <QtWebEngineCore/qtwebenginecoreversion.h>

#include "app/identity.h"
#include "bridge/host_context.h"

namespace vesmoro::bridge {
namespace {

CommandRow constant(const std::string& name, Json value) {
  return {name, {}, Runs::Sync, [value](const Json&, Reply reply) { reply(Outcome::success(value)); }};
}

}  // namespace

void register_app(Catalogue& catalogue, HostContext& context) {
  QWidget* window = context.main_window;
  catalogue.add({
      constant("plugin:app|version", app::kVersion),
      constant("plugin:app|name", app::kProductName),
      constant("plugin:app|identifier", app::kIdentifier),
      // Not installed from a package format the host can name.
      constant("plugin:app|bundle_type", nullptr),
      constant("plugin:app|runtime_version", QTWEBENGINECORE_VERSION_STR),
      // Application-level events (back button, resume) do not exist on the
      // desktop, so a listener never fires; registering still succeeds.
      {"plugin:app|register_listener", {{"event", ArgType::String}, {"handler", ArgType::Channel}}, Runs::Sync,
       [](const Json&, Reply reply) { reply(Outcome::success()); }},
      {"plugin:app|remove_listener", {{"event", ArgType::String}, {"channelId", ArgType::Integer}}, Runs::Sync,
       [](const Json&, Reply reply) { reply(Outcome::success()); }},
      constant("plugin:webview|get_all_webviews", Json::array({{{"label", "main"}, {"windowLabel", "main"}}})),
      {"plugin:webview|webview_position", {{"label", ArgType::String, false}}, Runs::Sync,
       [window](const Json&, Reply reply) { reply(Outcome::success(Json{{"x", 0}, {"y", 0}})); }},
      {"plugin:webview|webview_size", {{"label", ArgType::String, false}}, Runs::Sync,
       [window](const Json&, Reply reply) {
         if (!window) return reply(Outcome::failure("window not found"));
         qreal r = window->devicePixelRatioF();
         reply(Outcome::success(
             Json{{"width", qRound(window->width() * r)}, {"height", qRound(window->height() * r)}}));
       }},
      {"plugin:webview|internal_toggle_devtools", {{"label", ArgType::String, false}}, Runs::Sync,
       [](const Json&, Reply reply) { reply(Outcome::success()); }},
  });
}

}  // namespace vesmoro::bridge
