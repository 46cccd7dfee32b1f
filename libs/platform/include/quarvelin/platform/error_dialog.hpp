// The system's own modal error dialog, for failures before any window of the program exists.
#pragma once

#include <string_view>

namespace quarvelin::platform {

// Shows the text under the caption in a modal dialog with one OK button and the error icon,
// without an owner window, and returns once it is closed: true. False when nothing was shown:
// the system could not show it, or has no such dialog (everywhere but Windows), so that the
// caller shows its own.
bool show_error_dialog(std::string_view caption, std::string_view text);

}  // namespace quarvelin::platform
