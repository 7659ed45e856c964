/*
 * Builds the fixed allow list that the catalogue consults before it runs a facility operation.
 * Each grant adds full operation names to one set, which then moves into the PermissionSet and is
 * not changed afterwards. A grant only permits a call: the operation also needs a row in the
 * catalogue, and a row without a grant stays out of the page's reach.
 */
#include "bridge/permissions.h"

#include <initializer_list>

namespace vesmoro::bridge {
namespace {

void grant(std::set<std::string, std::less<>>& to, std::string_view facility, std::initializer_list<const char*> ops) {
  // Facility "menu" with "set_icon" becomes "plugin:menu|set_icon", which must equal the
  // catalogue's row name character for character. The facility keeps equal operation names apart:
  // "new" is granted separately for image, menu and tray. Inserting a name twice has no effect.
  for (const char* op : ops) to.insert("plugin:" + std::string(facility) + "|" + op);
}

}  // namespace

// "plugin:app|version" is subject to the set, while "credentials_get" has no such prefix and is
// not. A host command whose name began with "plugin:" would therefore need a grant here.
bool is_plugin_operation(std::string_view name) { return name.starts_with("plugin:"); }

PermissionSet main_window_permissions() {
  std::set<std::string, std::less<>> allowed;
  // `runtime_version` is the query for the web-view runtime's own version.
  grant(allowed, "app", {"version", "name", "identifier", "bundle_type", "runtime_version", "register_listener",
                         "remove_listener"});
  grant(allowed, "event", {"listen", "unlisten", "emit", "emit_to"});
  // Read-only window queries and the actions the title bar and notifications
  // need. Hiding, resizing, moving or retitling the window are not granted.
  grant(allowed, "window",
        {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
         "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
         "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
         "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
         "is_always_on_top", "show", "minimize", "unminimize", "set_focus", "start_dragging", "toggle_maximize",
         "internal_toggle_maximize", "close", "request_user_attention"});
  // The devtools toggle is answered with success but does nothing; without the grant the page
  // would get a refusal instead.
  grant(allowed, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  grant(allowed, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  grant(allowed, "menu",
        {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
         "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
         "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
         "text"});
  grant(allowed, "path",
        {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  grant(allowed, "tray",
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
         "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  grant(allowed, "resources", {"close"});
  grant(allowed, "autostart", {"enable", "disable", "is_enabled"});
  grant(allowed, "deep-link", {"get_current"});
  grant(allowed, "notification",
        {"is_permission_granted", "request_permission", "notify", "show", "register_action_types",
         "register_listener", "cancel", "get_pending", "get_active", "remove_active", "check_permissions",
         "permission_state", "batch", "list_channels", "create_channel", "delete_channel"});
  grant(allowed, "global-shortcut", {"register", "unregister", "is_registered"});
  return PermissionSet(std::move(allowed));
}

}  // namespace vesmoro::bridge
