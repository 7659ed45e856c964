/*
 * Produces the text of a launch command and puts file content in place in one step. The two
 * functions are independent: the first only builds a string, the second reports failure through
 * its error argument.
 */
#include "platform/platform_desktop_entry_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesmoro::platform {

// Escaping runs in two passes: a$b is first quoted as "a\$b" and then stored as "a\\$b".
std::string desktopExecLine(const std::vector<std::string>& args, const std::string& field) {
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty()) line += ' ';
        std::string quoted = "\"";
        for (char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            if (c == '%') quoted += '%';  // a literal percent is doubled, or it reads as a field code
            quoted += c;
        }
        quoted += '"';
        // The key's value is itself an escaped string, which doubles every backslash again.
        for (char c : quoted) {
            if (c == '\\') line += '\\';
            line += c;
        }
    }
    if (!field.empty()) line += ' ' + field;
    return line;
}

bool writeFileAtomically(const std::filesystem::path& path, const std::string& content, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    // The temporary file sits beside the target because a rename is atomic only within one file
    // system.
    std::string tmp = path.string() + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp creates the file readable by its owner alone.
    fchmod(fd, 0644);
    bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // The call stands before "&& ok" so that it runs even after a failed write, as does the close.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace vesmoro::platform
