/*
 * Checks that accepted spellings come out of a parse and text() round trip in canonical form, and
 * that malformed ones give no shortcut.
 */
#include <gtest/gtest.h>

#include "platform/platform_shortcuts.h"

using vesmoro::platform::Shortcut;

TEST(ShortcutFormat, ReadsTheFormatIntoItsCanonicalText) {
    struct Case {
        const char* in;
        const char* canonical;
    };
    const Case cases[] = {
        {"Alt+Shift+V", "Alt+Shift+V"},
        {"CommandOrControl+Alt+Shift+F12", "CommandOrControl+Alt+Shift+F12"},
        {"shift+alt+v", "Alt+Shift+V"},
        {"Ctrl+Space", "CommandOrControl+Space"},
        {"F1", "F1"},
        {"CommandOrControl+9", "CommandOrControl+9"},
        {"Alt+pagedown", "Alt+PageDown"},
        {"Shift+F24", "Shift+F24"},
    };
    // The input "shift+alt+v" shows both rules at once: case is normalised and modifiers are put
    // in a fixed order.
    for (const auto& c : cases) {
        auto s = Shortcut::parse(c.in);
        ASSERT_TRUE(s) << c.in;
        EXPECT_EQ(s->text(), c.canonical);
    }
}

TEST(ShortcutFormat, RefusesWhatIsNoShortcut) {
    // F0 and F25 lie just outside the accepted range, and blanks around the plus sign are not
    // trimmed.
    for (const char* bad : {"", "Alt+", "+V", "Alt+Alt+V", "Hyper+V", "Alt+Shift", "F0", "F25", "F01", "VV",
                            "Alt + V", "Alt+Shift+Ä", "Shift+V+Alt"})
        EXPECT_FALSE(Shortcut::parse(bad)) << bad;
}
