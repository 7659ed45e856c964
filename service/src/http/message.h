#pragma once
// The HTTP layer's own request and response types, free of Beast, so routes
// and their tests need nothing but this header.
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace vesmoro::http {

/// Who made an authenticated request.
struct AuthContext {
  std::string userId;
  std::string sessionId;
};

struct Request {
  std::string method;  // upper case: GET, POST, ...
  std::string target;  // as received, with the query
  std::string path;    // percent-decoded, without the query
  std::map<std::string, std::string> query;    // decoded
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;
  std::map<std::string, std::string> params;  // path parameters of the matched route
  std::optional<AuthContext> auth;            // set by the router for authenticated routes

  std::string header(std::string_view name) const;
  std::optional<std::string> queryValue(const std::string& name) const;
  const std::string& param(const std::string& name) const;
  /// The signed-in user's id; only valid on authenticated routes.
  const std::string& userId() const { return auth->userId; }
  /// The body as a JSON object: malformed JSON and non-objects are 400
  /// common.request_invalid. An empty body counts as {}.
  Result<nlohmann::json> jsonObject() const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;

  static Response json(const nlohmann::json& value, int status = 200);
  static Response noContent();
  static Response error(const ApiError& error);
};

/// What a route handler returns.
using HandlerResult = Result<Response>;

/// Lets a handler `return someJson;` or `return Response::noContent();`.
inline HandlerResult ok(const nlohmann::json& value) { return Response::json(value); }

/// Splits "a=1&b=x%20y" into decoded pairs; the first of repeated names wins.
std::map<std::string, std::string> parseQuery(std::string_view query);
/// Percent-decoding; '+' stays '+' (it is only a space in form bodies).
std::optional<std::string> percentDecode(std::string_view text);
std::string percentEncode(std::string_view text);

}  // namespace vesmoro::http
