#pragma once
// One fuzz input: arbitrary bytes fed to the hub's record splitter in
// uneven chunks, every record parsed as handshake and as message. Nothing
// may crash, hang or read out of bounds; a parsed invocation keeps its
// invariants.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "hub/protocol.h"

namespace vesmoro::hub::fuzz {

inline void runOne(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  RecordSplitter splitter(4096);
  std::size_t pos = 0, chunk = 1;
  while (pos < input.size()) {
    const auto piece = input.substr(pos, chunk);
    pos += piece.size();
    chunk = chunk % 7 + 1;
    if (!splitter.append(piece)) break;
    while (auto record = splitter.next()) {
      (void)parseHandshake(*record);
      auto parsed = parseMessage(*record);
      if (auto* message = std::get_if<HubMessage>(&parsed)) {
        if (auto* inv = std::get_if<Invocation>(message)) {
          if (!inv->arguments.is_array()) throw std::logic_error("arguments must be an array");
          if (inv->streaming && !inv->invocationId) throw std::logic_error("stream invocation without id");
        }
      }
    }
  }
}

}  // namespace vesmoro::hub::fuzz
