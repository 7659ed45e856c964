/*
 * Looks for the hidden start and cuts the toolkit's arguments to one.
 */
#include "app/launch_args.h"

namespace vesmoro::app {

bool wants_hidden_start(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--hidden") return true;
  }
  return false;
}

std::vector<std::string> toolkit_arguments(const std::vector<std::string>& args) {
  // Even an empty list yields a program name for the toolkit.
  if (args.empty()) return {"vesmoro"};
  return {args.front()};
}

}  // namespace vesmoro::app
