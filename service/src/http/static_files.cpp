/*
 * Turns a request path into a file response for a built web client. serveStatic resolves the path
 * below root and falls back to index.html for client-side routes; fileResponse reads the file
 * whole into memory and sets its type and cache lifetime. An empty result means there is nothing
 * to serve, and the caller chooses the answer.
 */
#include "http/static_files.h"

#include <fstream>
#include <map>
#include <sstream>

namespace vesmoro::http {

namespace fs = std::filesystem;

std::string contentTypeFor(const fs::path& file) {
  static const std::map<std::string, std::string> types{
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".webp", "image/webp"},
      {".ico", "image/x-icon"}, {".wasm", "application/wasm"}, {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"}, {".woff", "font/woff"}, {".woff2", "font/woff2"},
      {".ttf", "font/ttf"}, {".txt", "text/plain; charset=utf-8"}, {".map", "application/json"}};
  auto ext = file.extension().string();
  // "Photo.PNG" is looked up as ".png".
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

namespace {
std::optional<Response> fileResponse(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  Response r;
  r.body = ss.str();
  r.contentType = contentTypeFor(file);
  // Hashed build assets never change; the entry page must always be fresh.
  r.headers.emplace_back("Cache-Control", file.filename() == "index.html" ? "no-cache" : "public, max-age=3600");
  return r;
}
}  // namespace

std::optional<Response> serveStatic(const fs::path& root, const std::string& path) {
  std::error_code ec;
  const auto base = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path relative;
  for (const auto& part : fs::path(path).relative_path()) {
    const auto s = part.string();
    if (s == ".." || s == ".") return std::nullopt;
    relative /= part;
  }
  // Symbolic links are resolved first, so a link below root that leads elsewhere yields a rel
  // starting with ".." and counts as outside.
  const auto candidate = fs::weakly_canonical(base / relative, ec);
  const auto rel = candidate.lexically_relative(base);
  const bool inside = !ec && !rel.empty() && *rel.begin() != "..";
  if (inside && fs::is_regular_file(candidate, ec)) return fileResponse(candidate);
  // "/channels/42" gets index.html, while a missing "/app.js" stays empty, so a script tag sees an
  // error and not a page of HTML.
  if (relative.empty() || !relative.has_extension()) return fileResponse(base / "index.html");
  return std::nullopt;
}

}  // namespace vesmoro::http
