// Signed updates: check the release manifest, then download, verify, install and restart.
// The work itself is the updater library's; this file maps it onto the bridge.
#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QWidget>

#include "app/identity.h"
#include "bridge/host_context.h"
#include "commands/deeplink.h"
#include "updater.h"
#include "trusted_source.h"

namespace vesmoro::bridge {
namespace {

// `quitting` is the app's flag, set as it quits: a stalled update server or a slow
// installation must not hold the quit, and nothing may start after it.
updates::UpdaterConfig updater_config(const std::atomic<bool>* quitting) {
  updates::UpdaterConfig config;
  const auto source = updates::trustedSource();
  config.endpoint = source.endpoint;
  config.publicKey = source.publicKey;
  config.currentVersion = app::kVersion;
  // The program folder is the one this executable runs from; an update replaces it whole.
  config.programDir = QCoreApplication::applicationDirPath().toStdString();
  config.cancelled = [quitting] { return quitting && quitting->load(); };
  return config;
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json optional_size(const std::optional<std::uint64_t>& size) { return size ? Json(*size) : Json(nullptr); }

Json progress_json(const updates::ProgressEvent& e) {
  return {{"kind", e.kind},
          {"version", e.version},
          {"contentLength", optional_size(e.contentLength)},
          {"chunkLength", optional_size(e.chunkLength)},
          {"downloadedBytes", optional_size(e.downloadedBytes)}};
}

// Ends this process and starts the installed program, hidden again if the window was hidden.
void restart_into(const std::filesystem::path& executable, QWidget* window, const std::atomic<bool>* quitting) {
  QMetaObject::invokeMethod(
      qApp,
      [executable, window, quitting] {
        // The user quit while the restart was on its way: the quit wins.
        if (quitting && quitting->load()) return;
        QStringList args;
        if (window && !window->isVisible()) args << QStringLiteral("--hidden");
        release_single_instance();
        QProcess::startDetached(QString::fromStdString(executable.string()), args);
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

}  // namespace

void register_updates(Catalogue& catalogue, HostContext& context) {
  catalogue.add({
      {"check_for_app_update", {}, Runs::Async,
       [&context](const Json&, Reply reply) {
         auto outcome = updates::checkForAppUpdate(updater_config(context.transfers.quitting));
         if (!outcome.error.empty()) return reply(Outcome::failure(outcome.error));
         if (!outcome.update) return reply(Outcome::success(nullptr));
         const auto& info = *outcome.update;
         reply(Outcome::success(Json{{"version", info.version},
                                     {"currentVersion", info.currentVersion},
                                     {"notes", optional_text(info.notes)},
                                     {"pubDate", optional_text(info.pubDate)}}));
       }},
      {"install_app_update", {}, Runs::Async,
       [&context](const Json&, Reply reply) {
         auto emit_event = context.emit_event;
         QWidget* window = context.main_window;
         const std::atomic<bool>* quitting = context.transfers.quitting;
         std::string error = updates::installAppUpdate(
             updater_config(quitting), [&emit_event](const updates::ProgressEvent& e) { emit_event("vesmoro://updater-progress", progress_json(e)); },
             [window, quitting](const std::filesystem::path& exe) { restart_into(exe, window, quitting); });
         // On success the call stays unanswered: the process ends and the new version starts.
         if (!error.empty()) reply(Outcome::failure(error));
       }},
  });
}

}  // namespace vesmoro::bridge
