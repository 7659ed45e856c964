#pragma once
#include <string>
#include <string_view>

namespace vesmoro::transfer {

enum class UrlVerdict { Accepted, Invalid, NotHttp };

struct CheckedUrl {
  UrlVerdict verdict = UrlVerdict::Invalid;
  std::string scheme;  // lower-cased, when one was found
  std::string href;    // when accepted: the URL as the URL standard writes it back
  std::string host;    // when accepted: its host, as in `href` ("[::1]" for IPv6)
};

/// The first two steps of every transfer command: does the text parse as an
/// absolute URL by the URL standard, and is its scheme exactly http or https?
/// Only `href` is used afterwards, never the text as given, so what is
/// fetched or opened is what a browser would have made of the text
/// ("https:example.com" is https://example.com/, "java\tscript:" is javascript).
CheckedUrl check_web_url(std::string_view text);

/// Hosts where a developer runs the service with a self-signed certificate.
bool is_local_dev_host(std::string_view host);

/// A Content-Type value of the form type/subtype with optional parameters.
/// A control character anywhere (CR and LF above all, quoted or not) makes
/// it invalid: the value goes into a header of the request body.
bool is_valid_mime_type(std::string_view value);

}  // namespace vesmoro::transfer
