#include <gtest/gtest.h>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include "app/tray.h"
#include "bridge/host_context.h"

namespace vesmoro::bridge {
void register_window(Catalogue&, HostContext&);
void register_tray(Catalogue&, HostContext&);

namespace {

class HostCommandsTest : public ::testing::Test {
 protected:
  HostCommandsTest() : catalogue_(main_window_permissions(), [](std::function<void()> task) { task(); }) {
    window_.resize(1280, 800);
    window_.show();
    context_.main_window = &window_;
    register_window(catalogue_, context_);
    register_tray(catalogue_, context_);
  }

  Outcome call(const std::string& name, const Json& args = Json::object()) {
    Outcome result{false, "no reply"};
    catalogue_.dispatch({"vesmoro-app://app", true}, name, args, [&](Outcome o) { result = std::move(o); });
    return result;
  }

  QWidget window_;
  HostContext context_;
  Catalogue catalogue_;
};

TEST_F(HostCommandsTest, PageMayMinimizeButNotHideOrResize) {
  Outcome hide = call("plugin:window|hide");
  EXPECT_FALSE(hide.ok);
  EXPECT_TRUE(window_.isVisible());

  Outcome resize = call("plugin:window|set_size", {{"value", {{"width", 300}, {"height", 200}}}});
  EXPECT_FALSE(resize.ok);
  EXPECT_EQ(window_.size(), QSize(1280, 800));

  Outcome minimize = call("plugin:window|minimize");
  EXPECT_TRUE(minimize.ok) << minimize.value.dump();
  EXPECT_TRUE(window_.isMinimized());
  EXPECT_EQ(call("plugin:window|is_minimized").value, true);

  EXPECT_TRUE(call("plugin:window|unminimize").ok);
  EXPECT_FALSE(window_.isMinimized());
  EXPECT_EQ(call("plugin:window|title").value, "");
  EXPECT_FALSE(call("plugin:window|minimize", {{"label", "other"}}).ok);
}

TEST_F(HostCommandsTest, ToggleMaximizeFlipsTheState) {
  EXPECT_EQ(call("plugin:window|is_maximized").value, false);
  EXPECT_TRUE(call("plugin:window|toggle_maximize").ok);
  EXPECT_TRUE(window_.isMaximized());
  EXPECT_TRUE(call("plugin:window|toggle_maximize").ok);
  EXPECT_FALSE(window_.isMaximized());
}

class TrayTest : public HostCommandsTest {
 protected:
  TrayTest()
      : tray_(&window_, QIcon(QPixmap(16, 16)), [this](const QString& kind, const QString& presence) {
          actions_.emplace_back(kind, presence);
        }) {
    context_.tray = tray_.state();
  }

  // The one checked presence, or "" when none or several are checked.
  QString checked() const {
    QString found;
    int count = 0;
    for (const char* p : {"online", "idle", "dnd", "offline"}) {
      if (tray_.state()->presence_item(p)->isChecked()) {
        found = p;
        ++count;
      }
    }
    return count == 1 ? found : QString();
  }

