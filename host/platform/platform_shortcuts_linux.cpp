// Global shortcuts on X11: a passive key grab on the root window for each combination, with the
// lock-key variants, and Qt's native event filter to see the grabbed presses and releases.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <map>
#include <set>

#include "platform/platform_shortcuts.h"

namespace vesmoro::platform {
namespace {

constexpr uint16_t kRelevantMods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
// Caps Lock and Num Lock (Mod2 on common layouts) must not stop the shortcut from matching.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

xcb_keysym_t keysymFor(const std::string& key) {
    static const std::map<std::string, xcb_keysym_t> named = {
        {"Space", 0x20},      {"Up", 0xff52},     {"Down", 0xff54},    {"Left", 0xff51},  {"Right", 0xff53},
        {"Escape", 0xff1b},   {"Enter", 0xff0d},  {"Tab", 0xff09},     {"Backspace", 0xff08},
        {"Delete", 0xffff},   {"Home", 0xff50},   {"End", 0xff57},     {"PageUp", 0xff55}, {"PageDown", 0xff56}};
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return static_cast<xcb_keysym_t>(key[0] - 'A' + 'a');
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return static_cast<xcb_keysym_t>(key[0]);
    if (key.size() >= 2 && key[0] == 'F') return 0xffbe + static_cast<xcb_keysym_t>(std::stoi(key.substr(1)) - 1);
    auto it = named.find(key);
    return it == named.end() ? 0 : it->second;
}

uint16_t modsFor(const Shortcut& s) {
    return static_cast<uint16_t>((s.control ? XCB_MOD_MASK_CONTROL : 0) | (s.alt ? XCB_MOD_MASK_1 : 0) |
                                 (s.shift ? XCB_MOD_MASK_SHIFT : 0));
}

class X11Shortcuts final : public GlobalShortcuts, public QAbstractNativeEventFilter {
public:
    X11Shortcuts() {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11) conn_ = x11->connection();
        if (conn_) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
            symbols_ = xcb_key_symbols_alloc(conn_);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }

    std::string add(const Shortcut& s, Sink sink) override {
        if (!conn_) return "global shortcuts need an X11 session";
        const std::string name = s.text();
        if (grabs_.contains(name)) {
            grabs_[name].sink = std::move(sink);
            return {};
        }
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysymFor(s.key));
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            free(codes);
            return "the key " + s.key + " is not on this keyboard";
        }
        Grab grab{codes[0], modsFor(s), std::move(sink)};
        free(codes);
        for (uint16_t lock : kLockVariants) {
            auto cookie = xcb_grab_key_checked(conn_, 1, root_, grab.mods | lock, grab.keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(conn_, cookie)) {
                free(error);
                ungrab(grab);
                return "the system refused " + name + ": another program already uses it";
            }
        }
        grabs_[name] = std::move(grab);
        return {};
    }

    void remove(const Shortcut& s) override {
        auto it = grabs_.find(s.text());
        if (it == grabs_.end()) return;
        ungrab(it->second);
        pressed_.erase(it->first);
        releases_.erase(it->first);
        grabs_.erase(it);
    }

    bool contains(const Shortcut& s) const override { return grabs_.contains(s.text()); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & ~0x80;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        for (auto& [name, grab] : grabs_) {
            if (grab.keycode != key->detail) continue;
            if (kind == XCB_KEY_PRESS) {
                // X repeats a held key as a release and a press with one timestamp: that press
                // cancels the release still waiting below, and the key stays down.
                if (auto pending = releases_.find(name); pending != releases_.end() && pending->second == key->time) {
                    releases_.erase(pending);
                    continue;
                }
                if ((key->state & kRelevantMods) != grab.mods || !pressed_.insert(name).second) continue;
                if (grab.sink) grab.sink(name, true);
            } else if (pressed_.contains(name)) {
                // Matched by key alone: the modifiers may already be up when the key is released.
                releases_[name] = key->time;
                QTimer::singleShot(kRepeatWindowMs, [this, name, time = key->time] { release(name, time); });
            }
        }
        return false;  // the window still sees its keys as usual
    }

private:
    // How long a release waits for the press that would make it a key repeat.
    static constexpr int kRepeatWindowMs = 30;

    void release(const std::string& name, xcb_timestamp_t time) {
        auto pending = releases_.find(name);
        if (pending == releases_.end() || pending->second != time) return;  // it was a repeat
        releases_.erase(pending);
        pressed_.erase(name);
        if (auto grab = grabs_.find(name); grab != grabs_.end() && grab->second.sink) grab->second.sink(name, false);
    }

    struct Grab {
        xcb_keycode_t keycode = 0;
        uint16_t mods = 0;
        Sink sink;
    };

    void ungrab(const Grab& grab) {
        for (uint16_t lock : kLockVariants) xcb_ungrab_key(conn_, grab.keycode, root_, grab.mods | lock);
        xcb_flush(conn_);
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
    std::map<std::string, Grab> grabs_;
    std::set<std::string> pressed_;
    std::map<std::string, xcb_timestamp_t> releases_;  // releases not yet reported
};

}  // namespace

GlobalShortcuts& GlobalShortcuts::instance() {
    static X11Shortcuts shortcuts;
    return shortcuts;
}

}  // namespace vesmoro::platform
