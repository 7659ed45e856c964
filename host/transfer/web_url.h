#pragma once
#include <string>
#include <string_view>

namespace vesmoro::transfer {

enum class UrlVerdict { Accepted, Invalid, NotHttp };

struct CheckedUrl {
  UrlVerdict verdict = UrlVerdict::Invalid;
  std::string scheme;   // lower-cased, when one was found
  std::string cleaned;  // the text after the URL standard's tab/newline/space clean-up
};

/// The first two steps of every transfer command: does the text parse as an
/// absolute URL, and is its scheme exactly http or https? Follows the URL
/// standard's preprocessing, so "java\tscript:" is still a javascript URL.
CheckedUrl check_web_url(std::string_view text);

/// Hosts where a developer runs the service with a self-signed certificate.
bool is_local_dev_host(std::string_view host);

/// A Content-Type value of the form type/subtype with optional parameters.
bool is_valid_mime_type(std::string_view value);

}  // namespace vesmoro::transfer
