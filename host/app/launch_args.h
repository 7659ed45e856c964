#pragma once
#include <string>
#include <vector>

namespace vesmoro::app {

/// The only option the host reads: "--hidden", exact and case-sensitive,
/// anywhere among the arguments after the program name.
bool wants_hidden_start(const std::vector<std::string>& args);

/// The argument list the GUI toolkit gets: the program name only. Qt and the
/// web engine would otherwise honour options such as --remote-debugging-port
/// or --webEngineArgs from anyone who can start the program.
std::vector<std::string> toolkit_arguments(const std::vector<std::string>& args);

}  // namespace vesmoro::app
