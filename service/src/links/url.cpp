/*
 * Splits an http or https URL into parts and decides whether an IP address lies in public space.
 * The two halves are independent: parseUrl works on text alone and resolves no names, so a host
 * name that parses has not been judged by isPublicAddress. That check takes an address and sends
 * IPv4, or IPv4 carried inside IPv6, through one table of blocked networks. Nothing here keeps
 * state between calls.
 */
#include "links/url.h"

#include <cctype>

namespace vesmoro::links {
namespace {

using boost::asio::ip::address_v4;
using boost::asio::ip::address_v6;

bool inV4(std::uint32_t a, std::uint32_t net, int bits) {
  std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (a & mask) == (net & mask);
}

constexpr std::uint32_t v4(int a, int b, int c, int d) {
  // Each part is widened to unsigned before the shift, since 192 << 24 would not fit a signed int.
  return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

bool isPublicV4(const address_v4& address) {
  const std::uint32_t a = address.to_uint();
  struct Net {
    std::uint32_t net;
    int bits;
  };
  static const Net kBlocked[] = {
      {v4(0, 0, 0, 0), 8},      {v4(10, 0, 0, 0), 8},     {v4(100, 64, 0, 0), 10},  {v4(127, 0, 0, 0), 8},
      {v4(169, 254, 0, 0), 16}, {v4(172, 16, 0, 0), 12},  {v4(192, 0, 0, 0), 24},   {v4(192, 0, 2, 0), 24},
      {v4(192, 88, 99, 0), 24}, {v4(192, 168, 0, 0), 16}, {v4(198, 18, 0, 0), 15},  {v4(198, 51, 100, 0), 24},
      {v4(203, 0, 113, 0), 24}, {v4(224, 0, 0, 0), 4},    {v4(240, 0, 0, 0), 4},
  };
  // One match is enough to reject, so overlapping entries or a different order would not change
  // the answer.
  for (const auto& n : kBlocked)
    if (inV4(a, n.net, n.bits)) return false;
  return true;
}

// Reads four bytes in network order; offset must be at most 12 to stay within the 16 bytes.
address_v4 embeddedV4(const address_v6::bytes_type& b, std::size_t offset) {
  return address_v4(address_v4::bytes_type{b[offset], b[offset + 1], b[offset + 2], b[offset + 3]});
}

bool isPublicV6(const address_v6& address) {
  const auto b = address.to_bytes();
  if (address.is_v4_mapped()) return isPublicV4(embeddedV4(b, 12));
  if (address.is_loopback() || address.is_unspecified() || address.is_multicast() || address.is_link_local() ||
      address.is_site_local())
    return false;
  // The mask drops the lowest bit, so first bytes 0xFC and 0xFD both match.
  if ((b[0] & 0xFE) == 0xFC) return false;  // fc00::/7 unique local
  bool zeroPrefix = true;                    // ::/96, the old IPv4-compatible form
  for (int i = 0; i < 12; ++i) zeroPrefix = zeroPrefix && b[i] == 0;
  if (zeroPrefix) return false;
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) return isPublicV4(embeddedV4(b, 12));  // NAT64
  if (b[0] == 0x20 && b[1] == 0x02) return isPublicV4(embeddedV4(b, 2));                                  // 6to4
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;  // documentation
  // A /23 fixes seven bits of the third byte, leaving 0x00 and 0x01 inside the block; 2001:200::
  // is already outside.
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] < 0x02) return false;                  // 2001::/23 incl. Teredo
  if (b[0] == 0x01 && b[1] == 0x00 && b[2] == 0 && b[3] == 0 && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0)
    return false;  // 100::/64 discard
  return true;
}

}  // namespace

std::string Url::hostPort() const {
  std::string h = hostIsIpv6 ? "[" + host + "]" : host;
  // The port is left out only when it is the scheme's own: http on 443 still yields "host:443".
  bool defaultPort = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  return defaultPort ? h : h + ":" + std::to_string(port);
}

std::optional<Url> parseUrl(const std::string& text) {
  if (text.size() > 2048) return std::nullopt;
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;  // no blanks, controls or raw non-ASCII
  Url u;
  auto sep = text.find("://");
  if (sep == std::string::npos) return std::nullopt;
  for (char c : text.substr(0, sep)) u.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (u.scheme != "http" && u.scheme != "https") return std::nullopt;
  auto rest = text.substr(sep + 3);
  // The authority ends at the first of these characters, so an '@' later in the path or query does
  // not trip the check below.
  auto end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  std::string target = end == std::string::npos ? "/" : rest.substr(end);
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  std::string portText;
  if (authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    u.host = authority.substr(1, close - 1);
    u.hostIsIpv6 = true;
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(u.host, ec);
    if (ec) return std::nullopt;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      portText = authority.substr(close + 2);
    }
  } else {
    // Splitting at the first colon leaves any further one in portText, where the digit check
    // refuses it: "a:1:2" gives "1:2".
    auto colon = authority.find(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
    for (auto& c : u.host) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return std::nullopt;
    }
    if (u.host.empty()) return std::nullopt;
  }
  u.port = u.scheme == "https" ? 443 : 80;
  // A bare trailing colon, as in "host:", keeps the scheme's default port.
  if (!portText.empty()) {
    // Five digits cap p at 99999, so the sum cannot overflow before the range check.
    if (portText.size() > 5) return std::nullopt;
    unsigned long p = 0;
    for (char c : portText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      p = p * 10 + static_cast<unsigned long>(c - '0');
    }
    if (p == 0 || p > 65535) return std::nullopt;
    u.port = static_cast<std::uint16_t>(p);
  }
  // The fragment is the page's own business; it is never sent.
  auto hash = target.find('#');
  if (hash != std::string::npos) target = target.substr(0, hash);
  // Runs after the fragment is cut, which may leave nothing: "#top" becomes "/", and "?q=1"
  // becomes "/?q=1".
  if (target.empty() || target[0] != '/') target = "/" + target;
  u.target = target;
  return u;
}

bool isPublicAddress(const boost::asio::ip::address& address) {
  return address.is_v4() ? isPublicV4(address.to_v4()) : isPublicV6(address.to_v6());
}

}  // namespace vesmoro::links
