#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::transfer {

/// A URL as the URL standard's basic parser leaves it, for the schemes with an
/// authority (http, https, ws, wss, ftp). Every part is already in its
/// written-back form.
struct ParsedUrl {
  std::string scheme;    // lower-cased, without ":"
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  std::string host;      // a lower-cased ASCII domain, a dotted IPv4 address or "[ipv6]"
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  std::string path;      // "/" followed by segments, dot segments resolved
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  /// The serialised URL, as a browser's `href` gives it.
  std::string href() const;
};

/// What parsing an absolute URL (there is no base) found.
struct UrlParse {
  enum class Kind {
    Failure,      // not a URL: the parser gives up
    Parsed,       // a URL with an authority, parsed whole into `url`
    OtherScheme,  // an absolute URL of a scheme this parser leaves unparsed (file, mailto, javascript, …)
  } kind = Kind::Failure;
  std::string scheme;  // lower-cased, whenever one was read
  ParsedUrl url;
};

/// Parses `input` by the URL standard's rules: leading and trailing C0 controls
/// and spaces are stripped, tabs and newlines anywhere removed, slashes after a
/// special scheme are optional, hosts go through domain-to-ASCII and the IPv4
/// and IPv6 parsers, default ports are dropped and dot segments resolved.
UrlParse parse_url(std::string_view input);

/// The URL standard's host parser for a special scheme's host (no port).
/// nullopt on failure.
std::optional<std::string> parse_special_host(std::string_view input);

}  // namespace vesmoro::transfer
