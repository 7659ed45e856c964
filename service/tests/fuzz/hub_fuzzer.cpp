// libFuzzer entry over the hub's framing and message parsing.
#include "hub_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesmoro::hub::fuzz::runOne(data, size);
  return 0;
}
