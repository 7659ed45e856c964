#pragma once
// Reading a page's preview from its HTML: Open Graph tags first, then the
// Twitter card tags, then the plain <title> and description. Pure text rules,
// tested without a network.
#include <optional>
#include <string>
#include <string_view>

namespace vesmoro::links {

struct PagePreview {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> siteName;
  std::optional<std::string> imageUrl;  // absolute http(s) only
};

/// Reads the preview of a page fetched from `pageUrl` (relative image
/// addresses are resolved against it). Texts come back decoded, with blanks
/// collapsed and cut to a sensible length; markup inside them stays as text.
PagePreview readPreview(std::string_view html, const std::string& pageUrl);

/// Decodes HTML character references (&amp; &#39; &#x3C; ...).
std::string decodeEntities(std::string_view text);

/// Makes text valid UTF-8: bytes that are not are read as Latin-1.
std::string toValidUtf8(std::string_view text);

/// `ref` resolved against `base` (both http(s) URLs); nullopt when it is not
/// an http(s) address after resolving.
std::optional<std::string> resolveUrl(const std::string& base, const std::string& ref);

}  // namespace vesmoro::links
