#pragma once
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

class QWebEngineView;
class QWebEngineProfile;

namespace vesmoro::app {

/// The page of the main window: it stays on the host's own content and never
/// opens another window.
class HostPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit HostPage(QWebEngineProfile* profile, QObject* parent = nullptr);

  /// Told when the top frame is about to load a new document (a reload, or
  /// another page of our content); a refused navigation and a move within
  /// the same document tell nothing.
  std::function<void()> on_new_document;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

/// Whether a frame may show `url`: the top frame only our content, inner
/// frames also the local kinds the policy's default-src names.
bool is_navigation_allowed(const QUrl& url, bool is_main_frame);

/// The frameless `main` window. Closing hides it; the client draws the title
/// bar, and the thin border lets the user resize it.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWebEnginePage* page, QWidget* parent = nullptr);
  QWebEngineView* view() const { return view_; }

  /// Told about resizes and focus changes, for the page's window events.
  std::function<void(const char* event, int width, int height)> on_resized;
  std::function<void(bool focused)> on_focus_changed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  Qt::Edges edges_at(QPoint pos) const;
  QWebEngineView* view_;
};

}  // namespace vesmoro::app
