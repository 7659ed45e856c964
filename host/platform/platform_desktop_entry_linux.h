#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesmoro::platform {

/// An Exec= value for a desktop entry: each argument quoted and escaped by the desktop entry
/// rules, so paths with blanks, quotes or `$` start the program they name and nothing else.
/// `field` (such as "%u") is appended unquoted as a field code.
std::string desktopExecLine(const std::vector<std::string>& args, const std::string& field = {});

/// Writes through a temporary file and a rename, so a reader never sees half an entry.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& content, std::string& error);

}  // namespace vesmoro::platform
