#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vesmoro::updates {

struct FetchResult {
    enum class Kind { Ok, TimedOut, Failed } kind = Kind::Failed;
    long status = 0;
    std::string body;
};

/// Polled during a transfer, at least once a second even while the server sends nothing;
/// true stops the transfer as a failure. Empty: never.
using Cancelled = std::function<bool()>;

/// GET of a small text document (the manifest) within `limit`; http and https only, redirects followed.
FetchResult fetchText(const std::string& url, std::chrono::milliseconds limit, const Cancelled& cancelled = {});

/// Called for each received chunk with the total size the server announced, if it did.
/// Returning false aborts the transfer.
using ChunkSink = std::function<bool(const char* data, size_t size, std::optional<std::uint64_t> contentLength)>;

/// GET streamed to `sink`, without a time limit. True when the whole body arrived with a 2xx status.
bool downloadStream(const std::string& url, const ChunkSink& sink, const Cancelled& cancelled = {});

}  // namespace vesmoro::updates
