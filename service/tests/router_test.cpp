/*
 * Exercises the router without a network: routes are registered with small handlers, a request is
 * built in memory, and dispatch returns the finished response. Dispatch finds the route, asks the
 * authenticator unless the route is public, runs the handler, and turns errors and exceptions into
 * a JSON body with a code. The last test covers query string decoding separately.
 */
#include <gtest/gtest.h>

#include "http/router.h"

using namespace vesmoro;
using http::Request;
using http::Response;
using nlohmann::json;

namespace {
const std::string kId = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

Request request(const std::string& method, const std::string& path, const std::string& body = "") {
  Request r;
  r.method = method;
  r.path = path;
  r.body = body;
  return r;
}

json bodyOf(const Response& r) { return json::parse(r.body); }

// Sends the captured path parameters back as JSON, so a test can read from the response what the
// router matched.
http::Handler echoParams() {
  return [](Request& r) -> http::HandlerResult { return Response::json(r.params); };
}
}  // namespace

TEST(Router, MatchesTypedParametersAndPrefersLiteralSegments) {
  http::Router router;
  router.get("/api/servers/{server:uuid}/channels/{channel}", echoParams(), {http::Access::Public});
  // This path also fits the {channel} pattern registered before it, so the test passes only if
  // literal segments win regardless of registration order.
  router.get("/api/servers/{server:uuid}/channels/categories",
             [](Request&) -> http::HandlerResult { return Response::json("categories"); }, {http::Access::Public});
  router.get("/api/items/{n:int}", echoParams(), {http::Access::Public});

  auto r1 = request("GET", "/api/servers/" + kId + "/channels/general");
  auto a1 = router.dispatch(r1);
  EXPECT_EQ(a1.status, 200);
  EXPECT_EQ(bodyOf(a1), (json{{"server", kId}, {"channel", "general"}}));

  auto r2 = request("GET", "/api/servers/" + kId + "/channels/categories");
  EXPECT_EQ(bodyOf(router.dispatch(r2)), "categories");

  struct Case {
    std::string method, path;
    int status;
    std::string code;
  };
  // A value that fails its parameter type counts as no match, so "12a" gives 404. "/api/items/12"
  // does match, but only for GET, so DELETE gives 405.
  const std::vector<Case> cases{
      {"GET", "/api/servers/not-a-uuid/channels/x", 404, "common.not_found"},
      {"GET", "/api/items/12a", 404, "common.not_found"},
      {"GET", "/api/nothing", 404, "common.not_found"},
      {"DELETE", "/api/items/12", 405, "common.method_not_allowed"},
  };
  for (const auto& c : cases) {
    auto r = request(c.method, c.path);
    auto answer = router.dispatch(r);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(bodyOf(answer)["code"], c.code) << c.path;
  }
}

TEST(Router, RefusesDuplicateAndMalformedPatterns) {
  http::Router router;
  router.get("/a/{x:uuid}", echoParams());
  // Parameter names do not tell patterns apart: {x:uuid} and {y:uuid} match the same paths, so the
  // second GET is a duplicate. The method does count, which is why the POST below is accepted.
  EXPECT_THROW(router.get("/a/{y:uuid}", echoParams()), std::invalid_argument);
  EXPECT_NO_THROW(router.post("/a/{y:uuid}", echoParams()));
  EXPECT_THROW(router.get("/b/{x:float}", echoParams()), std::invalid_argument);
  EXPECT_THROW(router.get("/b/{x", echoParams()), std::invalid_argument);
}

TEST(Router, AuthenticatedRoutesNeedTheAuthenticatorsConsent) {
  http::Router router;
  // No options are given, so this route relies on the default access, which requires
  // authentication.
  router.get("/api/me", [](Request& r) -> http::HandlerResult { return Response::json(r.userId()); });
  auto r = request("GET", "/api/me");
  EXPECT_EQ(router.dispatch(r).status, 401);  // no authenticator installed: nobody gets in

  router.setAuthenticator([](const Request& req) -> Result<http::AuthContext> {
    // The first value of the context is the user id that the handler later reads through
    // r.userId().
    if (req.header("authorization") == "Bearer good") return http::AuthContext{"user-1", "s"};
    return ApiError::unauthorized();
  });
  auto denied = router.dispatch(r);
  EXPECT_EQ(denied.status, 401);
  EXPECT_EQ(bodyOf(denied)["code"], "auth.authentication_required");
  r.headers["authorization"] = "Bearer good";
  EXPECT_EQ(bodyOf(router.dispatch(r)), "user-1");
}

TEST(Router, MapsEveryFailureToStatusAndCodeMessageMetadata) {
  http::Router router;
  const http::RouteOptions pub{http::Access::Public};
  router.post("/limited", [](Request&) -> http::HandlerResult {
    return ApiError::rateLimited("messages.slowmode_rate_limited", 12);
  }, pub);
  // Bad input can fail at two points here: jsonObject() returns an error that VES_TRY passes on,
  // while a "name" of the wrong type makes get throw. The router must answer both with 400, unlike
  // the plain runtime_error below, which becomes 500.
  router.post("/typed", [](Request& r) -> http::HandlerResult {
    VES_TRY(auto body, r.jsonObject());
    return Response::json(body["name"].get<std::string>());  // throws on a wrong type
  }, pub);
  router.post("/broken", [](Request&) -> http::HandlerResult { throw std::runtime_error("disk on fire"); }, pub);

  auto limited = request("POST", "/limited");
  auto a = router.dispatch(limited);
  EXPECT_EQ(a.status, 429);
  EXPECT_EQ(bodyOf(a), (json{{"code", "messages.slowmode_rate_limited"},
                             {"message", "Too many requests."},
                             {"metadata", {{"retryAfterSeconds", 12}}}}));

  struct Case {
    std::string body;
    int status;
  };
  // The bodies are a good object, a wrong field type, cut-off JSON, and two valid JSON values that
  // are not objects.
  for (const auto& c : std::vector<Case>{{"{\"name\": \"x\"}", 200},
                                         {"{\"name\": 5}", 400},
                                         {"{\"name\": ", 400},
                                         {"[1, 2]", 400},
                                         {"\"text\"", 400}}) {
    auto r = request("POST", "/typed", c.body);
    auto answer = router.dispatch(r);
    EXPECT_EQ(answer.status, c.status) << c.body;
    if (c.status == 400) EXPECT_EQ(bodyOf(answer)["code"], "common.request_invalid") << c.body;
  }
  auto broken = request("POST", "/broken");
  auto b = router.dispatch(broken);
  EXPECT_EQ(b.status, 500);
  EXPECT_EQ(bodyOf(b)["code"], "common.internal_error");
  EXPECT_EQ(bodyOf(b)["message"].get<std::string>().find("fire"), std::string::npos);  // internals stay inside
}

TEST(Query, DecodesPairsAndSkipsMalformedEscapes) {
  // A bad escape drops its whole pair, an empty piece between two ampersands is skipped, and a key
  // with no value is kept as an empty string. When a key repeats, the first value wins, so a stays
  // "1".
  auto q = http::parseQuery("a=1&b=x%20y&c=a+b&bad=%zz&&empty=&a=2");
  EXPECT_EQ(q["a"], "1");
  EXPECT_EQ(q["b"], "x y");
  EXPECT_EQ(q["c"], "a b");
  // count is used because operator[] would insert the missing key.
  EXPECT_EQ(q.count("bad"), 0u);
  EXPECT_EQ(q["empty"], "");
}
