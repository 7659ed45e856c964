/*
 * Turns a request path into a finished response by chaining the table lookup, decompression and,
 * for HTML, policy injection; a failure of either of the first two yields nullopt.
 */
#include "assets/serving.h"

#include "assets/content_policy.h"

namespace vesmoro::assets {

std::optional<ServedFile> serve(const ContentTable& table, std::string_view request_path, std::string_view policy) {
  const EmbeddedFile* file = table.resolve(request_path.empty() ? "/" : request_path);
  if (!file) return std::nullopt;
  auto body = decompress(*file);
  if (!body) return std::nullopt;
  // path is that of the entry found, so a request that fell back to the index page reports
  // "/index.html".
  ServedFile served{std::string(file->path), std::string(file->mime_type), std::move(*body)};
  if (served.mime_type == "text/html") served.body = inject_policy(served.body, policy);
  return served;
}

}  // namespace vesmoro::assets