  app::Tray tray_;
  std::vector<std::pair<QString, QString>> actions_;
};

TEST_F(TrayTest, MenuAtStart) {
  EXPECT_EQ(checked(), "online");
  EXPECT_TRUE(tray_.state()->presence_submenu()->isEnabled());
  EXPECT_FALSE(tray_.state()->logout_item()->isEnabled());
  QStringList labels;
  for (QAction* a : tray_.menu()->actions()) {
    if (a->isVisible()) labels << (a->isSeparator() ? "-" : a->text());
  }
  EXPECT_EQ(labels, (QStringList{"Vesmoro'i Göster", "Durum değiştir", "-", "Çıkış yap", "Uygulamayı kapat"}));
}

TEST_F(TrayTest, SyncMirrorsTheClient) {
  EXPECT_TRUE(call("sync_tray_menu_state", {{"isAuthenticated", true}, {"presencePreference", "dnd"}}).value.is_null());
  EXPECT_EQ(checked(), "dnd");
  EXPECT_TRUE(tray_.state()->presence_submenu()->isEnabled());
  EXPECT_TRUE(tray_.state()->logout_item()->isEnabled());

  EXPECT_TRUE(call("sync_tray_menu_state", {{"isAuthenticated", false}, {"presencePreference", "idle"}}).ok);
  EXPECT_EQ(checked(), "idle");  // marks follow the preference even when signed out
  EXPECT_FALSE(tray_.state()->presence_submenu()->isEnabled());
  EXPECT_FALSE(tray_.state()->logout_item()->isEnabled());
}

TEST_F(TrayTest, UnknownPreferenceChecksOnline) {
  for (const char* preference : {"offline", "away", "DND", "OFFLINE", "", "online "}) {
    call("sync_tray_menu_state", {{"isAuthenticated", true}, {"presencePreference", "offline"}});
    Outcome outcome = call("sync_tray_menu_state", {{"isAuthenticated", true}, {"presencePreference", preference}});
    EXPECT_TRUE(outcome.ok) << preference;
    EXPECT_EQ(checked(), std::string(preference) == "offline" ? "offline" : "online") << preference;
  }
}

TEST_F(TrayTest, MenuChoicesBecomeTrayActions) {
  tray_.handle_menu_action("presence_dnd");
  EXPECT_EQ(checked(), "dnd");  // checked at once, before the client acts
  tray_.handle_menu_action("logout");
  tray_.handle_menu_action("presence_busy");  // no such entry: ignored
  tray_.handle_menu_action("something");
  ASSERT_EQ(actions_.size(), 2u);
  EXPECT_EQ(actions_[0], (std::pair<QString, QString>{"setPresence", "dnd"}));
  EXPECT_EQ(actions_[1], (std::pair<QString, QString>{"logout", ""}));
}

TEST_F(TrayTest, LeftClickTogglesTheWindow) {
  tray_.toggle_window();
  EXPECT_FALSE(window_.isVisible());
  window_.showMinimized();
  window_.hide();
  tray_.toggle_window();
  EXPECT_TRUE(window_.isVisible());
  EXPECT_FALSE(window_.isMinimized());
  tray_.handle_menu_action("show");
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(TrayTest, TheVoiceRemoteShowsOnlyInARoomAndHandsItsChoicesToTheClient) {
  auto sync = [&](const Json& args) { return call("sync_tray_voice_state", args); };
  const auto& items = tray_.state()->voice_items();
  auto shown = [&] { return items.room->isVisible() && items.mute->isVisible() && items.leave->isVisible(); };
  EXPECT_FALSE(shown());
  tray_.handle_menu_action("voice_mute");  // hidden entries do nothing
  EXPECT_TRUE(actions_.empty());

  const Json labels = {{"mute", "Mute"}, {"deafen", "Deafen"}, {"leave", "Leave"}};
  EXPECT_TRUE(sync({{"room", "General"}, {"muted", true}, {"deafened", false}, {"labels", labels}}).ok);
  EXPECT_TRUE(shown());
  EXPECT_EQ(items.room->text(), "General");
  EXPECT_FALSE(items.room->isEnabled());
  EXPECT_EQ(items.deafen->text(), "Deafen");
  EXPECT_TRUE(items.mute->isChecked());
  EXPECT_FALSE(items.deafen->isChecked());

  for (const char* entry : {"voice_mute", "voice_deafen", "voice_leave"}) tray_.handle_menu_action(entry);
  ASSERT_EQ(actions_.size(), 3u);
  EXPECT_EQ(actions_[0].first, "toggleMute");
  EXPECT_EQ(actions_[1].first, "toggleDeafen");
  EXPECT_EQ(actions_[2].first, "leaveVoice");

  // A room without its entries' texts is refused and changes nothing.
  EXPECT_FALSE(sync({{"room", "Other"}, {"muted", false}, {"deafened", false}}).ok);
  EXPECT_EQ(items.room->text(), "General");
  EXPECT_TRUE(sync({{"room", nullptr}, {"muted", false}, {"deafened", false}}).ok);
  EXPECT_FALSE(shown());
}

TEST(TrayCommand, FailsWithItsTextWithoutATray) {
  Catalogue catalogue(main_window_permissions(), [](std::function<void()> task) { task(); });
  HostContext context;
  register_tray(catalogue, context);
  Outcome result{true, nullptr};
  catalogue.dispatch({"vesmoro-app://app", true}, "sync_tray_menu_state",
                     {{"isAuthenticated", true}, {"presencePreference", "online"}}, [&](Outcome o) { result = o; });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.value, "Tray menüsü güncellenemedi.");
}

}  // namespace
}  // namespace vesmoro::bridge
