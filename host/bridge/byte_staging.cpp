#include "bridge/byte_staging.h"

#include <charconv>

namespace vesmoro::bridge {
namespace {

// A page that gives up halfway leaves its staging behind until the next call
// pushes it out; the bytes of one upload never outlive a few more.
constexpr size_t kMaxOpen = 8;
// Larger than any attachment the service accepts, and what a 32-bit size reaches.
constexpr double kMaxSize = 4294967295.0;

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 with padding, appended to `out`; false on anything else.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    std::uint32_t quad = 0;
    for (size_t j = 0; j < 4; ++j) {
      int v = j >= 4 - static_cast<size_t>(pad) ? 0 : sextet(text[i + j]);
      if (v < 0) return false;
      quad = quad << 6 | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(quad >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(quad >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(quad));
  }
  return true;
}

}  // namespace

std::uint64_t ByteStaging::open(double size) {
  if (!(size >= 0 && size <= kMaxSize) || size != static_cast<double>(static_cast<std::uint64_t>(size))) return 0;
  while (open_.size() >= kMaxOpen) open_.erase(open_.begin());
  std::uint64_t id = next_id_++;
  Entry& entry = open_[id];
  entry.expected = static_cast<std::uint64_t>(size);
  // Reserved whole: growing by doubling would briefly hold the bytes twice.
  entry.bytes.reserve(entry.expected);
  return id;
}

bool ByteStaging::append(std::uint64_t id, std::string_view base64) {
  auto it = open_.find(id);
  if (it == open_.end()) return false;
  Entry& entry = it->second;
  if (base64.size() / 4 * 3 > entry.expected - entry.bytes.size() + 2 || !decode_base64(base64, entry.bytes) ||
      entry.bytes.size() > entry.expected) {
    open_.erase(it);
    return false;
  }
  return true;
}

void ByteStaging::resolve(Json& args) {
  if (!args.is_object()) return;
  const size_t prefix = std::char_traits<char>::length(kBytesPrefix);
  for (auto& [name, value] : args.items()) {
    if (!value.is_string()) continue;
    const auto& text = value.get_ref<const std::string&>();
    if (!text.starts_with(kBytesPrefix)) continue;
    std::uint64_t id = 0;
    auto [end, error] = std::from_chars(text.data() + prefix, text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) continue;
    auto it = open_.find(id);
    if (it == open_.end() || it->second.bytes.size() != it->second.expected) continue;
    value = Json::binary(std::move(it->second.bytes));
    open_.erase(it);
  }
}

}  // namespace vesmoro::bridge
