/*
 * Serves canned responses over HTTP on a loopback port and counts requests per path. An acceptor
 * thread starts one worker per connection, which reads a request, looks up its route and answers
 * or leaves the client waiting. `mutex_` guards the routes, counts and hanging sockets that these
 * threads share with the test. Shutdown ends the acceptor first, then wakes the hanging
 * connections and joins the workers.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vesmoro::testing {

HttpServer::HttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname reports which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("test http server could not listen");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listenFd_);
    {
        std::lock_guard lock(mutex_);
        for (int fd : hanging_) ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, as a worker may still be waiting for it in serve. No new worker can
    // appear once the acceptor has been joined.
    for (auto& w : workers_) w.join();
    for (int fd : hanging_) ::close(fd);
}

void HttpServer::set(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
}

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int HttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

void HttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice `stopping_` when no client comes.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpServer::serve(int fd) {
    std::string request;
    char buf[4096];
    // The head may arrive in several pieces; the blank line marks its end.
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        request.append(buf, static_cast<size_t>(n));
    }
    auto first = request.find(' ');
    // For "GET /a HTTP/1.1" the blanks are at 3 and 6, so 2 characters from index 4 give "/a".
    auto path = request.substr(first + 1, request.find(' ', first + 1) - first - 1);
    Response response{404, "", Mode::WithLength};
    {
        std::lock_guard lock(mutex_);
        counts_[path]++;
        // Copied, so that sending needs no lock and `set` may replace the route meanwhile.
        if (auto it = routes_.find(path); it != routes_.end()) response = it->second;
        if (response.mode == Mode::Hang) {
            // The socket now belongs to `hanging_`, and the destructor closes it.
            hanging_.push_back(fd);
            return;
        }
    }
    auto sendAll = [fd](const std::string& data) {
        size_t off = 0;
        while (off < data.size()) {
            // With MSG_NOSIGNAL a client that hung up makes send fail instead of raising SIGPIPE,
            // which would end the test process.
            ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    };
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " X\r\nConnection: close\r\n";
    if (response.mode == Mode::WithLength) {
        sendAll(head + "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" + response.body);
    } else {
        // Without a Content-Length the closing of the connection marks the end of the body.
        sendAll(head + "\r\n");
        // Pauses between pieces make the client see them as separate chunks.
        const size_t piece = response.body.size() / 4 + 1;
        // The + 1 keeps the step above zero; 10 bytes go out as 3, 3, 3 and 1.
        for (size_t off = 0; off < response.body.size(); off += piece) {
            sendAll(response.body.substr(off, piece));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace vesmoro::testing
