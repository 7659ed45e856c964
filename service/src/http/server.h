#pragma once
// The Beast HTTP front: accepts connections, reads requests within their body
// limit, answers CORS, hands hub upgrades over and everything else to the
// router (or to the static web root for non-API paths).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "http/message.h"
#include "http/router.h"

namespace vesmoro::http {

using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

/// Takes the stream of an accepted WebSocket upgrade.
using UpgradeAcceptor = std::function<void(boost::beast::tcp_stream&&, BeastRequest&&)>;
/// Decides on a WebSocket upgrade: an answer to send instead (refusal), or
/// the acceptor that takes the connection over.
using UpgradeHandler = std::function<std::variant<Response, UpgradeAcceptor>(const Request&)>;

struct ServerConfig {
  std::set<std::string> allowedOrigins;
  std::optional<std::filesystem::path> webRoot;
  std::size_t jsonBodyLimit = 1 << 20;
  /// Paths with a larger body limit (the object-storage upload).
  std::map<std::string, std::size_t> bodyLimits;
};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, const Router& router, ServerConfig config, UpgradeHandler upgrade);
  /// Binds and listens; returns the bound endpoint (the real port for port 0).
  boost::asio::ip::tcp::endpoint listen(const std::string& host, std::uint16_t port);
  void start();
  void stop();
  /// Stops the handler threads and waits for those still running; call after
  /// the I/O threads have stopped, before what the handlers use goes away.
  void join();

  /// The answer for one request, without the transport (used by tests too).
  Response handle(Request& request) const;
  std::size_t bodyLimitFor(const std::string& path) const;
  /// Adds the CORS headers when the request's Origin is one we serve.
  void applyCors(const Request& request, Response& response) const;

  struct Impl;  // the acceptor and the sessions' shared state

 private:
  std::shared_ptr<Impl> impl_;
};

/// Builds our Request from a Beast request; nullopt when the target is malformed.
std::optional<Request> toRequest(const BeastRequest& req, const std::string& remote);

}  // namespace vesmoro::http
