/*
 * Downloads one web page by following redirects hop by hop, under a single deadline. fetchPage
 * runs the coroutine run on an I/O context of its own and blocks until it ends or time is up. For
 * each hop, run parses the address, looks up the host, checks what the lookup returned, connects,
 * and hands the plain or TLS stream to exchange. The Hop that comes back either ends the run or
 * supplies the address for the next round. Refusals travel as values through out, while network
 * failures travel as exceptions to the completion handler in fetchPage.
 */
#include "links/fetch.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>

#include "links/open_graph.h"
#include "links/url.h"

namespace vesmoro::links {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

ApiError failed(std::string why) { return ApiError(502, "links.fetch_failed", std::move(why)); }

/// One answer of one hop: a page, a redirect, or a refusal.
struct Hop {
  // exchange sets exactly one of the three. run relies on that: once error and page are ruled out,
  // it reads redirect without a test.
  std::optional<std::string> redirect;
  std::optional<FetchedPage> page;
  std::optional<ApiError> error;
};

std::string mediaType(const std::string& header) {
  // With no ';' the find gives npos and substr keeps the whole header. "Text/HTML; charset=utf-8"
  // ends up as "text/html", the form callers compare with.
  std::string t = header.substr(0, header.find(';'));
  std::string out;
  for (char c : t)
    if (c != ' ' && c != '\t') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

template <class Stream>
net::awaitable<Hop> exchange(Stream& stream, const Url& url, const std::string& urlText, const FetchLimits& limits) {
  http::request<http::empty_body> req{http::verb::get, url.target, 11};
  req.set(http::field::host, url.hostPort());
  req.set(http::field::user_agent, "VesmoroLinkPreview/1.0");
  req.set(http::field::accept, "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1");
  // Nothing here decompresses a body, so the server is asked for plain bytes.
  req.set(http::field::accept_encoding, "identity");
  // Each hop opens its own connection and sends one request, so there is nothing to keep it open
  // for.
  req.set(http::field::connection, "close");
  co_await http::async_write(stream, req, net::use_awaitable);

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(32 * 1024);
  parser.body_limit(boost::none);  // the byte cap below stops reading instead of failing
  co_await http::async_read_header(stream, buffer, parser, net::use_awaitable);
  const auto& head = parser.get();
  const int status = static_cast<int>(head.result_int());
  Hop hop;
  if (status >= 300 && status < 400) {
    auto location = head[http::field::location];
    // The target may be relative, so it is resolved against the address of this hop, not the first
    // one. A 3xx answer without a Location, such as a 304, ends the fetch.
    if (location.empty()) hop.error = failed("A redirect without a target.");
    else if (auto next = resolveUrl(urlText, std::string(location))) hop.redirect = *next;
    else hop.error = failed("A redirect to an address that is not http or https.");
    co_return hop;
  }
  if (status < 200 || status >= 300) {
    hop.error = failed("The page answered with status " + std::to_string(status) + ".");
    co_return hop;
  }
  FetchedPage page{urlText, mediaType(std::string(head[http::field::content_type])), ""};
  try {
    // Reading in pieces lets the loop stop as soon as enough has arrived, so a huge or endless
    // page costs little more than maxBytes.
    while (!parser.is_done() && parser.get().body().size() < limits.maxBytes)
      co_await http::async_read_some(stream, buffer, parser, net::use_awaitable);
  } catch (const boost::system::system_error&) {
    // A connection cut after some of the page still leaves a usable head.
    if (parser.get().body().empty()) throw;
  }
  page.body = parser.release().body();
  // The last read can overshoot the cap, so the surplus is cut here. The cut counts bytes and may
  // split a multi-byte character.
  if (page.body.size() > limits.maxBytes) page.body.resize(limits.maxBytes);
  hop.page = std::move(page);
  co_return hop;
}

net::awaitable<void> run(ssl::context& tls, std::string urlText, FetchLimits limits,
                         std::optional<Result<FetchedPage>>& out) {
  auto executor = co_await net::this_coro::executor;
  // The first request is not a redirect, so a maxRedirects of 5 allows up to six requests.
  for (int hop = 0; hop <= limits.maxRedirects; ++hop) {
    auto url = parseUrl(urlText);
    if (!url) {
      out = ApiError::badRequest("links.url_invalid", "Only http and https addresses can be previewed.");
      co_return;
    }
    tcp::resolver resolver(executor);
    // Each hop does its own lookup, so a public page that redirects to a private host is caught by
    // the check below.
    auto results = co_await resolver.async_resolve(url->host, std::to_string(url->port), net::use_awaitable);
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : results) {
      // We connect only to the addresses checked here, so a second lookup
      // cannot swap in a private one.
      if (!limits.allowPrivate && !isPublicAddress(entry.endpoint().address())) {
        // One private address refuses the host, even when its other addresses are public.
        out = ApiError::badRequest("links.address_refused", "Pages on private or local addresses are not previewed.");
        co_return;
      }
      endpoints.push_back(entry.endpoint());
    }
    if (endpoints.empty()) {
      out = failed("The host has no address.");
      co_return;
    }
    beast::tcp_stream tcpStream(executor);
    co_await tcpStream.async_connect(endpoints, net::use_awaitable);
    Hop answer;
    if (url->scheme == "https") {
      // The TLS stream takes over the connected socket; tcpStream must not be used after this
      // move.
      beast::ssl_stream<beast::tcp_stream> stream(std::move(tcpStream), tls);
      // Servers that share an address pick their certificate by this name, so it has to be set
      // before the handshake. IPv6 literals are left out because SNI carries host names.
      if (!url->hostIsIpv6 && !SSL_set_tlsext_host_name(stream.native_handle(), url->host.c_str())) {
        out = failed("TLS setup failed.");
        co_return;
      }
      // verify_peer alone accepts a valid certificate for some other site; this ties it to the
      // host in the address.
      stream.set_verify_callback(ssl::host_name_verification(url->host));
      co_await stream.async_handshake(ssl::stream_base::client, net::use_awaitable);
      answer = co_await exchange(stream, *url, urlText, limits);
    } else {
      answer = co_await exchange(tcpStream, *url, urlText, limits);
    }
    if (answer.error) {
      out = *answer.error;
      co_return;
    }
    if (answer.page) {
      out = std::move(*answer.page);
      co_return;
    }
    urlText = *answer.redirect;
  }
  out = ApiError(502, "links.too_many_redirects", "The page redirects too often.");
}

}  // namespace

Result<FetchedPage> fetchPage(const std::string& url, const FetchLimits& limits) {
  // Declared before the I/O context: pending work refers to them until the
  // context is gone.
  ssl::context tls(ssl::context::tls_client);
  tls.set_default_verify_paths();
  tls.set_verify_mode(ssl::verify_peer);
  std::optional<Result<FetchedPage>> out;
  std::optional<ApiError> crashed;
  {
    net::io_context ioc;
    // Lookup, connect, TLS and read errors thrown in run arrive here. Keeping them in crashed
    // stops them from escaping through run_for into the caller.
    net::co_spawn(ioc, run(tls, url, limits, out), [&](std::exception_ptr e) {
      if (!e) return;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        crashed = failed(std::string("The page could not be fetched: ") + ex.what());
      }
    });
    // Returns when the coroutine is done or the time is up, whichever is first. Leaving the block
    // then destroys the context along with a coroutine still waiting in it.
    ioc.run_for(limits.timeout);
  }
  // With neither out nor crashed set, the coroutine never finished, which is how a timeout is
  // recognised.
  if (out) return std::move(*out);
  if (crashed) return *crashed;
  return ApiError(504, "links.fetch_timeout", "The page took too long to answer.");
}

}  // namespace vesmoro::links
