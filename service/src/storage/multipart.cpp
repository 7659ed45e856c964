/*
 * Parses multipart/form-data in two steps: multipartBoundary takes the boundary out of the
 * Content-Type header, and parseMultipart uses it to cut the body into parts. Both read header
 * parameters through the same helper, which understands quoted values. Malformed input gives
 * nullopt for the whole body, never a partial list.
 */
#include "storage/multipart.h"

#include <algorithm>
#include <cctype>

namespace vesmoro::storage {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// Parameters of a header value: `form-data; name="a"; filename="b.txt"`.
std::optional<std::string> parameter(std::string_view value, std::string_view wanted) {
  // The text before the first semicolon is the main value, not a parameter, so the search starts
  // after it.
  std::size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const auto eq = value.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    const auto key = lower(trim(value.substr(i, eq - i)));
    std::string v;
    std::size_t j = eq + 1;
    if (j < value.size() && value[j] == '"') {
      ++j;
      while (j < value.size() && value[j] != '"') {
        // A backslash makes the next character literal, so "a\"b" is read as a"b and the inner
        // quote does not end the value.
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        v.push_back(value[j++]);
      }
      if (j >= value.size()) return std::nullopt;  // unterminated quote
      ++j;
    } else {
      while (j < value.size() && value[j] != ';') v.push_back(value[j++]);
      v = std::string(trim(v));
    }
    // Compared only after the value has been consumed, so a semicolon inside quotes is not taken
    // for the next parameter. The key is lower-cased, so wanted must be given in lower case.
    if (key == wanted) return v;
    i = value.find(';', j);
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
  const auto semi = contentType.find(';');
  if (lower(trim(contentType.substr(0, semi))) != "multipart/form-data") return std::nullopt;
  auto b = parameter(contentType, "boundary");
  if (!b || b->empty() || b->size() > 200) return std::nullopt;
  return b;
}

// The parts hold views into body, so the body must outlive them.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  const std::string between = "\r\n" + delimiter;
  std::vector<FormPart> parts;
  // The body starts with the first delimiter (a preamble before it is allowed).
  std::size_t pos;
  // A delimiter at the very start has no CRLF before it; all later ones are found with it.
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    const auto first = body.find(between);
    if (first == std::string_view::npos) return std::nullopt;
    pos = first + between.size();
  }
  while (true) {
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    // Transport padding after the delimiter, then CRLF.
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const auto headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    FormPart part;
    bool hasDisposition = false;
    auto headers = body.substr(pos, headersEnd - pos);
    while (!headers.empty()) {
      const auto eol = headers.find("\r\n");
      const auto line = headers.substr(0, eol);
      // Drops the line just read with its CRLF; the last header has none, as headersEnd cuts
      // before it, so the rest becomes empty and the loop ends.
      headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const auto name = lower(trim(line.substr(0, colon)));
      const auto value = trim(line.substr(colon + 1));
      if (name == "content-disposition") {
        if (lower(trim(value.substr(0, value.find(';')))) != "form-data") return std::nullopt;
        auto n = parameter(value, "name");
        if (!n) return std::nullopt;
        part.name = *n;
        part.fileName = parameter(value, "filename");
        hasDisposition = true;
      } else if (name == "content-type") {
        part.contentType = std::string(value);
      }
    }
    if (!hasDisposition) return std::nullopt;
    const auto dataStart = headersEnd + 4;
    // The CRLF before a delimiter belongs to the delimiter, not to the data: a file "x\r\n"
    // followed by "\r\n--b" keeps its own line end.
    const auto dataEnd = body.find(between, dataStart);
    if (dataEnd == std::string_view::npos) return std::nullopt;
    part.data = body.substr(dataStart, dataEnd - dataStart);
    parts.push_back(std::move(part));
    pos = dataEnd + between.size();
  }
}

}  // namespace vesmoro::storage
