/*
 * Builds the single window grant and checks page requests against it. The grant table lists each
 * service with its operations in one blank-separated text. window_capability expands it into
 * sorted "service|operation" strings so that grants can binary-search them. check_permission
 * tests, in order, the form of the operation text, the window label, the page's origin and finally
 * the grant, and returns a refusal text for the first test that fails.
 */
#include "quarvelin/desktop/capability.hpp"

#include <algorithm>
#include <utility>

namespace quarvelin::desktop {
namespace {

// The operations granted to the windows "main" and "panel": per service, its operations
// separated by blanks.
constexpr std::pair<std::string_view, std::string_view> kGrant[] = {
    {"app",
     "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
     "framework_version version"},
    {"autostart", "disable enable is_enabled"},
    {"dialog", "message open save"},
    {"event", "emit emit_to listen unlisten"},
    {"global-shortcut", "is_registered register unregister"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove "
     "remove_at set_accelerator set_as_application_menu set_as_help_menu set_as_window_menu "
     "set_as_windows_menu set_checked set_enabled set_icon set_text text"},
    {"opener", "open_url reveal_item_in_its_folder"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"resources", "close"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template_flag "
     "set_menu set_show_menu_on_left_click set_temporary_folder_path set_title set_tooltip "
     "set_visible"},
    {"webview",
     "create_web_view_window get_all_web_views toggle_developer_tools web_view_position "
     "web_view_size"},
    {"window",
     "activity_name available_monitors current_monitor cursor_position get_all_windows hide "
     "inner_position inner_size toggle_maximize is_always_on_top is_closable is_decorated "
     "is_enabled is_focused is_fullscreen is_maximizable is_maximized is_minimizable "
     "is_minimized is_resizable is_visible monitor_from_point outer_position outer_size "
     "primary_monitor scale_factor scene_identifier set_focus show start_dragging theme title"},
};

// Example: refusal("tray|new", "the operation is not granted") gives "plugin:tray|new refused: the
// operation is not granted".
std::string refusal(std::string_view operation, std::string_view reason) {
  return "plugin:" + std::string(operation) + " refused: " + std::string(reason);
}

}  // namespace

bool WindowCapability::grants(std::string_view operation) const {
  // The operations must be sorted by the same ordering; an unsorted list can report granted
  // operations as refused.
  return std::binary_search(operations.begin(), operations.end(), operation, std::less<>());
}

WindowCapability window_capability() {
  WindowCapability capability;
  capability.windows = {"main", "panel"};
  for (const auto& [service, operations] : kGrant) {
    // Each text must use single blanks with none leading or trailing, because a doubled blank
    // would add an operation with an empty name.
    for (std::size_t at = 0; at < operations.size();) {
      // For the last name find returns npos, so end becomes the text's size and at = size + 1 ends
      // the loop. Example: "disable enable is_enabled" gives autostart|disable, autostart|enable
      // and autostart|is_enabled.
      const std::size_t end = std::min(operations.find(' ', at), operations.size());
      capability.operations.push_back(std::string(service) + "|" +
                                      std::string(operations.substr(at, end - at)));
      at = end + 1;
    }
  }
  // This sort is what makes the binary search in grants valid.
  std::sort(capability.operations.begin(), capability.operations.end());
  capability.opener_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  return capability;
}

Result<void, std::string> check_permission(const WindowCapability& capability,
                                           std::string_view window_label, bool own_origin,
                                           std::string_view operation) {
  const std::size_t bar = operation.find('|');
  // Rejects texts with no bar, an empty service ("|show") or an empty operation ("window|"). Only
  // the first bar is checked, so "a|b|c" passes this test and is then looked up whole.
  if (bar == 0 || bar == std::string_view::npos || bar + 1 == operation.size())
    return err(refusal(operation, "not of the form <service>|<operation>"));
  // Labels are compared exactly, so "Main" is refused.
  if (std::find(capability.windows.begin(), capability.windows.end(), window_label) ==
      capability.windows.end())
    return err(refusal(operation, "the window \"" + std::string(window_label) +
                                      "\" is granted no framework operation"));
  // The origin is checked before the grant, so a foreign page gets the origin reason even for an
  // operation that is not granted.
  if (capability.own_origin_only && !own_origin)
    return err(refusal(operation, "the page is not of the application's origin"));
  if (!capability.grants(operation)) return err(refusal(operation, "the operation is not granted"));
  return {};
}

}  // namespace quarvelin::desktop
