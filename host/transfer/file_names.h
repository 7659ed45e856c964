#pragma once
#include <string>
#include <string_view>

namespace vesmoro::transfer {

/// Turns a name the service sent into a file name the save dialog can suggest:
/// never empty, no path separators, no device names Windows would refuse.
std::string sanitize_file_name(std::string_view name);

}  // namespace vesmoro::transfer
