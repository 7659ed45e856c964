#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesmoro::transfer {

struct MultipartForm {
  std::vector<std::pair<std::string, std::string>> fields;  // in sending order
  std::string file_name;
  std::optional<std::string> file_content_type;
};

/// The request body around the file's bytes, which go between `head` and
/// `tail` untouched: a large file is sent from where it lies, never joined.
struct MultipartFrame {
  std::string head;
  std::string tail;
};

/// The Content-Type for the file part: `Content-Type` if present, else
/// `content-type`, else none; no other spelling counts.
std::optional<std::string> file_content_type(const std::vector<std::pair<std::string, std::string>>& fields);

/// The request body: every field as a text part, then the `file` part last.
MultipartFrame encode_multipart(const MultipartForm& form, const std::string& boundary);

}  // namespace vesmoro::transfer
