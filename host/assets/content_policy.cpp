/*
 * Turns the configured hosts into content security policy directives and judges single loads
 * against that same list. build_policy makes the directives; policy_text flattens them into the
 * text inject_policy writes into a page, while is_load_allowed reads the list directly, so page
 * and host decide from one set of sources. Keywords such as 'self' stay as tokens in the list, and
 * source_matches resolves 'self' from the config it is given at match time. Nothing here keeps
 * state between calls.
 */
#include "assets/content_policy.h"

#include <algorithm>
#include <cctype>

namespace vesmoro::assets {
namespace {

// Works byte by byte and keeps the length, so an offset found in the lowered text also fits the
// original; inject_policy depends on that. The lambda takes unsigned char because tolower is
// undefined for negative values other than EOF.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_ip_literal(std::string_view host) {
  if (host.starts_with('[')) return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string host_without_port(std::string_view host_port) {
  // A bracketed host is cut after its ']' since its own colons would pass for a port separator:
  // "[::1]:5080" gives "[::1]".
  if (host_port.starts_with('[')) return std::string(host_port.substr(0, host_port.find(']') + 1));
  return std::string(host_port.substr(0, host_port.find(':')));
}

// The service's own https origins: its web host and, for a named host, every
// subdomain of it. An IP address has no subdomains.
std::vector<std::string> service_sources(const PolicyConfig& config, std::string_view scheme) {
  std::vector<std::string> out;
  if (config.service_web_host.empty()) return out;
  out.push_back(std::string(scheme) + "://" + config.service_web_host);
  std::string host = host_without_port(config.service_web_host);
  if (!is_ip_literal(host)) out.push_back(std::string(scheme) + "://*." + host);
  return out;
}

// The API origin the client was built for, and its WebSocket form for the hub.
std::vector<std::string> api_sources(const PolicyConfig& config, bool with_socket) {
  std::vector<std::string> out;
  const std::string& api = config.api_origin;
  if (api.empty()) return out;
  out.push_back(api);
  if (with_socket) {
    if (api.starts_with("https://")) out.push_back("wss://" + api.substr(8));
    else if (api.starts_with("http://")) out.push_back("ws://" + api.substr(7));
  }
  return out;
}

// The media server's origin in both forms the voice library uses: the socket
// for signalling and the matching http(s) origin it probes before connecting.
// Either form may be configured; a trailing slash or path is not part of it.
std::vector<std::string> media_sources(const PolicyConfig& config) {
  std::string origin = config.media_origin;
  size_t sep = origin.find("://");
  if (sep == std::string::npos) return {};
  size_t path = origin.find('/', sep + 3);
  if (path != std::string::npos) origin.resize(path);
  std::string scheme = lower(origin.substr(0, sep));
  std::string rest = origin.substr(sep + 3);
  if (rest.empty()) return {};
  bool secure = scheme == "wss" || scheme == "https";
  if (!secure && scheme != "ws" && scheme != "http") return {};
  return {std::string(secure ? "wss://" : "ws://") + rest, std::string(secure ? "https://" : "http://") + rest};
}

// Keeps the order and skips repeats, so an API origin equal to the service's own web origin is
// listed once.
void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  for (const auto& s : more) {
    if (std::find(to.begin(), to.end(), s) == to.end()) to.push_back(s);
  }
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  // Schemes without a known port share -1, so an app URL and the app's own origin, both without a
  // port, still compare equal in source_matches.
  return -1;
}

// Needs a source containing "://"; source_matches deals with the quoted keywords and scheme-only
// sources before calling it.
UrlParts parse_source(std::string_view source) {
  UrlParts parts;
  size_t sep = source.find("://");
  parts.scheme = lower(source.substr(0, sep));
  std::string_view rest = source.substr(sep + 3);
  size_t colon = rest.rfind(':');
  // A colon with a ']' after it belongs to an IPv6 address and is no port separator: "[::1]" keeps
  // port -1, while "[::1]:5080" gives 5080.
  if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    parts.port = std::stoi(std::string(rest.substr(colon + 1)));
    rest = rest.substr(0, colon);
  }
  parts.host = lower(rest);
  return parts;
}

// A scheme upgrade is allowed, as in browsers: an http source also matches
// https, a ws source also matches wss.
bool scheme_matches(std::string_view source, std::string_view actual) {
  if (source == actual) return true;
  return (source == "http" && actual == "https") || (source == "ws" && actual == "wss");
}

