// The tray command: the client mirrors its sign-in flag and presence into the
// tray menu. Runs on the main thread, where the menu lives.
#include <QString>
#include <optional>

#include "app/tray.h"
#include "bridge/host_context.h"

namespace vesmoro::bridge {

namespace {

constexpr const char* kTrayFailed = "Tray menüsü güncellenemedi.";

// {room: string | null, muted, deafened, labels: {mute, deafen, leave}}
std::optional<app::TrayVoice> read_voice(const Json& args) {
  app::TrayVoice voice;
  voice.muted = args["muted"].get<bool>();
  voice.deafened = args["deafened"].get<bool>();
  const Json& room = args["room"];
  if (room.is_null()) return voice;
  const Json labels = args.value("labels", Json());
  if (!room.is_string() || !labels.is_object()) return std::nullopt;
  auto text = [&labels](const char* key) -> std::optional<QString> {
    auto it = labels.find(key);
    if (it == labels.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  auto mute = text("mute"), deafen = text("deafen"), leave = text("leave");
  if (!mute || !deafen || !leave) return std::nullopt;
  voice.room = QString::fromStdString(room.get<std::string>());
  voice.mute_label = *mute;
  voice.deafen_label = *deafen;
  voice.leave_label = *leave;
  return voice;
}

}  // namespace

void register_tray(Catalogue& catalogue, HostContext& context) {
  // The voice remote: the client's room and its mute and deafen states, mirrored in the menu.
  catalogue.add({"sync_tray_voice_state",
                 {{"room", ArgType::Any}, {"muted", ArgType::Boolean}, {"deafened", ArgType::Boolean},
                  {"labels", ArgType::Any, false}},
                 Runs::Sync,
                 [&context](const Json& args, Reply reply) {
                   auto voice = read_voice(args);
                   if (!voice) return reply(Outcome::failure("invalid args for command `sync_tray_voice_state`"));
                   bool ok = context.tray && context.tray->sync_voice(*voice);
                   reply(ok ? Outcome::success() : Outcome::failure(kTrayFailed));
                 }});
  catalogue.add({"sync_tray_menu_state",
                 {{"isAuthenticated", ArgType::Boolean}, {"presencePreference", ArgType::String}},
                 Runs::Sync,
                 [&context](const Json& args, Reply reply) {
                   app::TrayMenuState* tray = context.tray;
                   bool ok = tray && tray->sync(args["isAuthenticated"].get<bool>(),
                                                QString::fromStdString(args["presencePreference"].get<std::string>()));
                   reply(ok ? Outcome::success() : Outcome::failure(kTrayFailed));
                 }});
}

}  // namespace vesmoro::bridge
