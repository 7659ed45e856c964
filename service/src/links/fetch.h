#pragma once
// Fetching a web page for its preview, within limits: one overall deadline,
// a cap on the bytes read, a few redirects, and (unless allowed) only public
// addresses, checked after every DNS lookup, on every redirect.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/result.h"

namespace vesmoro::links {

struct FetchLimits {
  std::size_t maxBytes = 1024 * 1024;
  std::chrono::milliseconds timeout{5000};
  int maxRedirects = 5;
  bool allowPrivate = false;
};

struct FetchedPage {
  std::string url;          // after redirects
  std::string contentType;  // lower-cased media type without parameters
  std::string body;         // at most maxBytes
};

/// GETs an http(s) page. Refusals: links.url_invalid, links.address_refused,
/// links.fetch_failed, links.fetch_timeout, links.too_many_redirects.
Result<FetchedPage> fetchPage(const std::string& url, const FetchLimits& limits);

}  // namespace vesmoro::links
