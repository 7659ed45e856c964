/*
 * Answers the preview request: it checks the address and the user's rate limit, fetches the page,
 * and turns the result into JSON. HTML is read for its tags, while an image address becomes its
 * own preview. Each failed step returns its error at once, so the later and costlier ones do not
 * run.
 */
#include <nlohmann/json.hpp>

#include "chat/rate_limit.h"
#include "core/clock.h"
#include "http/json_fields.h"
#include "links/fetch.h"
#include "links/module.h"
#include "links/open_graph.h"
#include "links/url.h"

namespace vesmoro::links {
namespace {

using nlohmann::json;

json orNull(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

http::HandlerResult resolve(app::Services& s, http::Request& r) {
  // Every preview is an outgoing request on the user's behalf: keep bursts small.
  static chat::RateLimiter limiter{30, 60000};
  VES_TRY(auto body, r.jsonObject());
  VES_TRY(auto url, http::requireString(body, "url", "links.url_invalid"));
  // Tested before the limiter, so a mistyped address does not use up a user's allowance.
  if (!parseUrl(url)) return ApiError::badRequest("links.url_invalid", "Only http and https addresses can be previewed.");
  if (auto wait = limiter.hit(r.userId(), clock::nowMs())) return ApiError::rateLimited("common.rate_limited", *wait);
  FetchLimits limits;
  limits.allowPrivate = s.options.allowPrivateFetch;
  VES_TRY(auto page, fetchPage(url, limits));
  PagePreview preview;
  // A page that sends no content type is tried as HTML. Its bytes are made valid UTF-8 first,
  // since the JSON library refuses to serialise anything else.
  if (page.contentType == "text/html" || page.contentType == "application/xhtml+xml" || page.contentType.empty())
    preview = readPreview(toValidUtf8(page.body), page.url);
  else if (page.contentType.rfind("image/", 0) == 0 && page.contentType != "image/svg+xml")
    preview.imageUrl = page.url;
  else
    return ApiError(422, "links.content_unsupported", "This address is not a web page.");
  // A site name alone is not enough for a preview.
  if (!preview.title && !preview.description && !preview.imageUrl)
    return ApiError(422, "links.preview_empty", "The page has nothing to preview.");
  // Returns the address as the user sent it, though relative images were resolved against the one
  // reached after redirects.
  return http::ok({{"url", url},
                   {"title", orNull(preview.title)},
                   {"description", orNull(preview.description)},
                   {"siteName", orNull(preview.siteName)},
                   {"imageUrl", orNull(preview.imageUrl)}});
}

}  // namespace

void registerRoutes(http::Router& router, app::Services& s) {
  // The handler keeps a reference to s, so the services must outlive the router's use of it.
  router.post("/api/link-previews/resolve", [&s](http::Request& r) { return resolve(s, r); });
}

}  // namespace vesmoro::links
