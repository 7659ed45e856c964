#pragma once
#include <filesystem>
#include <optional>

#include "http/message.h"

namespace vesmoro::http {

/// Serves a built client: the file under root for the path, else index.html
/// for paths without an extension (client-side routes). Never leaves root.
std::optional<Response> serveStatic(const std::filesystem::path& root, const std::string& path);
std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace vesmoro::http
