#include "transfer/multipart.h"

namespace vesmoro::transfer {
namespace {

// Quotes in names are percent-encoded and line breaks dropped, as browsers do,
// so a hostile file name cannot end the header early.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

std::optional<std::string> file_content_type(const std::vector<std::pair<std::string, std::string>>& fields) {
  for (const auto& [key, value] : fields) {
    if (key == "Content-Type") return value;
  }
  for (const auto& [key, value] : fields) {
    if (key == "content-type") return value;
  }
  return std::nullopt;
}

MultipartFrame encode_multipart(const MultipartForm& form, const std::string& boundary) {
  std::string body;
  for (const auto& [key, value] : form.fields) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(key) + "\r\n\r\n" + value + "\r\n";
  }
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=" + quoted(form.file_name) +
          "\r\n";
  if (form.file_content_type) body += "Content-Type: " + *form.file_content_type + "\r\n";
  body += "\r\n";
  return {std::move(body), "\r\n--" + boundary + "--\r\n"};
}

}  // namespace vesmoro::transfer
