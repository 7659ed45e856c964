/*
 * Checks the content security policy built from a PolicyConfig in both of its uses: as directive
 * text for pages and as the rule for single requests. build_policy() turns the configured host and
 * origins into directives, policy_text() joins them into one string, and is_load_allowed() judges
 * a URL by the directive that governs its load kind. The tests compare source lists first, then
 * decisions, so a source that is listed but matched wrongly shows up in the second part.
 */
#include <gtest/gtest.h>

#include <map>

#include "assets/content_policy.h"

namespace vesmoro::assets {
namespace {

// Looks directives up by name, so the tests do not depend on their order. A name that is absent
// gives an empty list, which fails the comparisons below; a repeated name would keep its last
// sources.
std::map<std::string, std::vector<std::string>> by_name(const std::vector<Directive>& policy) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& d : policy) out[d.name] = d.sources;
  return out;
}

TEST(ContentPolicy, DirectivesForANamedServiceHost) {
  PolicyConfig config{"vesmoro-app://app", "chat.example.com", "https://chat.example.com"};
  auto p = by_name(build_policy(config));
  using V = std::vector<std::string>;
  EXPECT_EQ(p["default-src"], (V{"'self'", "asset:", "data:", "blob:"}));
  EXPECT_EQ(p["object-src"], (V{"'none'"}));
  EXPECT_EQ(p["frame-ancestors"], (V{"'none'"}));
  EXPECT_EQ(p["base-uri"], (V{"'self'"}));
  EXPECT_EQ(p["form-action"], (V{"'self'"}));
  EXPECT_EQ(p["script-src"], (V{"'self'", "'wasm-unsafe-eval'"}));
  EXPECT_EQ(p["style-src"], (V{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(p["worker-src"], (V{"'self'", "blob:"}));
  EXPECT_EQ(p["img-src"], (V{"'self'", "asset:", "data:", "blob:", "https://chat.example.com", "https://*.chat.example.com"}));
  EXPECT_EQ(p["media-src"], p["img-src"]);
  EXPECT_EQ(p["font-src"], (V{"'self'", "data:", "https://chat.example.com", "https://*.chat.example.com"}));
  // An https source does not cover wss in CSP, so sockets need entries of their own. The order of
  // sources is compared too.
  EXPECT_EQ(p["connect-src"],
            (V{"'self'", "ipc:", "http://ipc.localhost", "https://ipc.localhost", "https://chat.example.com",
               "https://*.chat.example.com", "wss://chat.example.com", "wss://*.chat.example.com"}));
}

TEST(ContentPolicy, LoopbackServiceAddsItsPlainOrigins) {
  PolicyConfig config{"vesmoro-app://app", "127.0.0.1:5080", "http://127.0.0.1:5080"};
  auto p = by_name(build_policy(config));
  auto& connect = p["connect-src"];
  // A plain http origin is added as http and as ws, since an http source does not cover sockets.
  EXPECT_NE(std::find(connect.begin(), connect.end(), "http://127.0.0.1:5080"), connect.end());
  EXPECT_NE(std::find(connect.begin(), connect.end(), "ws://127.0.0.1:5080"), connect.end());
  // An IP address has no subdomains to allow.
  for (const auto& s : connect) EXPECT_EQ(s.find("*.127"), std::string::npos) << s;
  // A space separates sources and a semicolon separates directives, with none after the last.
  EXPECT_EQ(policy_text({{"a", {"x", "y"}}, {"b", {"'none'"}}}), "a x y; b 'none'");
}

TEST(ContentPolicy, InterceptorDecisions) {
  // A named host and a loopback origin in one policy, so the same table can test subdomains and
  // ports.
  PolicyConfig config{"vesmoro-app://app", "chat.example.com", "http://127.0.0.1:5080"};
  auto policy = build_policy(config);
  struct Case {
    LoadKind kind;
    UrlParts url;
    bool allowed;
  };
  // notchat.example.com ends in the allowed host with no dot before it, and
  // chat.example.com.evil.net begins with it, so neither a bare suffix test nor a prefix test
  // would pass. Port 5081 against 5080 shows that the port counts.
  const Case cases[] = {
      {LoadKind::Document, {"vesmoro-app", "app"}, true},
      {LoadKind::Document, {"https", "chat.example.com"}, false},
      {LoadKind::Document, {"vesmoro-app", "other"}, false},
      {LoadKind::Script, {"vesmoro-app", "app"}, true},
      {LoadKind::Script, {"https", "chat.example.com"}, false},
      {LoadKind::Connect, {"https", "chat.example.com"}, true},
      {LoadKind::Connect, {"https", "cdn.chat.example.com"}, true},
      {LoadKind::Connect, {"wss", "chat.example.com"}, true},
      {LoadKind::Connect, {"https", "evil.example.com"}, false},
      {LoadKind::Connect, {"https", "notchat.example.com"}, false},
      {LoadKind::Connect, {"https", "chat.example.com.evil.net"}, false},
      {LoadKind::Connect, {"http", "127.0.0.1", 5080}, true},
      {LoadKind::Connect, {"ws", "127.0.0.1", 5080}, true},
      {LoadKind::Connect, {"http", "127.0.0.1", 5081}, false},
      {LoadKind::Connect, {"http", "ipc.localhost"}, true},
      {LoadKind::Image, {"https", "media.chat.example.com"}, true},
      {LoadKind::Image, {"data", ""}, true},
      {LoadKind::Image, {"https", "tracker.net"}, false},
      {LoadKind::Font, {"https", "fonts.other.com"}, false},
      {LoadKind::Frame, {"https", "chat.example.com"}, false},  // frames fall back to default-src
      {LoadKind::Frame, {"vesmoro-app", "app"}, true},
      {LoadKind::Object, {"vesmoro-app", "app"}, false},
      {LoadKind::Worker, {"blob", ""}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_load_allowed(policy, config, c.kind, c.url), c.allowed)
        << static_cast<int>(c.kind) << " " << c.url.scheme << "://" << c.url.host << ":" << c.url.port;
  }
}

// The voice library signals over the media origin's socket and probes its
// http(s) twin first; the page may reach both and nothing else on that host.
TEST(ContentPolicy, MediaOriginInBothForms) {
  struct Case {
    std::string configured;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:7880", {"ws://127.0.0.1:7880", "http://127.0.0.1:7880"}},
      {"wss://media.example.com", {"wss://media.example.com", "https://media.example.com"}},
      {"https://media.example.com:8443/", {"wss://media.example.com:8443", "https://media.example.com:8443"}},
      {"WS://[::1]:7880/rtc", {"ws://[::1]:7880", "http://[::1]:7880"}},
      {"", {}},
      {"ftp://media.example.com", {}},
  };
  for (const auto& c : cases) {
    PolicyConfig config{"vesmoro-app://app", "chat.example.com", "https://chat.example.com", c.configured};
    PolicyConfig without{"vesmoro-app://app", "chat.example.com", "https://chat.example.com"};
    auto connect = by_name(build_policy(config))["connect-src"];
    auto base = by_name(build_policy(without))["connect-src"];
    // Relies on media sources coming last in connect-src: what follows the length of the list
    // built without the setting is exactly what the setting added.
    std::vector<std::string> added(connect.begin() + static_cast<long>(base.size()), connect.end());
    EXPECT_EQ(added, c.added) << c.configured;
    EXPECT_EQ(by_name(build_policy(config))["img-src"], by_name(build_policy(without))["img-src"]) << c.configured;
  }

  PolicyConfig config{"vesmoro-app://app", "127.0.0.1:5080", "http://127.0.0.1:5080", "ws://127.0.0.1:7880"};
  auto policy = build_policy(config);
  struct Load {
    UrlParts url;
    bool allowed;
  };
  // The configured origin is ws, yet wss and https pass too, because CSP lets a plain scheme also
  // match its secure form on the same port. Hosts are compared as text, so localhost does not
  // count as 127.0.0.1.
  const Load loads[] = {
      {{"ws", "127.0.0.1", 7880}, true},
      {{"wss", "127.0.0.1", 7880}, true},
      {{"http", "127.0.0.1", 7880}, true},
      {{"https", "127.0.0.1", 7880}, true},
      {{"ws", "127.0.0.1", 7881}, false},
      {{"http", "127.0.0.1", 7881}, false},
      {{"ws", "127.0.0.2", 7880}, false},
      {{"ws", "localhost", 7880}, false},
  };
  for (const auto& l : loads) {
    EXPECT_EQ(is_load_allowed(policy, config, LoadKind::Connect, l.url), l.allowed)
        << l.url.scheme << "://" << l.url.host << ":" << l.url.port;
    // The media origin widens connections alone; even an address the page may connect to is
    // refused as a script source.
    EXPECT_FALSE(is_load_allowed(policy, config, LoadKind::Script, l.url));
  }
}

}  // namespace
}  // namespace vesmoro::assets
