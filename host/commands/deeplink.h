#pragma once
#include <string>
#include <vector>

namespace vesmoro::bridge {

/// Called by main() once the application object exists and before any window: makes this
/// process the one running instance, keeping the launch's deep links for get_current. False when
/// another instance is running and took the links; the process should then exit.
bool claim_single_instance(const std::vector<std::string>& args);

/// Gives the instance up, so a program started for an update restart can claim it.
void release_single_instance();

}  // namespace vesmoro::bridge
