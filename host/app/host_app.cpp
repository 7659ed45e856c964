#include "app/host_app.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "app/identity.h"
#include "app/main_window.h"
#include "app/tray.h"
#include "assets/request_interceptor.h"
#include "assets/scheme_handler.h"
#include "bridge/page_bridge.h"
#include "platform/platform_open_url.h"

namespace vesmoro::app {
namespace {

QIcon window_icon(const AppContext& context) {
  QIcon icon;
  for (const QImage& image : context.icon_images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

}  // namespace

HostApp::HostApp(const AppContext& context, QObject* parent) : QObject(parent), context_(context) {
  // Dialogs park a pool thread while they are open, so the pool is wider
  // than the machine's cores.
  pool_.setMaxThreadCount(16);

  profile_ = new QWebEngineProfile(QStringLiteral("vesmoro"), this);
  scheme_handler_ = new assets::SchemeHandler(context_.content, context_.policy, this);
  profile_->installUrlSchemeHandler(kContentScheme, scheme_handler_);
  interceptor_ = new assets::RequestInterceptor(context_.policy_config, this);
  profile_->setUrlRequestInterceptor(interceptor_);

  page_ = new HostPage(profile_, this);
  page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  page_->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  grant_page_features();

  bridge_ = new bridge::PageBridge([this] { return page_->url(); }, this);
  channel_ = new QWebChannel(this);
  channel_->registerObject(QStringLiteral("vesmoroBridge"), bridge_);
  page_->setWebChannel(channel_, QWebEngineScript::MainWorld);

  QWebEngineScript script;
  script.setName(QStringLiteral("vesmoro-bridge"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(bridge::bridge_script(bridge_->token()));
  page_->scripts().insert(script);
  // A crashed or killed renderer would leave an empty window: load the client again.
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status != QWebEnginePage::NormalTerminationStatus) page_->triggerAction(QWebEnginePage::Reload);
          });
  // A reload starts a new page: nothing the old page registered or still
  // waits for may reach the new one. A refused navigation keeps the page (its
  // load start would otherwise end the page that stays).
  page_->on_new_document = [this] { bridge_->end_page(); };

  window_ = std::make_unique<MainWindow>(page_);
  window_->setWindowIcon(window_icon(context_));
  window_->on_resized = [this](const char* event, int width, int height) {
    qreal r = window_->devicePixelRatioF();
    bridge_->emit_event(event, {{"width", qRound(width * r)}, {"height", qRound(height * r)}});
  };
  window_->on_focus_changed = [this](bool focused) { bridge_->emit_event("window://focus-changed", focused); };

  host_context_.main_window = window_.get();
  host_context_.page = page_;
  host_context_.events = &bridge_->events();
  host_context_.send_to_channel = [this](long long channel, const bridge::Json& message) {
    bridge_->send_to_channel(channel, message);
  };
  host_context_.emit_event = [this](const std::string& event, const bridge::Json& payload) { bridge_->emit_event(event, payload); };
  host_context_.on_page_reset = [this](std::function<void()> reset) { bridge_->on_page_reset(std::move(reset)); };
  host_context_.transfers = transfer_services();
  catalogue_ = std::make_unique<bridge::Catalogue>(context_.permissions, [this](std::function<void()> task) {
    pool_.start(std::move(task));
  });
  bridge::register_all_command_groups(*catalogue_, host_context_);
  bridge_->set_catalogue(catalogue_.get());

  page_->load(QUrl(QString::fromLatin1(kEntryUrl)));
}

HostApp::~HostApp() {
  // Pool tasks reply through the bridge, so they end first: transfers stop,
  // no new dialog opens, and the main thread keeps serving the calls a pool
  // task may be waiting on.
  quitting_ = true;
  while (!pool_.waitForDone(50)) QCoreApplication::processEvents();
  window_.reset();
  // The page goes before its profile (the web engine requires that order);
  // as children of this object they would go in the order they were made.
  delete page_;
  page_ = nullptr;
  host_context_.page = nullptr;
}

bridge::TransferServices HostApp::transfer_services() {
  bridge::TransferServices services;
  services.accept_local_dev_certificates = context_.accept_local_dev_certificates;
  services.quitting = &quitting_;
  services.open_url = [](const std::string& url) { return platform::open_url_in_default_browser(url); };
  MainWindow* window = window_.get();
  const std::atomic<bool>* quitting = &quitting_;
  services.ask_save_path = [window, quitting](const std::string& suggested) -> std::optional<std::optional<std::string>> {
    QString chosen;
    bool shown = false;
    // Dialogs belong to the GUI thread; the pool thread waits for the answer.
    // None opens once the app is quitting.
    bool delivered = QMetaObject::invokeMethod(
        qApp,
        [&] {
          if (quitting->load()) return;
          shown = true;
          chosen = QFileDialog::getSaveFileName(window, QString(), QString::fromStdString(suggested));
        },
        Qt::BlockingQueuedConnection);
    if (!delivered || !shown) return std::nullopt;
    if (chosen.isEmpty()) return std::optional<std::string>();
    return std::optional<std::string>(chosen.toStdString());
  };
  return services;
}

void HostApp::grant_page_features() {
  // Microphone, camera, screen and notifications are the client's own
  // features; only our own content is granted them.
  connect(page_, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            bool own = origin.scheme() == kContentScheme && origin.host() == "app";
            bool known = feature == QWebEnginePage::MediaAudioCapture || feature == QWebEnginePage::MediaVideoCapture ||
                         feature == QWebEnginePage::MediaAudioVideoCapture ||
                         feature == QWebEnginePage::DesktopVideoCapture ||
                         feature == QWebEnginePage::DesktopAudioVideoCapture || feature == QWebEnginePage::Notifications;
            page_->setFeaturePermission(origin, feature,
                                        own && known ? QWebEnginePage::PermissionGrantedByUser
                                                     : QWebEnginePage::PermissionDeniedByUser);
          });
}

bool HostApp::setup(bool start_hidden) {
  QIcon icon = window_icon(context_);
  if (icon.isNull()) return false;
  tray_ = std::make_unique<Tray>(window_.get(), icon, [this](const QString& kind, const QString& presence) {
    bridge::Json payload{{"kind", kind.toStdString()}, {"presence", nullptr}};
    if (!presence.isEmpty()) payload["presence"] = presence.toStdString();
    bridge_->emit_event("vesmoro://tray-action", payload);
  });
  host_context_.tray = tray_->state();
  // Without a tray to bring it back, a hidden window could not be reached.
  if (start_hidden && QSystemTrayIcon::isSystemTrayAvailable()) {
    // The login launch: the window exists and its page runs, unseen.
    window_->winId();
  } else {
    window_->show();
  }
  return true;
}

}  // namespace vesmoro::app
