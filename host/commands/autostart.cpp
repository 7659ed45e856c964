// Start at login: the client's settings switch makes or removes the login entry, which starts
// the program hidden in the tray.
#include <QCoreApplication>

#include "bridge/host_context.h"
#include "platform/platform_autostart.h"

namespace vesmoro::bridge {
namespace {

CommandRow autostart_row(const std::string& op, std::function<platform::AutostartResult()> run, bool answer_state) {
  return {"plugin:autostart|" + op, {}, Runs::Sync, [run, answer_state](const Json&, Reply reply) {
            platform::AutostartResult result = run();
            if (!result.ok) return reply(Outcome::failure(result.error));
            reply(answer_state ? Outcome::success(result.enabled) : Outcome::success());
          }};
}

}  // namespace

void register_autostart(Catalogue& catalogue, HostContext&) {
  catalogue.add({
      autostart_row("enable",
                    [] { return platform::enableAutostart(QCoreApplication::applicationFilePath().toStdString()); },
                    false),
      autostart_row("disable", [] { return platform::disableAutostart(); }, false),
      autostart_row("is_enabled", [] { return platform::isAutostartEnabled(); }, true),
  });
}

}  // namespace vesmoro::bridge
