#pragma once
// The one routing table. Patterns are literal segments and typed parameters:
//   "/api/servers/{server:uuid}/channels/{channel:uuid}"
// Types: {x} any non-empty segment, {x:uuid} a 36-character UUID, {x:int} digits.
// A path that matches no pattern is 404; one that matches with another method 405.
#include <functional>
#include <string>
#include <vector>

#include "http/message.h"

namespace vesmoro::http {

enum class Access { Authenticated, Public };

struct RouteOptions {
  Access access = Access::Authenticated;
};

using Handler = std::function<HandlerResult(Request&)>;
/// Checks the bearer token of a request (header, or access_token on hub paths).
using Authenticator = std::function<Result<AuthContext>(const Request&)>;

class Router {
 public:
  /// Registers a route; throws on a duplicate method and pattern or a bad pattern.
  void add(const std::string& method, const std::string& pattern, Handler handler, RouteOptions options = {});
  void get(const std::string& p, Handler h, RouteOptions o = {}) { add("GET", p, std::move(h), o); }
  void post(const std::string& p, Handler h, RouteOptions o = {}) { add("POST", p, std::move(h), o); }
  void put(const std::string& p, Handler h, RouteOptions o = {}) { add("PUT", p, std::move(h), o); }
  void patch(const std::string& p, Handler h, RouteOptions o = {}) { add("PATCH", p, std::move(h), o); }
  void del(const std::string& p, Handler h, RouteOptions o = {}) { add("DELETE", p, std::move(h), o); }

  void setAuthenticator(Authenticator a) { authenticate_ = std::move(a); }

  /// True when some route's pattern matches the path (any method).
  bool matchesPath(const std::string& path) const;
  /// Runs the matching handler and maps every failure to its answer: errors
  /// as values, JSON type errors thrown by handlers as 400, anything else 500.
  Response dispatch(Request& request) const;

 private:
  enum class SegmentKind { Literal, Any, Uuid, Int };
  struct Segment {
    SegmentKind kind;
    std::string text;  // literal text or parameter name
  };
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<Segment> segments;
    Handler handler;
    RouteOptions options;
  };
  static std::vector<Segment> compile(const std::string& pattern);
  static bool match(const Route& route, const std::vector<std::string>& parts, std::map<std::string, std::string>& params);

  std::vector<Route> routes_;
  Authenticator authenticate_;
};

/// Splits a decoded path into its segments ("/a//b/" -> a, b).
std::vector<std::string> splitPath(const std::string& path);

}  // namespace vesmoro::http
