#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/catalogue.h"

namespace vesmoro::bridge {

/// Byte arrays on their way from the page: a large one travels in base64
/// pieces ahead of its call, so no message is larger than a piece and the
/// bytes are never spelt out as JSON numbers. The call then names the staged
/// bytes as "__BYTES__:<id>" and gets them as a binary JSON value.
class ByteStaging {
 public:
  /// Starts staging `size` bytes; 0 when refused (a size out of range).
  std::uint64_t open(double size);
  /// Adds one base64 piece. False (and the staging is dropped) when the id is
  /// unknown, the text is not base64 or the bytes run past the announced size.
  bool append(std::uint64_t id, std::string_view base64);
  void drop(std::uint64_t id) { open_.erase(id); }

  /// Replaces every top-level argument that names complete staged bytes with
  /// those bytes (moved, not copied); anything else is left as it is.
  void resolve(Json& args);

  size_t open_count() const { return open_.size(); }

 private:
  struct Entry {
    std::uint64_t expected = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::map<std::uint64_t, Entry> open_;
  std::uint64_t next_id_ = 1;
};

inline constexpr const char* kBytesPrefix = "__BYTES__:";

}  // namespace vesmoro::bridge
