// The tray command: the client mirrors its sign-in flag and presence into the
// tray menu. Runs on the main thread, where the menu lives.
#include <QString>

#include "app/tray.h"
#include "bridge/host_context.h"

namespace vesmoro::bridge {

void register_tray(Catalogue& catalogue, HostContext& context) {
  catalogue.add({"sync_tray_menu_state",
                 {{"isAuthenticated", ArgType::Boolean}, {"presencePreference", ArgType::String}},
                 Runs::Sync,
                 [&context](const Json& args, Reply reply) {
                   app::TrayMenuState* tray = context.tray;
                   bool ok = tray && tray->sync(args["isAuthenticated"].get<bool>(),
                                                QString::fromStdString(args["presencePreference"].get<std::string>()));
                   reply(ok ? Outcome::success() : Outcome::failure("Tray menüsü güncellenemedi."));
                 }});
}

}  // namespace vesmoro::bridge
