/*
 * Builds the tray icon with its menu and turns clicks into window actions or events for the
 * client. Each entry that acts carries an identifier as its object name, and one handler passes
 * that to handle_menu_action. In the other direction, TrayMenuState applies login, presence and
 * voice states to the same entries. It holds plain pointers to actions the menu owns, so it is of
 * use only as long as the menu lives.
 */
#include "app/tray.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace vesmoro::app {

TrayMenuState::TrayMenuState(QMenu* presence_submenu, QAction* logout_item, QAction* online_item, QAction* idle_item,
                             QAction* dnd_item, QAction* offline_item)
    : presence_submenu_(presence_submenu),
      logout_item_(logout_item),
      online_item_(online_item),
      idle_item_(idle_item),
      dnd_item_(dnd_item),
      offline_item_(offline_item) {}

// Null for an unknown name: set_presence then falls back to online, while handle_menu_action drops
// the click.
QAction* TrayMenuState::presence_item(const QString& presence) const {
  if (presence == "online") return online_item_;
  if (presence == "idle") return idle_item_;
  if (presence == "dnd") return dnd_item_;
  if (presence == "offline") return offline_item_;
  return nullptr;
}

// The four entries are independent check items, so the single mark is kept here by setting each
// one: "idle" checks idle and clears the other three. A missing entry ends the loop with false,
// leaving the earlier ones already changed.
bool TrayMenuState::set_presence(const QString& preference) {
  QAction* chosen = presence_item(preference);
  if (!chosen) chosen = online_item_;
  for (QAction* item : {online_item_, idle_item_, dnd_item_, offline_item_}) {
    if (!item) return false;
    item->setChecked(item == chosen);
  }
  return true;
}

// Works step by step: when a part is missing, the changes before it stay. The presence mark is
// updated even when logged out, though the submenu is then disabled.
bool TrayMenuState::sync(bool is_authenticated, const QString& presence_preference) {
  if (!presence_submenu_) return false;
  presence_submenu_->setEnabled(is_authenticated);
  if (!logout_item_) return false;
  logout_item_->setEnabled(is_authenticated);
  return set_presence(presence_preference);
}

bool TrayMenuState::sync_voice(const TrayVoice& voice) {
  // All six entries are checked before the first is touched, so a false result leaves the voice
  // group as it was.
  const auto entries = {voice_.separator_before, voice_.room, voice_.mute, voice_.deafen, voice_.leave, voice_.separator_after};
  for (QAction* item : entries)
    if (!item) return false;
  const bool in_room = voice.room.has_value();
  for (QAction* item : entries) item->setVisible(in_room);
  // Out of a room the hidden entries keep their old texts and marks; the next call with a room
  // overwrites them.
  if (!in_room) return true;
  voice_.room->setText(*voice.room);
  voice_.mute->setText(voice.mute_label);
  voice_.mute->setChecked(voice.muted);
  voice_.deafen->setText(voice.deafen_label);
  voice_.deafen->setChecked(voice.deafened);
  voice_.leave->setText(voice.leave_label);
  return true;
}

void show_main_window(QWidget* window) {
  if (!window) return;
  // Clears only the minimized flag, so a window that was maximized before comes back maximized.
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

namespace {

// The identifier must match a case in handle_menu_action, or the click does nothing.
QAction* add_item(QMenu* menu, const QString& id, const QString& label, bool checkable = false) {
  QAction* action = menu->addAction(label);
  action->setObjectName(id);
  action->setCheckable(checkable);
  return action;
}

}  // namespace

Tray::Tray(QWidget* main_window, const QIcon& icon, ActionSink emit_action, QObject* parent)
    : QObject(parent), window_(main_window), emit_action_(std::move(emit_action)), menu_(std::make_unique<QMenu>()) {
  add_item(menu_.get(), "show", QStringLiteral("Vesmoro'i Göster"));
  // The voice remote: present only while the client is in a voice room.
  TrayVoiceItems voice;
  voice.separator_before = menu_->addSeparator();
  voice.room = add_item(menu_.get(), "voice_room", QString());
  // The room entry is only a caption; disabled, it cannot be triggered.
  voice.room->setEnabled(false);
  voice.mute = add_item(menu_.get(), "voice_mute", QString(), true);
  voice.deafen = add_item(menu_.get(), "voice_deafen", QString(), true);
  voice.leave = add_item(menu_.get(), "voice_leave", QString());
  voice.separator_after = menu_->addSeparator();
  for (QAction* item : {voice.separator_before, voice.room, voice.mute, voice.deafen, voice.leave, voice.separator_after})
    item->setVisible(false);
  QMenu* presence = menu_->addMenu(QStringLiteral("Durum değiştir"));
  QAction* online = add_item(presence, "presence_online", QStringLiteral("Çevrim içi"), true);
  QAction* idle = add_item(presence, "presence_idle", QStringLiteral("Dışarıda"), true);
  QAction* dnd = add_item(presence, "presence_dnd", QStringLiteral("Meşgul"), true);
  QAction* offline = add_item(presence, "presence_offline", QStringLiteral("Çevrim dışı"), true);
  // Starting state until the first sync: online is marked and logout is disabled.
  online->setChecked(true);
  menu_->addSeparator();
  QAction* logout = add_item(menu_.get(), "logout", QStringLiteral("Çıkış yap"));
  logout->setEnabled(false);
  add_item(menu_.get(), "quit", QStringLiteral("Uygulamayı kapat"));
  state_ = std::make_unique<TrayMenuState>(presence, logout, online, idle, dnd, offline);
  state_->set_voice_items(voice);

  // One handler for the whole menu, keyed by the entry's identifier.
  connect(menu_.get(), &QMenu::triggered, this, [this](QAction* a) { handle_menu_action(a->objectName()); });

  icon_ = new QSystemTrayIcon(icon, this);
  icon_->setToolTip(QStringLiteral("Vesmoro"));
  // The icon does not take ownership of the menu; menu_ keeps it alive.
  icon_->setContextMenu(menu_.get());
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Trigger is the plain click; other reasons, such as the context menu request, must not toggle
    // the window.
    if (reason == QSystemTrayIcon::Trigger) toggle_window();
  });
  icon_->show();
}

Tray::~Tray() = default;

void Tray::handle_menu_action(const QString& identifier) {
  if (identifier == "show") {
    show_main_window(window_);
  } else if (identifier == "quit") {
    // Ends the event loop directly, since closing the main window only hides it.
    QCoreApplication::exit(0);
  } else if (identifier == "logout") {
    emit_action_("logout", QString());
  } else if (identifier == "voice_mute" || identifier == "voice_deafen" || identifier == "voice_leave") {
    // The client owns these states: it answers with the states it ended in,
    // which also corrects the mark the menu itself moved.
    if (!state_->voice_items().mute || !state_->voice_items().mute->isVisible()) return;
    emit_action_(identifier == "voice_mute" ? "toggleMute" : identifier == "voice_deafen" ? "toggleDeafen" : "leaveVoice",
                 QString());
  } else if (identifier.startsWith("presence_")) {
    // "presence_" has nine characters, so "presence_dnd" gives "dnd", the name presence_item and
    // the client event use.
    QString presence = identifier.mid(9);
    if (!state_->presence_item(presence)) return;
    // The mark moves at once, before the client acts; errors do not stop the event.
    state_->set_presence(presence);
    emit_action_("setPresence", presence);
  }
}

// Also brings back a window hidden by its close button, raised and activated through
// show_main_window.
void Tray::toggle_window() {
  if (!window_) return;
  if (window_->isVisible()) window_->hide();
  else show_main_window(window_);
}

}  // namespace vesmoro::app
