#pragma once
#include <set>
#include <string>
#include <string_view>

namespace vesmoro::bridge {

/// True for facility operations (`plugin:<facility>|<operation>`); the host's
/// own commands are not subject to the permission set.
bool is_plugin_operation(std::string_view name);

/// The operations the `main` window's page may call, and nothing else.
class PermissionSet {
 public:
  explicit PermissionSet(std::set<std::string, std::less<>> allowed) : allowed_(std::move(allowed)) {}
  bool allows(std::string_view operation) const { return allowed_.contains(operation); }
  std::size_t size() const { return allowed_.size(); }

 private:
  std::set<std::string, std::less<>> allowed_;
};

/// The main window's permission set.
PermissionSet main_window_permissions();

}  // namespace vesmoro::bridge
