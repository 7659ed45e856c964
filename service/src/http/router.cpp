/*
 * Finds the route for a request and runs its handler. add compiles a pattern into typed segments
 * and stores it in routes_; dispatch compares the request's path with those segments, picks one
 * route, authenticates if that route asks for it, and calls the handler. Patterns and paths both
 * go through splitPath, so the same slash rules hold for both. Refusals from authentication or the
 * handler, and standard exceptions thrown there, become error responses.
 */
#include "http/router.h"

#include <iostream>
#include <stdexcept>

#include "core/crypto.h"

namespace vesmoro::http {

// Empty parts are skipped, so "//a/b/" gives a and b, and "/" gives an empty list. Callers can
// rely on a part having at least one character.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    const auto slash = path.find('/', i);
    const auto end = slash == std::string::npos ? path.size() : slash;
    if (end > i) parts.emplace_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

// A literal segment keeps its own text, while a parameter keeps its name: {id:uuid} becomes kind
// Uuid with text id. A bad pattern throws while the route is being added, not when a request
// arrives.
std::vector<Router::Segment> Router::compile(const std::string& pattern) {
  std::vector<Segment> out;
  for (const auto& part : splitPath(pattern)) {
    if (part.front() != '{') {
      out.push_back({SegmentKind::Literal, part});
      continue;
    }
    if (part.back() != '}') throw std::invalid_argument("bad route pattern: " + pattern);
    const auto inner = part.substr(1, part.size() - 2);
    const auto colon = inner.find(':');
    const auto name = inner.substr(0, colon);
    const auto type = colon == std::string::npos ? std::string() : inner.substr(colon + 1);
    SegmentKind kind;
    if (type.empty()) kind = SegmentKind::Any;
    else if (type == "uuid") kind = SegmentKind::Uuid;
    else if (type == "int") kind = SegmentKind::Int;
    else throw std::invalid_argument("unknown parameter type in " + pattern);
    if (name.empty()) throw std::invalid_argument("unnamed parameter in " + pattern);
    out.push_back({kind, name});
  }
  return out;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler, RouteOptions options) {
  auto segments = compile(pattern);
  // Parameter names do not count in this comparison: /a/{x} and /a/{y} accept the same paths, so
  // the second is refused. /a/{x} and /a/{x:uuid} differ in kind and may both exist.
  for (const auto& r : routes_) {
    if (r.method != method || r.segments.size() != segments.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < segments.size() && same; ++i) {
      const auto& a = r.segments[i];
      const auto& b = segments[i];
      same = a.kind == b.kind && (a.kind != SegmentKind::Literal || a.text == b.text);
    }
    if (same) throw std::invalid_argument("duplicate route: " + method + " " + pattern);
  }
  routes_.push_back({method, pattern, std::move(segments), std::move(handler), options});
}

bool Router::match(const Route& route, const std::vector<std::string>& parts,
                   std::map<std::string, std::string>& params) {
  if (route.segments.size() != parts.size()) return false;
  // Values collect in a local map and are handed over at the end, so params is unchanged after a
  // mismatch.
  std::map<std::string, std::string> found;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& s = route.segments[i];
    const auto& p = parts[i];
    switch (s.kind) {
      case SegmentKind::Literal:
        if (s.text != p) return false;
        break;
      case SegmentKind::Uuid:
        if (!crypto::isUuid(p)) return false;
        found[s.text] = p;
        break;
      case SegmentKind::Int:
        // Eighteen digits stay below the 64-bit signed limit of about 9.2e18, so the text converts
        // to that type without overflow. A sign is refused.
        if (p.empty() || p.size() > 18 || p.find_first_not_of("0123456789") != std::string::npos) return false;
        found[s.text] = p;
        break;
      case SegmentKind::Any:
        found[s.text] = p;
        break;
    }
  }
  params = std::move(found);
  return true;
}

// Ignores the method, so true does not promise that dispatch will find a handler.
bool Router::matchesPath(const std::string& path) const {
  const auto parts = splitPath(path);
  std::map<std::string, std::string> params;
  for (const auto& r : routes_)
    if (match(r, parts, params)) return true;
  return false;
}

Response Router::dispatch(Request& request) const {
  const auto parts = splitPath(request.path);
  bool pathMatched = false;
  // Literal segments win over parameters: "/servers/{id}/channels/categories"
  // must not be taken by "/servers/{id}/channels/{channel}". Routes are tried
  // with the most literal segments first.
  const Route* best = nullptr;
  std::map<std::string, std::string> bestParams;
  // Starting at -1 lets a route without literal segments win, since its count is 0.
  int bestLiterals = -1;
  for (const auto& r : routes_) {
    std::map<std::string, std::string> params;
    if (!match(r, parts, params)) continue;
    // Set before the method test, so that a known path with another method gives 405 and an
    // unknown path 404.
    pathMatched = true;
    if (r.method != request.method) continue;
    int literals = 0;
    for (const auto& s : r.segments) literals += s.kind == SegmentKind::Literal;
    // In the example above, 3 literals beat 2. The strict comparison keeps the route added first
    // when counts tie, as with {x} and {x:uuid}.
    if (literals > bestLiterals) {
      best = &r;
      bestLiterals = literals;
      bestParams = std::move(params);
    }
  }
  if (!best) {
    if (pathMatched)
      return Response::error({405, "common.method_not_allowed", "This method is not allowed here."});
    return Response::error(ApiError::notFound());
  }
  request.params = std::move(bestParams);
  // The JSON catch has to stand before the general one: its type derives from std::exception, and
  // a mistyped field would otherwise be answered with 500.
  try {
    if (best->options.access == Access::Authenticated) {
      // With no authenticator set, a protected route answers 401 and its handler does not run.
      if (!authenticate_) return Response::error(ApiError::unauthorized());
      auto who = authenticate_(request);
      if (!who) return Response::error(who.error());
      // Request::userId reads auth, so it must be filled before the handler runs.
      request.auth = std::move(*who);
    }
    auto result = best->handler(request);
    if (!result) return Response::error(result.error());
    return std::move(result).value();
  } catch (const nlohmann::json::exception& e) {
    // A field of the wrong type read by a handler: the client's mistake.
    return Response::error(ApiError::badRequest("common.request_invalid", "A field has the wrong type."));
  } catch (const std::exception& e) {
    // The exception text goes to the log, while the client gets a fixed message.
    std::cerr << "[http] " << request.method << ' ' << request.path << " failed: " << e.what() << std::endl;
    return Response::error({500, "common.internal_error", "The service failed to handle the request."});
  }
}

}  // namespace vesmoro::http
