/*
 * Checks that enabling autostart writes an entry that disabling removes, that a path with a line
 * break is refused, and that Exec lines are quoted correctly. The autostart tests create a
 * ConfigHome first, which points XDG_CONFIG_HOME at a fresh folder; without it they would change
 * the real user's entry. The quoting test compares strings and needs no folder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform_autostart.h"
#include "platform/platform_desktop_entry_linux.h"

namespace fs = std::filesystem;
using namespace vesmoro::platform;

namespace {

struct ConfigHome {
    fs::path dir;
    ConfigHome() {
        std::string tmpl = (fs::temp_directory_path() / "vesmoro-autostart-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
        dir = mkdtemp(tmpl.data());
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~ConfigHome() {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir);
    }
    std::string entry() const {
        std::ifstream in(dir / "autostart" / "vesmoro.desktop");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

TEST(Autostart, EnableWritesAnEntryStartingHiddenAndDisableRemovesIt) {
    ConfigHome home;
    EXPECT_FALSE(isAutostartEnabled().enabled);
    ASSERT_TRUE(enableAutostart("/opt/Vesmoro App/vesmoro").ok);
    EXPECT_TRUE(isAutostartEnabled().enabled);
    const auto entry = home.entry();
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    // The leading line break ties the match to the start of a line.
    EXPECT_NE(entry.find("\nExec=\"/opt/Vesmoro App/vesmoro\" \"--hidden\"\n"), std::string::npos) << entry;

    ASSERT_TRUE(enableAutostart("/opt/vesmoro/vesmoro").ok);  // enabling twice replaces the entry
    EXPECT_TRUE(isAutostartEnabled().enabled);
    ASSERT_TRUE(disableAutostart().ok);
    EXPECT_FALSE(isAutostartEnabled().enabled);
    EXPECT_TRUE(disableAutostart().ok);  // nothing to remove is not an error
    // The folder itself stays, but must be empty: a temporary file left behind by the writes would
    // be counted here.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.dir / "autostart"), fs::directory_iterator()), 0);
}

TEST(Autostart, RefusesAProgramPathThatCannotBeWritten) {
    ConfigHome home;
    // Written unchanged, this path would add a second Exec line to the entry.
    auto result = enableAutostart("/tmp/x\nExec=/bin/evil");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_FALSE(isAutostartEnabled().enabled);
}

TEST(DesktopEntry, QuotesEveryArgumentByTheDesktopEntryRules) {
    struct Case {
        std::vector<std::string> args;
        std::string field;
        std::string expected;
    };
    // Escaping applies twice, for the quoted argument and for the entry's string value: $ gains
    // two backslashes and one backslash becomes four. A literal % is doubled, while the field code
    // %u stays unquoted.
    const Case cases[] = {
        {{"/usr/bin/vesmoro", "--hidden"}, "", R"("/usr/bin/vesmoro" "--hidden")"},
        {{"/opt/a b/vesmoro"}, "%u", R"("/opt/a b/vesmoro" %u)"},
        {{"/opt/$HOME/`id`/\"q\"/vesmoro"}, "", R"("/opt/\\$HOME/\\`id\\`/\\"q\\"/vesmoro")"},
        {{"/opt/back\\slash/100%/vesmoro"}, "", R"("/opt/back\\\\slash/100%%/vesmoro")"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopExecLine(c.args, c.field), c.expected);
}
