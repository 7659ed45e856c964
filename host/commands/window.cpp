// The window operations on `main`. The permission set grants the queries and
// the title bar's actions; hiding, resizing, moving and retitling have
// handlers here but stay out of the page's reach.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "bridge/host_context.h"

namespace vesmoro::bridge {
namespace {

using WindowQuery = std::function<Json(QWidget&)>;
using WindowAction = std::function<void(QWidget&, const Json& args)>;

// Scales Qt's device-independent pixels to physical ones and rounds each side on its own: 800x601
// at ratio 1.5 is reported as 1200x902.
Json size_json(QSize size, qreal ratio) {
  return {{"width", qRound(size.width() * ratio)}, {"height", qRound(size.height() * ratio)}};
}

Json point_json(QPoint point, qreal ratio) { return {{"x", qRound(point.x() * ratio)}, {"y", qRound(point.y() * ratio)}}; }

// A null screen becomes JSON null instead of an object. Callers pass lookups straight in and rely
// on this when Qt finds no screen.
Json monitor_json(const QScreen* screen) {
  if (!screen) return nullptr;
  qreal ratio = screen->devicePixelRatio();
  return {{"name", screen->name().toStdString()},
          {"size", size_json(screen->geometry().size(), ratio)},
          {"position", point_json(screen->geometry().topLeft(), ratio)},
          {"scaleFactor", ratio}};
}

// Default argument list for operations that take nothing but the optional label. A row that passes
// its own list replaces this one, so it has to repeat label.
const std::vector<ArgSpec> kLabel = {{"label", ArgType::String, false}};

// Every operation may name its window; only `main` exists.
bool names_main(const Json& args) {
  // The presence test has to come first: operator[] on a const Json must not be used with a
  // missing key. An absent label therefore means `main`.
  return !args.contains("label") || args["label"].get<std::string>() == "main";
}

// Wraps a getter into a catalogue row that replies with the getter's value. The handler keeps the
// raw window pointer, so the window must outlive any call to the row. `fn` never sees the
// arguments, which is why monitor_from_point, needing x and y, is built by hand in
// register_window.
CommandRow query(const std::string& op, QWidget* window, WindowQuery fn, std::vector<ArgSpec> args = kLabel) {
  return {"plugin:window|" + op, std::move(args), Runs::Sync, [window, fn](const Json& a, Reply reply) {
            // The pointer was copied when the row was built, so a null one stays null for that
            // row. Returning here keeps `fn` from dereferencing it.
            if (!window || !names_main(a)) return reply(Outcome::failure("window not found"));
            reply(Outcome::success(fn(*window)));
          }};
}

// Like query(), but hands the arguments to `fn` and replies without a value. Success means the Qt
// call was made, not that the window system has already carried it out.
CommandRow action(const std::string& op, QWidget* window, WindowAction fn, std::vector<ArgSpec> args = kLabel) {
  return {"plugin:window|" + op, std::move(args), Runs::Sync, [window, fn](const Json& a, Reply reply) {
            if (!window || !names_main(a)) return reply(Outcome::failure("window not found"));
            fn(*window, a);
            reply(Outcome::success());
          }};
}

// showNormal() clears the full-screen and minimized states as well as the maximized one. A
// full-screen window that is not also maximized takes the other branch and leaves full screen for
// maximized.
void toggle_maximize(QWidget& w, const Json&) {
  if (w.isMaximized()) w.showNormal();
  else w.showMaximized();
}

// Turns the size argument of set_size into the units QWidget::resize expects. The numbers may also
// sit in a nested "data" object, with "type" beside it: type Physical with data 1500x900 at ratio
// 1.5 gives 1000x600.
QSize logical_size(const Json& value, qreal ratio) {
  // {width, height} in logical pixels, or {type: "Physical", width, height}.
  const Json& data = value.contains("data") ? value["data"] : value;
  // A missing type, or one other than exactly "Physical", counts as logical and is not scaled.
  double scale = value.value("type", std::string("Logical")) == "Physical" ? 1.0 / ratio : 1.0;
  // A missing side counts as 0; resize() then raises it to the widget's minimum size.
  return {qRound(data.value("width", 0.0) * scale), qRound(data.value("height", 0.0) * scale)};
}

// Builds the read-only rows. The inner_ values leave out the window frame and the outer_ values
// include it, so they agree when there is no frame. The theme is judged from the palette's window
// colour: lightness 127 is dark, 128 is light.
std::vector<CommandRow> queries(QWidget* window) {
  // Read on each call, since the ratio can change when the window moves to another screen. The
  // handlers capture this lambda by copy because they outlive this function.
  auto ratio = [](QWidget& w) { return w.devicePixelRatioF(); };
  return {
      query("get_all_windows", window, [](QWidget&) { return Json::array({"main"}); }),
      query("scale_factor", window, [=](QWidget& w) { return Json(ratio(w)); }),
      query("inner_position", window, [=](QWidget& w) { return point_json(w.geometry().topLeft(), ratio(w)); }),
      query("outer_position", window, [=](QWidget& w) { return point_json(w.frameGeometry().topLeft(), ratio(w)); }),
      query("inner_size", window, [=](QWidget& w) { return size_json(w.size(), ratio(w)); }),
      query("outer_size", window, [=](QWidget& w) { return size_json(w.frameGeometry().size(), ratio(w)); }),
      query("is_fullscreen", window, [](QWidget& w) { return Json(w.isFullScreen()); }),
      query("is_minimized", window, [](QWidget& w) { return Json(w.isMinimized()); }),
      query("is_maximized", window, [](QWidget& w) { return Json(w.isMaximized()); }),
      query("is_focused", window, [](QWidget& w) { return Json(w.isActiveWindow()); }),
      // The client draws its own frame.
      query("is_decorated", window, [](QWidget&) { return Json(false); }),
      query("is_resizable", window, [](QWidget& w) { return Json(w.minimumSize() != w.maximumSize()); }),
      query("is_maximizable", window, [](QWidget&) { return Json(true); }),
      query("is_minimizable", window, [](QWidget&) { return Json(true); }),
      query("is_closable", window, [](QWidget&) { return Json(true); }),
      query("is_visible", window, [](QWidget& w) { return Json(w.isVisible()); }),
      query("is_enabled", window, [](QWidget& w) { return Json(w.isEnabled()); }),
      query("title", window, [](QWidget& w) { return Json(w.windowTitle().toStdString()); }),
      query("current_monitor", window, [](QWidget& w) { return monitor_json(w.screen()); }),
      query("primary_monitor", window, [](QWidget&) { return monitor_json(QGuiApplication::primaryScreen()); }),
      query("available_monitors", window,
            [](QWidget&) {
              // Starting from an explicit array makes the answer [] rather than null when there
              // are no screens.
              Json list = Json::array();
              for (const QScreen* s : QGuiApplication::screens()) list.push_back(monitor_json(s));
              return list;
            }),
      query("cursor_position", window, [=](QWidget& w) { return point_json(QCursor::pos(), ratio(w)); }),
      query("theme", window,
            [](QWidget& w) { return Json(w.palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light"); }),
      query("is_always_on_top", window,
            [](QWidget& w) { return Json(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint)); }),
  };
}

// Builds the rows that change the window. unminimize clears just the minimized bit, so a window
// that was maximized comes back maximized, which showNormal() would undo. set_size and set_title
// index their argument directly and so need it present; unlike label, it is not declared optional.
std::vector<CommandRow> actions(QWidget* window) {
  return {
      action("show", window, [](QWidget& w, const Json&) { w.show(); }),
      action("minimize", window, [](QWidget& w, const Json&) { w.showMinimized(); }),
      action("unminimize", window,
             [](QWidget& w, const Json&) { w.setWindowState(w.windowState() & ~Qt::WindowMinimized); }),
      action("set_focus", window,
             [](QWidget& w, const Json&) {
               // raise() changes the stacking order and activateWindow() asks for keyboard focus,
               // so both are needed. Neither shows a hidden window.
               w.raise();
               w.activateWindow();
             }),
      action("start_dragging", window,
             [](QWidget& w, const Json&) {
               // windowHandle() is null until the native window exists; the drag is then skipped
               // and the reply is still success.
               if (QWindow* handle = w.windowHandle()) handle->startSystemMove();
             }),
      action("toggle_maximize", window, toggle_maximize),
      action("internal_toggle_maximize", window, toggle_maximize),
      // Closing hides: the window's close handler keeps it alive.
      action("close", window, [](QWidget& w, const Json&) { w.close(); }),
      action("request_user_attention", window, [](QWidget& w, const Json&) { QApplication::alert(&w); },
             {{"label", ArgType::String, false}, {"value", ArgType::Any, false}}),
      // Not granted to the page; kept so the permission check, not a missing
      // name, is what refuses them.
      action("hide", window, [](QWidget& w, const Json&) { w.hide(); }),
      action("set_size", window, [](QWidget& w, const Json& a) { w.resize(logical_size(a["value"], w.devicePixelRatioF())); },
             {{"label", ArgType::String, false}, {"value", ArgType::Object}}),
      action("set_title", window, [](QWidget& w, const Json& a) { w.setWindowTitle(QString::fromStdString(a["title"].get<std::string>())); },
             {{"label", ArgType::String, false}, {"title", ArgType::String}}),
      action("maximize", window, [](QWidget& w, const Json&) { w.showMaximized(); }),
      action("unmaximize", window, [](QWidget& w, const Json&) { w.showNormal(); }),
  };
}

}  // namespace

// Reads main_window once, so it must be set before this call; otherwise the rows built here answer
// "window not found".
void register_window(Catalogue& catalogue, HostContext& context) {
  QWidget* window = context.main_window;
  catalogue.add(queries(window));
  catalogue.add({"plugin:window|monitor_from_point",
                 {{"label", ArgType::String, false}, {"x", ArgType::Number}, {"y", ArgType::Number}},
                 Runs::Sync,
                 [window](const Json& a, Reply reply) {
                   if (!window || !names_main(a)) return reply(Outcome::failure("window not found"));
                   qreal ratio = window->devicePixelRatioF();
                   // x and y arrive in physical pixels while screenAt() takes Qt's coordinates, so
                   // this reverses point_json: x 3000 at ratio 1.5 becomes 2000.
                   QPoint point(qRound(a["x"].get<double>() / ratio), qRound(a["y"].get<double>() / ratio));
                   // A point outside all screens is a success with a null monitor, not a failure.
                   reply(Outcome::success(monitor_json(QGuiApplication::screenAt(point))));
                 }});
  catalogue.add(actions(window));
}

}  // namespace vesmoro::bridge
