#pragma once
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "app/context.h"
#include "bridge/host_context.h"

class QWebChannel;
class QWebEngineProfile;

namespace vesmoro::assets {
class SchemeHandler;
class RequestInterceptor;
}  // namespace vesmoro::assets
namespace vesmoro::bridge {
class PageBridge;
}

namespace vesmoro::app {

class HostPage;
class MainWindow;
class Tray;

/// The running host: profile with the content scheme and the request
/// interceptor, the page with its bridge, the main window and the tray.
class HostApp : public QObject {
  Q_OBJECT
 public:
  explicit HostApp(const AppContext& context, QObject* parent = nullptr);
  ~HostApp() override;

  /// The setup step: builds the tray and applies a hidden start. False when
  /// the tray cannot be built.
  bool setup(bool start_hidden);

 private:
  bridge::TransferServices transfer_services();
  void grant_page_features();

  const AppContext& context_;
  std::atomic<bool> quitting_{false};
  QThreadPool pool_;
  QWebEngineProfile* profile_;
  assets::SchemeHandler* scheme_handler_;
  assets::RequestInterceptor* interceptor_;
  HostPage* page_;
  bridge::PageBridge* bridge_;
  QWebChannel* channel_;
  std::unique_ptr<MainWindow> window_;
  bridge::HostContext host_context_;
  std::unique_ptr<bridge::Catalogue> catalogue_;
  std::unique_ptr<Tray> tray_;
};

}  // namespace vesmoro::app
