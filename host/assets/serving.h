#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "assets/content_table.h"

namespace vesmoro::assets {

struct ServedFile {
  std::string path;  // the table entry that answered
  std::string mime_type;
  std::string body;
};

/// Answers one request of the content scheme: the serving rule, the
/// decompression, and the security policy put into every HTML page.
std::optional<ServedFile> serve(const ContentTable& table, std::string_view request_path, std::string_view policy);

}  // namespace vesmoro::assets
