#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class QIcon;

namespace vesmoro::app {

/// The voice room the client is in, as the tray shows it, with the entries'
/// texts in the client's language. No room: the voice entries are hidden.
struct TrayVoice {
  std::optional<QString> room;
  bool muted = false;
  bool deafened = false;
  QString mute_label;
  QString deafen_label;
  QString leave_label;
};

/// The voice remote's entries: the room's name, then Mute, Deafen and Leave.
struct TrayVoiceItems {
  QAction* room = nullptr;
  QAction* mute = nullptr;
  QAction* deafen = nullptr;
  QAction* leave = nullptr;
  QAction* separator_before = nullptr;
  QAction* separator_after = nullptr;
};

/// The tray menu entries that change after creation; touched only on the
/// main thread, so it needs no lock.
class TrayMenuState {
 public:
  TrayMenuState(QMenu* presence_submenu, QAction* logout_item, QAction* online_item, QAction* idle_item,
                QAction* dnd_item, QAction* offline_item);

  /// Checks exactly one presence; anything but the four values counts as online.
  bool set_presence(const QString& preference);
  /// Mirrors the client's signed-in flag and presence in the menu.
  bool sync(bool is_authenticated, const QString& presence_preference);
  /// Shows the voice remote for the client's room, or hides it outside one.
  bool sync_voice(const TrayVoice& voice);
  void set_voice_items(const TrayVoiceItems& items) { voice_ = items; }
  const TrayVoiceItems& voice_items() const { return voice_; }

  QMenu* presence_submenu() const { return presence_submenu_; }
  QAction* logout_item() const { return logout_item_; }
  QAction* presence_item(const QString& presence) const;

 private:
  QMenu* presence_submenu_;
  QAction* logout_item_;
  QAction* online_item_;
  QAction* idle_item_;
  QAction* dnd_item_;
  QAction* offline_item_;
  TrayVoiceItems voice_;
};

/// The tray icon with the presence menu. Left click toggles the window; the
/// menu opens on the secondary click.
class Tray : public QObject {
  Q_OBJECT
 public:
  using ActionSink = std::function<void(const QString& kind, const QString& presence)>;

  /// `emit_action` receives ("setPresence", value), ("logout", ""), or from
  /// the voice remote ("toggleMute", ""), ("toggleDeafen", ""), ("leaveVoice", "").
  Tray(QWidget* main_window, const QIcon& icon, ActionSink emit_action, QObject* parent = nullptr);
  ~Tray() override;

  TrayMenuState* state() const { return state_.get(); }
  QMenu* menu() const { return menu_.get(); }
  /// The menu handler, by entry identifier (also what the tests drive).
  void handle_menu_action(const QString& identifier);
  /// A left click on the icon.
  void toggle_window();

 private:
  QWidget* window_;
  ActionSink emit_action_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<TrayMenuState> state_;
  QSystemTrayIcon* icon_ = nullptr;
};

/// Unminimises, shows and focuses the window.
void show_main_window(QWidget* window);

}  // namespace vesmoro::app
