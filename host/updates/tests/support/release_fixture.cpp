/*
 * Builds what the updater tests work on: temporary folders, minisign key pairs and signatures, and
 * small program folders whose executable is a shell script. Outside programs go through run, which
 * starts them directly and hands back their standard output; the minisign helpers then read the
 * files the tool wrote and encode them as base64. A program that cannot start or exits non-zero
 * becomes an exception, so a test stops at the setup step that broke.
 */
#include "release_fixture.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vesmoro::testing {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vesmoro-updates-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so it needs a writable string, and path
    // is set only once the folder exists.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    // The error_code overload is needed because an exception leaving a destructor would end the
    // test process.
    std::error_code ec;
    fs::remove_all(path, ec);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& content, fs::perms perms) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    fs::permissions(path, perms);
}

std::string run(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Reading from /dev/null gives a tool that prompts for input end of file instead of leaving
    // the test waiting.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // posix_spawnp wants writable, null-terminated pointers; args owns the characters and must
    // outlive raw.
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    // The child is reaped only after its output is drained: one that filled the pipe would block
    // on writing while this process blocked here.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
    return out;
}

std::string KeyPair::publicBase64() const { return base64(readFile(publicFile)); }

KeyPair makeKeyPair(const fs::path& dir, const std::string& name) {
    KeyPair pair{dir / (name + ".pub"), dir / (name + ".key")};
    run({"minisign", "-G", "-W", "-p", pair.publicFile.string(), "-s", pair.secretFile.string()});
    return pair;
}

std::string signFile(const KeyPair& key, const fs::path& file, const std::string& trustedComment, bool legacy) {
    fs::path sig = file.string() + ".test.minisig";
    std::vector<std::string> argv = {"minisign", "-S", "-s", key.secretFile.string(), "-m", file.string(),
                                     "-x", sig.string(), "-t", trustedComment};
    // Legacy mode signs the file's content itself instead of its hash.
    if (legacy) argv.push_back("-l");
    run(argv);
    auto text = readFile(sig);
    fs::remove(sig);
    return base64(text);
}

void makeProgram(const fs::path& dir, const std::string& version) {
    fs::create_directories(dir / "lib");
    writeFile(dir / "vesmoro", "#!/bin/sh\necho " + version + "\n", fs::perms::owner_all);
    writeFile(dir / "lib" / "data.txt", "data of " + version);
}

std::string programVersion(const fs::path& dir) {
    auto out = run({(dir / "vesmoro").string()});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string base64(const std::string& raw) {
    // The encoded length includes a terminating zero byte, which the resize below drops: 3 raw
    // bytes need 5 here and leave 4 characters.
    std::string out(sodium_base64_encoded_len(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace vesmoro::testing
