#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesmoro::testing {

/// A loopback HTTP/1.1 server for updater tests, one request per connection.
class HttpServer {
public:
    enum class Mode {
        WithLength,     // Content-Length announced, body in one write
        WithoutLength,  // no Content-Length, body in several writes, end marked by closing
        Hang,           // accept and never answer
    };
    struct Response {
        int status = 200;
        std::string body;
        Mode mode = Mode::WithLength;
    };

    HttpServer();
    ~HttpServer();

    void set(const std::string& path, Response response);
    std::string url(const std::string& path) const;
    int requestCount(const std::string& path) const;

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Response> routes_;
    std::map<std::string, int> counts_;
    std::vector<int> hanging_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace vesmoro::testing