bool source_matches(std::string_view source, const PolicyConfig& config, const UrlParts& url) {
  if (source == "'self'") return source_matches(config.self_origin, config, url);
  if (source.starts_with('\'')) return false;  // 'none', 'unsafe-inline', 'wasm-unsafe-eval' name no URL
  // A scheme-only source such as "data:" matches on the scheme alone, whatever the host or port.
  if (source.ends_with(':')) return url.scheme == source.substr(0, source.size() - 1);
  UrlParts want = parse_source(source);
  if (!scheme_matches(want.scheme, url.scheme)) return false;
  if (want.host.starts_with("*.")) {
    // Keeping the dot makes the match stop at a label boundary: "*.example.com" accepts
    // "chat.example.com" but neither "example.com" nor "myexample.com".
    std::string_view suffix = std::string_view(want.host).substr(1);  // ".domain"
    if (!(url.host.size() > suffix.size() && url.host.ends_with(suffix))) return false;
  } else if (want.host != url.host) {
    return false;
  }
  int want_port = want.port >= 0 ? want.port : default_port(want.scheme);
  int url_port = url.port >= 0 ? url.port : default_port(url.scheme);
  return want_port == url_port || (want.port < 0 && url_port == default_port(url.scheme));
}

std::string_view directive_for(LoadKind kind) {
  switch (kind) {
    case LoadKind::Script: return "script-src";
    case LoadKind::Style: return "style-src";
    case LoadKind::Image: return "img-src";
    case LoadKind::Font: return "font-src";
    case LoadKind::Media: return "media-src";
    case LoadKind::Connect: return "connect-src";
    case LoadKind::Worker: return "worker-src";
    case LoadKind::Object: return "object-src";
    // Frame and Other have no directive of their own and are judged by default-src.
    default: return "default-src";
  }
}

const Directive* find_directive(const std::vector<Directive>& policy, std::string_view name) {
  for (const auto& d : policy) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

}  // namespace

// The API origin is added as configured for images, media and fonts, but only connect-src also
// gets its socket form, the wss service hosts and the media server. Empty config fields add
// nothing, leaving the fixed sources.
std::vector<Directive> build_policy(const PolicyConfig& config) {
  std::vector<std::string> media = {"'self'", "asset:", "data:", "blob:"};
  append(media, service_sources(config, "https"));
  append(media, api_sources(config, false));

  std::vector<std::string> font = {"'self'", "data:"};
  append(font, service_sources(config, "https"));
  append(font, api_sources(config, false));

  std::vector<std::string> connect = {"'self'", "ipc:", "http://ipc.localhost", "https://ipc.localhost"};
  append(connect, service_sources(config, "https"));
  append(connect, service_sources(config, "wss"));
  append(connect, api_sources(config, true));
  append(connect, media_sources(config));

  return {
      {"default-src", {"'self'", "asset:", "data:", "blob:"}},
      {"base-uri", {"'self'"}},
      {"form-action", {"'self'"}},
      {"object-src", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"img-src", media},
      {"media-src", media},
      {"font-src", font},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"worker-src", {"'self'", "blob:"}},
      {"connect-src", connect},
  };
}

std::string policy_text(const std::vector<Directive>& policy) {
  std::string out;
  for (const auto& d : policy) {
    // The separator goes before each directive except the first, giving "default-src 'self' asset:
    // data: blob:; base-uri 'self'" and so on without a trailing semicolon.
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

std::string inject_policy(std::string_view html, std::string_view policy) {
  std::string escaped;
  // The policy lands inside a double-quoted attribute, so a raw quote would end it early and a raw
  // ampersand could start a character reference.
  for (char c : policy) {
    if (c == '"') escaped += "&quot;";
    else if (c == '&') escaped += "&amp;";
    else escaped += c;
  }
  std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
  std::string lowered = lower(html);
  size_t head = lowered.find("<head");
  // The name must be followed by '>' or white space; otherwise "<header>" would be taken for the
  // head. The bounds check comes first so a page ending in "<head" is not read past its end.
  while (head != std::string::npos && !(head + 5 < lowered.size() && (lowered[head + 5] == '>' || std::isspace(static_cast<unsigned char>(lowered[head + 5]))))) {
    head = lowered.find("<head", head + 5);
  }
  size_t insert_at = 0;
  if (head != std::string::npos) {
    size_t close = lowered.find('>', head);
    if (close != std::string::npos) insert_at = close + 1;
  }
  // Without a head the meta goes first; browsers still apply it before any
  // later script.
  std::string out(html);
  out.insert(insert_at, meta);
  return out;
}

bool is_load_allowed(const std::vector<Directive>& policy, const PolicyConfig& config, LoadKind kind,
                     const UrlParts& url) {
  if (kind == LoadKind::Document) {
    // The page itself: only our own content may become the top document.
    return source_matches("'self'", config, url);
  }
  // A kind whose directive is absent falls back to default-src, and with neither present the load
  // is refused. One matching source is enough; 'none' matches no URL, so object loads are refused
  // under build_policy's list.
  const Directive* directive = find_directive(policy, directive_for(kind));
  if (!directive) directive = find_directive(policy, "default-src");
  if (!directive) return false;
  return std::any_of(directive->sources.begin(), directive->sources.end(),
                     [&](const std::string& s) { return source_matches(s, config, url); });
}

}  // namespace vesmoro::assets
