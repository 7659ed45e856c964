/*
 * Performs blocking HTTP GETs through libcurl, with one handle per call, either collecting a small
 * body in memory or passing chunks to a sink. Both entry points share commonOptions and differ in
 * write callback, time limit and treatment of HTTP error statuses. The callbacks stop a transfer
 * through their return value, which curl_easy_perform then reports as an error code.
 */
#include "http_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vesmoro::updates {
namespace {

// A manifest is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxManifestBytes = 1 << 20;

// Owns one easy handle for the length of a call. The global set-up runs once, before the first
// handle, even when threads arrive together. handle is null if libcurl cannot create one, so users
// test it.
struct CurlHandle {
    CurlHandle() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        handle = curl_easy_init();
    }
    ~CurlHandle() {
        if (handle) curl_easy_cleanup(handle);
    }
    CURL* handle = nullptr;
};

// A non-zero result aborts the transfer. The function is tested first because calling an empty one
// would throw.
int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const Cancelled*>(user);
    return *cancelled && (*cancelled)() ? 1 : 0;
}

void commonOptions(CURL* curl, const std::string& url, const Cancelled& cancelled) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // The manifest names the download address; never let it reach file:// or other schemes.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vesmoro-updater");
    // A quitting program must not wait for a server that has stopped sending.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    // libcurl keeps this pointer, so cancelled must outlive curl_easy_perform.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancelled);
}

size_t appendText(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    // Accepting less than was delivered makes libcurl fail the transfer, so an oversized body ends
    // as Failed and not as cut-off text marked Ok.
    if (body->size() + size * n > kMaxManifestBytes) return 0;
    body->append(data, size * n);
    return size * n;
}

struct SinkContext {
    CURL* curl;
    const ChunkSink* sink;
};

size_t forwardChunk(char* data, size_t size, size_t n, void* user) {
    auto* ctx = static_cast<SinkContext*>(user);
    // libcurl reports -1 for an unknown length, which leaves total empty.
    curl_off_t length = -1;
    curl_easy_getinfo(ctx->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    return (*ctx->sink)(data, size * n, total) ? size * n : 0;
}

}  // namespace

FetchResult fetchText(const std::string& url, std::chrono::milliseconds limit, const Cancelled& cancelled) {
    CurlHandle h;
    FetchResult result;
    if (!h.handle) return result;
    commonOptions(h.handle, url, cancelled);
    curl_easy_setopt(h.handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(h.handle, CURLOPT_WRITEFUNCTION, appendText);
    curl_easy_setopt(h.handle, CURLOPT_WRITEDATA, &result.body);
    CURLcode code = curl_easy_perform(h.handle);
    if (code == CURLE_OPERATION_TIMEDOUT) {
        result.kind = FetchResult::Kind::TimedOut;
        return result;
    }
    if (code != CURLE_OK) return result;
    // A status such as 404 also ends as Ok here, so the caller has to look at status.
    curl_easy_getinfo(h.handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.kind = FetchResult::Kind::Ok;
    return result;
}

bool downloadStream(const std::string& url, const ChunkSink& sink, const Cancelled& cancelled) {
    CurlHandle h;
    if (!h.handle) return false;
    SinkContext ctx{h.handle, &sink};
    commonOptions(h.handle, url, cancelled);
    // Turns statuses of 400 and above into a failure, so an error page does not reach the sink as
    // the download.
    curl_easy_setopt(h.handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h.handle, CURLOPT_WRITEFUNCTION, forwardChunk);
    curl_easy_setopt(h.handle, CURLOPT_WRITEDATA, &ctx);
    return curl_easy_perform(h.handle) == CURLE_OK;
}

}  // namespace vesmoro::updates
