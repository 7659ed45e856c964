/*
 * Keeps the page on the host's own content and gives a frameless window its resize border. A
 * navigation first has to pass is_navigation_allowed; only then may HostPage report a new
 * document. MainWindow leaves a thin margin around the web view, and edges_at turns mouse
 * positions there into edges, which choose both the cursor and the system resize. Size and focus
 * changes go out through callbacks that may be unset.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>
#include <QWindow>

#include "app/identity.h"

namespace vesmoro::app {
namespace {

constexpr int kResizeBorder = 4;

}  // namespace

HostPage::HostPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  // New windows are refused: a request nobody opens is rejected, and the
  // page's window.open answers null.
  connect(this, &QWebEnginePage::newWindowRequested, this, [](QWebEngineNewWindowRequest&) {});
}

bool is_navigation_allowed(const QUrl& url, bool is_main_frame) {
  bool own = url.scheme() == kContentScheme && url.host() == "app";
  if (is_main_frame) return own;
  return own || url.scheme() == "data" || url.scheme() == "blob" || url.scheme() == "about";
}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  // Links to the web go through open_external_url; nothing else leaves.
  if (!is_navigation_allowed(url, is_main_frame)) return false;
  // Only the fragment is ignored: going from index.html to index.html#a stays in the same
  // document, while a changed query counts as a new one. A reload keeps the URL, so it needs its
  // own test.
  bool new_document = type == NavigationTypeReload ||
                      url.adjusted(QUrl::RemoveFragment) != this->url().adjusted(QUrl::RemoveFragment);
  if (is_main_frame && new_document && on_new_document) on_new_document();
  return true;
}


MainWindow::MainWindow(QWebEnginePage* page, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), view_(new QWebEngineView(this)) {
  setObjectName(kMainWindowLabel);
  setWindowTitle(kProductName);
  setMinimumSize(900, 600);
  resize(1280, 800);
  // Without tracking, move events come only while a button is held, and the cursor would not
  // change on hover.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  // Qt style sheets write the "::" of a namespaced class as "--".
  setStyleSheet("vesmoro--app--MainWindow { background: #1e1f22; }");
  auto* layout = new QVBoxLayout(this);
  // The view would take the mouse events itself if it reached the window's edge.
  layout->setContentsMargins(kResizeBorder, kResizeBorder, kResizeBorder, kResizeBorder);
  layout->addWidget(view_);
  view_->setPage(page);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window is the app's resident view: a close only hides it, keeping the
  // page, its connections and any voice session alive.
  hide();
  event->ignore();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // These are device-independent pixels; HostApp scales them by the pixel ratio for the page.
  if (on_resized) on_resized("window://resized", width(), height());
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    // A window that fills the screen has no border to drag, so the view gets that space; edges_at
    // follows the same rule.
    int border = isMaximized() || isFullScreen() ? 0 : kResizeBorder;
    layout()->setContentsMargins(border, border, border, border);
  } else if (event->type() == QEvent::ActivationChange && on_focus_changed) {
    on_focus_changed(isActiveWindow());
  }
}

// At a width of 1280, x from 0 to 3 is the left edge and 1276 to 1279 the right. A corner sets two
// flags.
Qt::Edges MainWindow::edges_at(QPoint pos) const {
  Qt::Edges edges;
  if (isMaximized() || isFullScreen()) return edges;
  if (pos.x() < kResizeBorder) edges |= Qt::LeftEdge;
  if (pos.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
  if (pos.y() < kResizeBorder) edges |= Qt::TopEdge;
  if (pos.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
  return edges;
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  Qt::Edges edges = edges_at(event->position().toPoint());
  // windowHandle() is null until the native window exists. Once the system takes over the resize,
  // the press is not passed on.
  if (edges && event->button() == Qt::LeftButton && windowHandle()) {
    windowHandle()->startSystemResize(edges);
    return;
  }
  QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  Qt::Edges edges = edges_at(event->position().toPoint());
  bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    bool main_diagonal = (edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge);
    setCursor(main_diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else if (horizontal) {
    setCursor(Qt::SizeHorCursor);
  } else if (vertical) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
  QWidget::mouseMoveEvent(event);
}

}  // namespace vesmoro::app
