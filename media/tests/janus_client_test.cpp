// The Janus session client against a small Janus stand-in on loopback: a
// Janus that answers stays connected; one that holds its socket but stops
// answering is noticed, and whoever waits on an answer gets an error.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>

#include "janus/client.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using vesmoro::media::janus::Client;
using json = nlohmann::json;
using namespace std::chrono_literals;

/// Answers create and attach, acknowledges keep-alives while `answering`, and
/// never answers plugin messages (a plugin busy elsewhere).
struct FakeJanus : std::enable_shared_from_this<FakeJanus> {
  // Port 0 lets the system pick a free port, which port() then reports to the client.
  explicit FakeJanus(asio::io_context& io) : acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}), ws(io) {}

  std::uint16_t port() const { return acceptor.local_endpoint().port(); }

  void run() {
    acceptor.async_accept(ws.next_layer(), [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      // Has to be set before the accept, since it adds the subprotocol to the handshake response.
      self->ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
        res.set(beast::http::field::sec_websocket_protocol, "janus-protocol");
      }));
      self->ws.async_accept([self](beast::error_code ec) {
        if (!ec) self->read();
      });
    });
  }

  void read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      auto request = json::parse(beast::buffers_to_string(self->buffer.data()));
      self->buffer.consume(self->buffer.size());
      const auto kind = request.value("janus", "");
      if (kind == "keepalive") ++self->keepAlives;
      // Stays null for plugin messages, and for keep-alives when not answering. Nothing is sent
      // then, but reading goes on, so the socket looks healthy.
      json reply;
      // Session and handle both get the id 7, the one the second test addresses its message to.
      if (kind == "create" || kind == "attach") reply = {{"janus", "success"}, {"data", {{"id", 7}}}};
      else if (kind == "keepalive" && self->answering) reply = {{"janus", "ack"}};
      if (!reply.is_null()) {
        // Echoes the transaction so that the client can match the reply to its request.
        reply["transaction"] = request["transaction"];
        self->ws.text(true);
        // A blocking write keeps replies in order without a queue; the next read starts only after
        // it.
        self->ws.write(asio::buffer(reply.dump()));
      }
      self->read();
    });
  }

  tcp::acceptor acceptor;
  websocket::stream<tcp::socket> ws;
  beast::flat_buffer buffer;
  bool answering = true;
  int keepAlives = 0;
};

struct Harness {
  asio::io_context io;
  std::shared_ptr<FakeJanus> janus = std::make_shared<FakeJanus>(io);
  std::shared_ptr<Client> client;
  bool closed = false;

  Harness() {
    janus->run();
    client = std::make_shared<Client>(io, "127.0.0.1", janus->port(), 100ms);
    client->onClosed = [this] { closed = true; };
    bool started = false;
    client->start([&](bool ok) { started = ok; });
    // Starting takes several round trips, so the loop runs until the callback reports success or
    // two seconds pass.
    runFor(2s, [&] { return started; });
    EXPECT_TRUE(started);
  }
  ~Harness() {
    client->close();
    // Lets handlers left over from the close run while the members they may touch, such as closed,
    // still exist.
    io.run_for(50ms);
  }

  /// Runs the loop until `done` or the time is up.
  template <typename F>
  void runFor(std::chrono::milliseconds limit, F done) {
    // The condition is checked between slices of 10 ms, so a wait ends soon after it holds rather
    // than at the limit.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) io.run_for(10ms);
  }
};

TEST(JanusClient, StaysConnectedWhileJanusAnswersItsKeepAlives) {
  Harness h;
  // The condition is never true, so this runs for the full second.
  h.runFor(1s, [] { return false; });
  // A low floor rather than an exact count, so a slow machine does not fail the test.
  EXPECT_GE(h.janus->keepAlives, 3);
  EXPECT_FALSE(h.closed);
  EXPECT_TRUE(h.client->open());
}

TEST(JanusClient, AHungJanusThatHoldsItsSocketIsLostAndNothingWaitsForever) {
  Harness h;
  // Changed only after the harness has connected, so the session is up before the silence begins.
  h.janus->answering = false;
  std::optional<json> answer;
  h.client->message(7, {{"request", "join"}}, std::nullopt, [&](const json& reply) { answer = reply; });
  h.runFor(3s, [&] { return h.closed; });
  EXPECT_TRUE(h.closed);
  EXPECT_FALSE(h.client->open());
  // An assert, not an expect, because the next line reads the value.
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(Client::errorOf(*answer).empty());
}

}  // namespace
