// The framework operations the pages may invoke, and the check the command bridge runs before
// each of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/platform/result.hpp"

namespace quarvelin::desktop {

struct WindowCapability {
  // The window labels the grant is for.
  std::vector<std::string> windows;
  // Granted to pages of the application's own origin only.
  bool own_origin_only = true;
  // "<service>|<operation>", sorted.
  std::vector<std::string> operations;
  // The URLs the opener service may open (patterns, "*" standing for any text).
  std::vector<std::string> opener_url_scope;

  bool grants(std::string_view operation) const;
};

// The one grant, for the windows "main" and "panel".
WindowCapability window_capability();

// Whether a page in the window `window_label` may invoke `operation`, the text that follows
// "plugin:" in its command ("<service>|<operation>"). `own_origin` tells whether the page is of
// the application's own origin. A refusal's text names the operation and the reason.
Result<void, std::string> check_permission(const WindowCapability& capability,
                                           std::string_view window_label, bool own_origin,
                                           std::string_view operation);

}  // namespace quarvelin::desktop
