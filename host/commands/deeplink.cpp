// Deep links: the `vesmoro` scheme's URLs reach the client as plain strings, through
// plugin:deep-link|get_current (those of the launch) and the deep-link://new-url event (those of
// later launches, forwarded by the single-instance socket).
#include "commands/deeplink.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

#include "app/launch_args.h"
#include "bridge/host_context.h"
#include "platform/platform_deeplink.h"

namespace vesmoro::bridge {
namespace {

// Main thread only: set up before the event loop, then touched by its callbacks.
struct DeepLinks {
  std::unique_ptr<platform::SingleInstance> instance;
  platform::DeepLinkState state;
};

DeepLinks& deep_links() {
  static DeepLinks links;
  return links;
}

Json url_list(const QStringList& urls) {
  Json list = Json::array();
  for (const QString& url : urls) list.push_back(url.toStdString());
  return list;
}

}  // namespace

bool claim_single_instance(const std::vector<std::string>& args) {
  QStringList urls;
  for (const auto& url : platform::deepLinksIn(args)) urls << QString::fromStdString(url);
  // A login launch ("--hidden") while the app runs leaves the window as it is.
  auto instance = platform::SingleInstance::claim(urls, !app::wants_hidden_start(args));
  if (!instance) return false;
  if (!urls.isEmpty()) deep_links().state.received(urls);
  deep_links().instance = std::move(instance);
  return true;
}

void release_single_instance() {
  if (deep_links().instance) deep_links().instance->release();
}

void register_deeplink(Catalogue& catalogue, HostContext& context) {
  // The scheme is declared for whichever copy of the program runs, as an installer would.
  platform::registerUrlScheme(QCoreApplication::applicationFilePath().toStdString());

  if (deep_links().instance) {
    QWidget* window = context.main_window;
    auto emit_event = context.emit_event;
    deep_links().instance->onUrls([window, emit_event](const QStringList& urls, bool show_window) {
      if (urls.isEmpty()) {
        // Starting the program again without a link means "show me the app".
        if (window && show_window) {
          window->showNormal();
          window->raise();
          window->activateWindow();
        }
        return;
      }
      // A link changes nothing about the window: the client decides what it means.
      deep_links().state.received(urls);
      emit_event("deep-link://new-url", url_list(urls));
    });
  }

  catalogue.add({"plugin:deep-link|get_current", {}, Runs::Sync, [](const Json&, Reply reply) {
                   auto current = deep_links().state.current();
                   reply(current ? Outcome::success(url_list(*current)) : Outcome::success(nullptr));
                 }});
}

}  // namespace vesmoro::bridge
