#pragma once
// One hub client over WebSocket: handshake, invocations, pings every 15 s,
// closed after 30 s of silence. Each connection owns its write queue.
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <string>

#include "hub/hub.h"

namespace vesmoro::hub {

struct ConnectionTimings {
  std::chrono::milliseconds pingInterval{15000};
  std::chrono::milliseconds clientTimeout{30000};
  std::chrono::milliseconds handshakeTimeout{15000};
};

/// Starts a hub connection on an upgraded stream for an authenticated user
/// and the session their token belongs to.
void startConnection(Hub& hub, boost::beast::tcp_stream&& stream,
                     boost::beast::http::request<boost::beast::http::string_body>&& upgrade, std::string userId,
                     std::string sessionId, ConnectionTimings timings = {});

}  // namespace vesmoro::hub
