#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesmoro::assets {

/// Where the page may load from: the service's web host (https, with its
/// subdomains) plus the API and media origins the build was configured with.
struct PolicyConfig {
  std::string self_origin = "vesmoro-app://app";
  std::string service_web_host;  // host[:port], e.g. "chat.example.com"
  std::string api_origin;        // e.g. "http://127.0.0.1:5080"
  std::string media_origin;      // e.g. "ws://127.0.0.1:7880" (voice signalling)
};

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

/// The content security policy of every served page, directive by directive.
std::vector<Directive> build_policy(const PolicyConfig& config);
std::string policy_text(const std::vector<Directive>& policy);

/// Puts the policy into the page as the first element of its head, before any
/// script or style can run.
std::string inject_policy(std::string_view html, std::string_view policy);

/// What kind of load a request is, as far as the policy cares.
enum class LoadKind { Document, Frame, Script, Style, Image, Font, Media, Connect, Worker, Object, Other };

struct UrlParts {
  std::string scheme;  // lower case, without ':'
  std::string host;    // lower case; empty for data:, blob: ...
  int port = -1;       // -1 when the URL names none
};

/// Whether the policy lets the page make this load; the request interceptor
/// asks this so the host blocks what the policy blocks even without the page.
bool is_load_allowed(const std::vector<Directive>& policy, const PolicyConfig& config, LoadKind kind,
                     const UrlParts& url);

}  // namespace vesmoro::assets
