#pragma once
// The SignalR JSON hub protocol: records end with the 0x1E separator; the
// first record of a connection is the handshake, then typed messages.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vesmoro::hub {

constexpr char kRecordSeparator = '\x1e';

/// Collects text frames and hands out complete records. Bounded: a peer that
/// sends more than maxBuffered bytes without a separator is broken.
class RecordSplitter {
 public:
  explicit RecordSplitter(std::size_t maxBuffered = 1 << 20) : max_(maxBuffered) {}
  /// Appends data; returns false when the buffer limit is exceeded.
  bool append(std::string_view data);
  /// Next complete record (without its separator), if any.
  std::optional<std::string> next();
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t max_;
};

struct HandshakeRequest {
  std::string protocol;
  int version = 0;
};
/// Parses {"protocol":"json","version":1}; returns an error text on failure.
std::variant<HandshakeRequest, std::string> parseHandshake(std::string_view record);

enum class MessageType { Invocation = 1, StreamItem = 2, Completion = 3, StreamInvocation = 4, CancelInvocation = 5,
                         Ping = 6, Close = 7 };

struct Invocation {
  std::optional<std::string> invocationId;  // none: the caller wants no completion
  std::string target;
  nlohmann::json arguments = nlohmann::json::array();
  bool streaming = false;  // type 4, which this hub refuses
};
struct Ping {};
struct CloseMessage {
  std::optional<std::string> error;
};
struct Ignored {};  // completions and stream items from clients, cancels, unknown types

using HubMessage = std::variant<Invocation, Ping, CloseMessage, Ignored>;

/// Parses one record; returns an error text for anything that breaks the protocol.
std::variant<HubMessage, std::string> parseMessage(std::string_view record);

std::string handshakeResponse(const std::optional<std::string>& error = std::nullopt);
std::string invocationFrame(const std::string& target, const nlohmann::json& arguments);
std::string completionFrame(const std::string& invocationId, const nlohmann::json* result);
std::string completionErrorFrame(const std::string& invocationId, const std::string& error);
std::string pingFrame();
std::string closeFrame(const std::optional<std::string>& error, bool allowReconnect);

}  // namespace vesmoro::hub
