/*
 * Gives hub clients a short-lived token at negotiation and checks it when they open the WebSocket.
 * create and consume share one map under a mutex, as both are reached from handler threads. The
 * upgrade handler authenticates the request, uses up the token if an id is given, and returns an
 * acceptor that starts the connection.
 */
#include "hub/endpoint.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "hub/connection.h"

namespace vesmoro::hub {

using nlohmann::json;

std::string Negotiations::create(const std::string& userId) {
  const auto token = crypto::randomToken(24);
  const auto now = clock::nowMs();
  std::lock_guard lock(mutex_);
  // Expired entries are cleared out here, on each new negotiation, so the map needs no timer.
  std::erase_if(entries_, [now](const auto& e) { return e.second.expiresAtMs <= now; });
  entries_[token] = {userId, now + 60000};
  return token;
}

bool Negotiations::consume(const std::string& token, const std::string& userId) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(token);
  if (it == entries_.end()) return false;
  const bool ok = it->second.userId == userId && it->second.expiresAtMs > clock::nowMs();
  // Erased whatever the outcome, so a token can be tried once.
  entries_.erase(it);
  return ok;
}

void registerHubRoutes(http::Router& router, app::Services&, Negotiations& negotiations) {
  router.post("/hubs/chat/negotiate", [&negotiations](http::Request& r) -> http::HandlerResult {
    const auto token = negotiations.create(r.userId());
    json answer{{"connectionId", crypto::randomToken(16)},
                {"availableTransports", json::array({{{"transport", "WebSockets"},
                                                      {"transferFormats", json::array({"Text", "Binary"})}}})}};
    // Version 1 clients connect with the connectionToken; version 0 with the id.
    if (r.queryValue("negotiateVersion").value_or("0") != "0") {
      answer["negotiateVersion"] = 1;
      answer["connectionToken"] = token;
    } else {
      answer["negotiateVersion"] = 0;
      answer["connectionId"] = token;
    }
    return http::Response::json(answer);
  });
}

http::UpgradeHandler makeUpgradeHandler(app::Services& s, Negotiations& negotiations) {
  return [&s, &negotiations](const http::Request& r) -> std::variant<http::Response, http::UpgradeAcceptor> {
    // Browser WebSockets can't set an Authorization header, so the query value comes first.
    auto token = r.queryValue("access_token").value_or("");
    const auto bearer = r.header("authorization");
    if (token.empty() && bearer.rfind("Bearer ", 0) == 0) token = bearer.substr(7);
    auto who = s.auth.authenticate(token);
    if (!who) return http::Response::error(who.error());
    // Comes after authentication, so a request that fails it leaves the entry in place. A client
    // that skipped negotiation sends no id and is let through without this check.
    if (auto id = r.queryValue("id"); id && !negotiations.consume(*id, who->userId))
      return http::Response::error(ApiError::notFound("hub.connection_not_found", "No such connection."));
    return http::UpgradeAcceptor(
        [&s, userId = who->userId, sessionId = who->sessionId](boost::beast::tcp_stream&& stream,
                                                                http::BeastRequest&& req) mutable {
          // Moves the captured ids out, so the acceptor is good for one call.
          startConnection(s.hub, std::move(stream), std::move(req), std::move(userId), std::move(sessionId));
        });
  };
}

}  // namespace vesmoro::hub
