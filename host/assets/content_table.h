#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vesmoro::assets {

/// One file of the client build as the build embeds it: brotli-compressed.
struct EmbeddedFile {
  std::string_view path;  // absolute, e.g. "/index.html"
  std::string_view mime_type;
  const unsigned char* compressed;
  std::size_t compressed_size;
};

/// The client's build output keyed by absolute path, with the serving rule.
class ContentTable {
 public:
  explicit ContentTable(std::span<const EmbeddedFile> files);

  const EmbeddedFile* find(std::string_view path) const;
  /// The exact entry, else the path with ".html" appended, else /index.html
  /// (the client routes everything else itself). Null only when the table has
  /// no index page at all.
  const EmbeddedFile* resolve(std::string_view request_path) const;
  std::size_t size() const { return by_path_.size(); }

 private:
  std::unordered_map<std::string_view, const EmbeddedFile*> by_path_;
};

/// Decompresses one entry; nullopt when the stored bytes are corrupt.
std::optional<std::string> decompress(const EmbeddedFile& file);

/// The table the build generated from the client's output folder.
std::span<const EmbeddedFile> embedded_client_files();

}  // namespace vesmoro::assets
