/*
 * Installs a release by unpacking it beside the program folder, checking it and exchanging the two
 * folders in one rename. Once staging exists, a failure before the swap goes through one clean-up
 * lambda that deletes it and leaves the program folder alone. Extraction runs in a child tar
 * process that is polled, so cancellation is noticed meanwhile. Staging folders share a name
 * prefix, by which a later run finds and deletes leftovers.
 */
#include "installer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

extern char** environ;

namespace vesmoro::updates {
namespace fs = std::filesystem;
namespace {

std::string stagingPrefix(const fs::path& programDir) { return programDir.filename().string() + ".update-"; }

void removeLeftovers(const fs::path& programDir) {
    std::error_code ec;
    const auto prefix = stagingPrefix(programDir);
    for (const auto& entry : fs::directory_iterator(programDir.parent_path(), ec)) {
        if (entry.path().filename().string().starts_with(prefix)) fs::remove_all(entry.path(), ec);
    }
}

bool isCancelled(const std::function<bool()>& cancelled) { return cancelled && cancelled(); }

// tar is started directly (no shell), so no path can be read as shell syntax. It is waited for
// in short steps so that a quit ends it instead of waiting for it.
bool extract(const fs::path& archive, const fs::path& into, const std::function<bool()>& cancelled) {
    std::vector<std::string> args = {"tar", "-xzf", archive.string(), "-C", into.string(), "--no-same-owner"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change before tar is spawned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "tar", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return false;
        if (isCancelled(cancelled)) {
            ::kill(pid, SIGKILL);
            // Reaps the killed child, and makes sure tar has stopped writing before the caller
            // deletes the folder.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        usleep(20'000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The file must lie directly in dir, so an archive that wraps its contents in one more folder
// fails. S_ISREG is needed because a folder can pass the X_OK test too.
bool holdsExecutable(const fs::path& dir, const std::string& name) {
    struct stat st {};
    auto exe = dir / name;
    return ::stat(exe.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(exe.c_str(), X_OK) == 0;
}

// syncfs flushes the whole file system that holds dir, not just this folder. If dir cannot be
// opened, the flush is skipped.
void syncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    syncfs(fd);
    ::close(fd);
}

}  // namespace

bool installArchive(const fs::path& archive, const fs::path& programDirIn, const std::string& executableName,
                    const std::function<void(InstallStep)>& onStep, const std::function<bool()>& cancelled) {
    auto step = [&](InstallStep s) {
        if (onStep) onStep(s);
    };
    std::error_code ec;
    // Resolves symbolic links, so the staging folder and the swap concern the real folder and not
    // a link to it.
    const fs::path programDir = fs::weakly_canonical(programDirIn, ec);
    if (ec || !fs::is_directory(programDir)) return false;
    removeLeftovers(programDir);

    // A rename cannot cross file systems, hence a place beside the program folder. mkdtemp
    // replaces the X characters in tmpl itself.
    std::string tmpl = (programDir.parent_path() / (stagingPrefix(programDir) + "XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) return false;
    const fs::path staging(tmpl);
    // mkdtemp creates the folder with mode 0700, but after the swap it is the program folder,
    // which other users need to enter.
    chmod(staging.c_str(), 0755);
    step(InstallStep::Staging);

    auto fail = [&] {
        fs::remove_all(staging, ec);
        return false;
    };
    if (isCancelled(cancelled) || !extract(archive, staging, cancelled)) return fail();
    step(InstallStep::Extracted);
    // An archive without the program would leave the user with nothing to start.
    if (!holdsExecutable(staging, executableName)) return fail();
    // Flushed before the swap, so that the exchange does not reach the disk ahead of the files it
    // exposes.
    syncFolder(staging);
    step(InstallStep::Checked);

    // The last point at which a quit still leaves the old program in place.
    if (isCancelled(cancelled)) return fail();
    if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, programDir.c_str(), RENAME_EXCHANGE) != 0) return fail();
    syncFolder(programDir.parent_path());
    step(InstallStep::Swapped);

    fs::remove_all(staging, ec);  // now the old program
    step(InstallStep::Done);
    return true;
}

}  // namespace vesmoro::updates
