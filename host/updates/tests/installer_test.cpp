/*
 * Installs real tar archives over a program folder in a temporary directory and checks that it
 * holds one whole version afterwards. InstalledProgram puts 0.1.8 in place and packs 0.2.0. The
 * tests then let installArchive finish, end it at chosen steps in a child process, or give it
 * unusable archives, and count the entries beside the program folder to find leftovers.
 */
#include "installer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/release_fixture.h"

using namespace vesmoro::updates;
using namespace vesmoro::testing;

namespace {

// `dir` must stay the first member, since the initialisers of the other two paths use it.
struct InstalledProgram {
    TempDir dir;
    fs::path programDir = dir.path / "app" / "vesmoro";
    fs::path archive = dir.path / "release.tar.gz";

    InstalledProgram() {
        makeProgram(programDir, "0.1.8");
        fs::path next = dir.path / "next";
        makeProgram(next, "0.2.0");
        // With -C and "." the archive holds the program's files at its root, not inside a `next`
        // folder.
        run({"tar", "-C", next.string(), "-czf", archive.string(), "."});
    }

    // Everything in the folder must belong to one version, never a mix.
    std::string consistentVersion() const {
        auto version = programVersion(programDir);
        EXPECT_EQ(readFile(programDir / "lib" / "data.txt"), "data of " + version);
        return version;
    }

    // The program folder counts too, so 1 means nothing else is there. The archive and `next` lie
    // one level higher.
    size_t entriesBesideProgram() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(programDir.parent_path())) ++n;
        return n;
    }
};

}  // namespace

TEST(Installer, ReplacesTheProgramFolderAndLeavesNothingBehind) {
    InstalledProgram p;
    std::vector<InstallStep> steps;
    ASSERT_TRUE(installArchive(p.archive, p.programDir, "vesmoro", [&](InstallStep s) { steps.push_back(s); }));
    EXPECT_EQ(p.consistentVersion(), "0.2.0");
    EXPECT_EQ(p.entriesBesideProgram(), 1u);
    EXPECT_EQ(steps.back(), InstallStep::Done);
}

TEST(Installer, AProcessKilledAtAnyStepLeavesTheOldOrTheNewProgram) {
    struct Case {
        InstallStep killedAt;
        const char* expected;
    };
    // Swapped is the turning point: stopping at an earlier step must leave 0.1.8 whole.
    for (const auto& c : {Case{InstallStep::Staging, "0.1.8"}, Case{InstallStep::Extracted, "0.1.8"},
                          Case{InstallStep::Checked, "0.1.8"}, Case{InstallStep::Swapped, "0.2.0"}}) {
        InstalledProgram p;
        pid_t child = fork();
        if (child == 0) {
            installArchive(p.archive, p.programDir, "vesmoro", [&](InstallStep s) {
                // _exit runs no destructors or exit handlers, so the child tidies nothing up, much
                // as if it had been killed.
                if (s == c.killedAt) _exit(9);
            });
            // Reached only if the step was never reported; the parent then sees 0 instead of 9 and
            // fails.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "child did not stop at the step";
        EXPECT_EQ(p.consistentVersion(), c.expected) << static_cast<int>(c.killedAt);

        // The next installation clears what the killed one left and completes.
        ASSERT_TRUE(installArchive(p.archive, p.programDir, "vesmoro"));
        EXPECT_EQ(p.consistentVersion(), "0.2.0");
        EXPECT_EQ(p.entriesBesideProgram(), 1u);
    }
}

TEST(Installer, RefusesArchivesThatAreBrokenOrHoldNoProgram) {
    InstalledProgram p;
    fs::path empty = p.dir.path / "empty";
    fs::create_directories(empty / "lib");
    fs::path noProgram = p.dir.path / "no-program.tar.gz";
    run({"tar", "-C", empty.string(), "-czf", noProgram.string(), "."});
    fs::path garbage = p.dir.path / "garbage.tar.gz";
    writeFile(garbage, "definitely not gzip");

    // One program folder serves all three archives, so a refused one must also leave it fit for
    // the next attempt.
    for (const auto& archive : {noProgram, garbage, p.dir.path / "missing.tar.gz"}) {
        EXPECT_FALSE(installArchive(archive, p.programDir, "vesmoro")) << archive;
        EXPECT_EQ(p.consistentVersion(), "0.1.8");
        EXPECT_EQ(p.entriesBesideProgram(), 1u);
    }
}
