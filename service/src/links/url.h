#pragma once
// The addresses link previews may fetch: http(s) URLs split into parts, and
// the rule that keeps fetches off private, loopback and other non-public hosts.
#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vesmoro::links {

struct Url {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower-cased; IPv6 literals without brackets
  std::uint16_t port = 0;
  std::string target;  // path and query, at least "/"
  bool hostIsIpv6 = false;

  /// host[:port] as written in a Host header or an origin.
  std::string hostPort() const;
};

/// Parses an absolute http or https URL; nullopt for anything else,
/// including URLs with user names or passwords in them.
std::optional<Url> parseUrl(const std::string& text);

/// Whether an address belongs to the public internet: not loopback,
/// private, link-local, shared, multicast, documentation or reserved space
/// (IPv4-mapped and embedded IPv4 addresses are judged by their IPv4 part).
bool isPublicAddress(const boost::asio::ip::address& address);

}  // namespace vesmoro::links
