/*
 * Turns received text into hub messages and builds the frames sent back. Text goes in through
 * append, next is called until it returns nothing, and each record is then parsed as a handshake
 * or a message, with malformed input reported as an error text. The frame builders share one
 * helper that serialises and adds the separator, so their results can be sent or joined as they
 * are.
 */
#include "hub/protocol.h"

namespace vesmoro::hub {

using nlohmann::json;

bool RecordSplitter::append(std::string_view data) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  // Unread bytes count, including complete records not yet fetched. With the default limit of
  // 1048576 and 1048570 buffered, 6 more bytes fit and 7 are refused, leaving the buffer
  // unchanged.
  if (buffered() + data.size() > max_) return false;
  buffer_.append(data);
  return true;
}

std::optional<std::string> RecordSplitter::next() {
  const auto sep = buffer_.find(kRecordSeparator, start_);
  if (sep == std::string::npos) {
    if (start_ > 0) {
      // Moves the partial record to the front only once no complete one is left. For records a and
      // b followed by a partial c, two calls advance start_ to 2 and 4, and the third erases those
      // 4 bytes.
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return std::nullopt;
  }
  std::string record = buffer_.substr(start_, sep - start_);
  start_ = sep + 1;
  return record;
}

std::variant<HandshakeRequest, std::string> parseHandshake(std::string_view record) {
  // With exceptions off, bad JSON gives a discarded value, which is not an object and fails the
  // next test.
  const auto j = json::parse(record, nullptr, false);
  if (!j.is_object()) return std::string("Handshake is not a JSON object.");
  auto p = j.find("protocol");
  auto v = j.find("version");
  if (p == j.end() || !p->is_string()) return std::string("Handshake lacks a protocol.");
  if (v == j.end() || !v->is_number_integer()) return std::string("Handshake lacks a version.");
  return HandshakeRequest{p->get<std::string>(), v->get<int>()};
}

std::variant<HubMessage, std::string> parseMessage(std::string_view record) {
  const auto j = json::parse(record, nullptr, false);
  if (!j.is_object()) return std::string("Message is not a JSON object.");
  auto t = j.find("type");
  if (t == j.end() || !t->is_number_integer()) return std::string("Message lacks a type.");
  // Read as 64 bits so that a type such as 4294967297 reaches the default case instead of being
  // cut down to 1.
  switch (t->get<long long>()) {
    case 1:
    case 4: {
      Invocation inv;
      inv.streaming = t->get<int>() == 4;
      auto target = j.find("target");
      if (target == j.end() || !target->is_string()) return std::string("Invocation lacks a target.");
      inv.target = target->get<std::string>();
      if (auto id = j.find("invocationId"); id != j.end() && !id->is_null()) {
        if (!id->is_string()) return std::string("Invocation id must be a string.");
        inv.invocationId = id->get<std::string>();
      }
      if (inv.streaming && !inv.invocationId) return std::string("Stream invocation lacks an id.");
      // Absent arguments leave the default empty array, which suits a method registered with 0
      // arguments.
      if (auto args = j.find("arguments"); args != j.end()) {
        if (!args->is_array()) return std::string("Arguments must be an array.");
        inv.arguments = *args;
      }
      return HubMessage{std::move(inv)};
    }
    case 6:
      return HubMessage{Ping{}};
    case 7: {
      CloseMessage c;
      if (auto e = j.find("error"); e != j.end() && e->is_string()) c.error = e->get<std::string>();
      return HubMessage{c};
    }
    default:
      // Completions, stream items and cancels have nothing to act on here, and
      // unknown types are skipped so newer clients keep working.
      return HubMessage{Ignored{}};
  }
}

namespace {
std::string frame(const json& j) {
  // Invalid UTF-8 is replaced rather than throwing. Control characters in strings are escaped, so
  // a 0x1E inside a text cannot end the record early.
  auto text = j.dump(-1, ' ', false, json::error_handler_t::replace);
  text.push_back(kRecordSeparator);
  return text;
}
}  // namespace

std::string handshakeResponse(const std::optional<std::string>& error) {
  // Success is an empty object.
  return frame(error ? json{{"error", *error}} : json::object());
}

std::string invocationFrame(const std::string& target, const json& arguments) {
  return frame({{"type", 1}, {"target", target}, {"arguments", arguments.is_array() ? arguments : json::array()}});
}

std::string completionFrame(const std::string& invocationId, const json* result) {
  json j{{"type", 3}, {"invocationId", invocationId}};
  if (result) j["result"] = *result;
  return frame(j);
}

std::string completionErrorFrame(const std::string& invocationId, const std::string& error) {
  return frame({{"type", 3}, {"invocationId", invocationId}, {"error", error}});
}

std::string pingFrame() { return frame({{"type", 6}}); }

std::string closeFrame(const std::optional<std::string>& error, bool allowReconnect) {
  json j{{"type", 7}, {"allowReconnect", allowReconnect}};
  if (error) j["error"] = *error;
  return frame(j);
}

}  // namespace vesmoro::hub
