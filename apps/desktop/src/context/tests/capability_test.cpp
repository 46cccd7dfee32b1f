/*
 * Compares window_capability against the grant the design lists in words, and checks how
 * check_permission decides. designed_grant turns each service's comma-separated operations into
 * "service|snake_case" strings, so the two sets can be compared directly. The permission cases
 * cover granted and ungranted operations, window labels, page origin and malformed operation
 * strings. Each refusal must carry a fixed prefix followed by its reason.
 */
#include "quarvelin/desktop/capability.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

namespace quarvelin::desktop {
namespace {

// "set icon with as-template flag" -> "set_icon_with_as_template_flag"
std::string snake_case(std::string words) {
  // Spaces and hyphens become "_" before lower-casing, so "open URL" gives "open_url".
  for (char& c : words) {
    if (c == ' ' || c == '-') c = '_';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return words;
}

// The grant as the design lists it: per service, its operations in words, comma-separated.
std::set<std::string> designed_grant() {
  // The service names keep their hyphens ("global-shortcut"); only the operation words are
  // converted.
  const std::pair<std::string, std::string> table[] = {
      {"app",
       "bundle type, identifier, name, register listener, remove listener, supports multiple "
       "windows, framework version, version"},
      {"autostart", "disable, enable, is enabled"},
      {"dialog", "message, open, save"},
      {"event", "emit, emit to, listen, unlisten"},
      {"global-shortcut", "is registered, register, unregister"},
      {"image", "from bytes, from path, new, rgba, size"},
      {"menu",
       "append, create default, get, insert, is checked, is enabled, items, new, popup, prepend, "
       "remove, remove at, set accelerator, set as application menu, set as help menu, set as "
       "window menu, set as windows menu, set checked, set enabled, set icon, set text, text"},
      {"opener", "open URL, reveal item in its folder"},
      {"path",
       "basename, dirname, extname, is absolute, join, normalize, resolve, resolve directory"},
      {"resources", "close"},
      {"tray",
       "get by id, new, remove by id, set icon, set icon as template, set icon with as-template "
       "flag, set menu, set show menu on left click, set temporary folder path, set title, set "
       "tooltip, set visible"},
      {"webview",
       "create web view window, get all web views, toggle developer tools, web view position, "
       "web view size"},
      {"window",
       "activity name, available monitors, current monitor, cursor position, get all windows, "
       "hide, inner position, inner size, toggle maximize, is always on top, is closable, is "
       "decorated, is enabled, is focused, is fullscreen, is maximizable, is maximized, is "
       "minimizable, is minimized, is resizable, is visible, monitor from point, outer position, "
       "outer size, primary monitor, scale factor, scene identifier, set focus, show, start "
       "dragging, theme, title"},
  };
  std::set<std::string> grant;
  for (const auto& [service, operations] : table) {
    std::istringstream list(operations);
    // `list >> std::ws` skips the space after each comma, so "disable, enable" yields "disable"
    // and "enable".
    for (std::string words; std::getline(list >> std::ws, words, ',');)
      grant.insert(service + "|" + snake_case(words));
  }
  return grant;
}

TEST(WindowCapability, GrantsExactlyTheDesignedOperations) {
  const WindowCapability capability = window_capability();
  const std::set<std::string> granted(capability.operations.begin(), capability.operations.end());
  EXPECT_EQ(granted, designed_grant());
  // Both sides are sets, so the count guards the total that the design expects.
  EXPECT_EQ(granted.size(), 108u);
  // The comparison is against a vector, so the order "main", "panel" matters too.
  EXPECT_EQ(capability.windows, (std::vector<std::string>{"main", "panel"}));
}

TEST(PermissionCheck, AllowsGrantedOperationsToOwnPagesOfMainAndPanelOnly) {
  const WindowCapability capability = window_capability();
  struct Case {
    std::string label;
    bool own_origin;
    std::string operation;
    std::string refusal;  // empty: allowed
  };
  // Matching is exact and case-sensitive for both label and operation, even a trailing space is
  // refused. A page from another origin is refused even for a granted operation. A string missing
  // either side of "|" is malformed.
  const Case cases[] = {
      // The operations the page uses.
      {"panel", true, "event|listen", ""},
      {"panel", true, "event|unlisten", ""},
      {"panel", true, "dialog|open", ""},
      {"panel", true, "window|start_dragging", ""},
      {"panel", true, "autostart|is_enabled", ""},
      {"panel", true, "autostart|enable", ""},
      {"main", true, "autostart|disable", ""},
      {"main", true, "global-shortcut|is_registered", ""},
      {"panel", true, "window|set_size", "the operation is not granted"},
      {"panel", true, "window|close", "the operation is not granted"},
      {"panel", true, "Event|listen", "the operation is not granted"},
      {"panel", true, "event|listen ", "the operation is not granted"},
      {"settings", true, "event|listen", "the window \"settings\" is granted no framework"},
      {"Panel", true, "event|listen", "the window \"Panel\" is granted no framework"},
      {"", true, "event|listen", "the window \"\" is granted no framework"},
      {"panel", false, "event|listen", "the page is not of the application's origin"},
      {"main", false, "autostart|enable", "the page is not of the application's origin"},
      {"panel", true, "listen", "not of the form <service>|<operation>"},
      {"panel", true, "|listen", "not of the form <service>|<operation>"},
      {"panel", true, "event|", "not of the form <service>|<operation>"},
      {"panel", true, "", "not of the form <service>|<operation>"},
  };
  for (const auto& c : cases) {
    const auto result = check_permission(capability, c.label, c.own_origin, c.operation);
    const std::string context = c.label + " / " + c.operation;
    if (c.refusal.empty()) {
      EXPECT_TRUE(result.ok()) << context << ": " << result.error();
      continue;
    }
    ASSERT_FALSE(result.ok()) << context;
    // Every refusal starts with "plugin:<operation> refused: ". The specific reason is checked
    // only as a substring after that.
    EXPECT_TRUE(result.error().starts_with("plugin:" + c.operation + " refused: "))
        << result.error();
    EXPECT_NE(result.error().find(c.refusal), std::string::npos) << result.error();
  }
}

}  // namespace
}  // namespace quarvelin::desktop
