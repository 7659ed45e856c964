#pragma once
// multipart/form-data as browsers and our host send it: text fields, then the file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesmoro::storage {

struct FormPart {
  std::string name;
  std::optional<std::string> fileName;
  std::string contentType;
  std::string_view data;  // points into the parsed body
};

/// The boundary parameter of a multipart/form-data Content-Type, if any.
std::optional<std::string> multipartBoundary(std::string_view contentType);
/// Splits a body into its parts; nullopt when it is not well-formed.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace vesmoro::storage
