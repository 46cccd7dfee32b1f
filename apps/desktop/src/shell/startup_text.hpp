// The texts of the start-up failure dialog.
#pragma once

#include <string>
#include <string_view>

namespace quarvelin::desktop {

inline constexpr const char* kStartupCaption = "Quarvelin";

// The dialog text for a build error: the web-view runtime text when the error, with its ASCII
// letters folded, names "webview", "edge" or "0x80040154"; the generic text otherwise. The
// error appears unchanged after "Technical detail: ".
std::string startup_error_text(std::string_view message);

}  // namespace quarvelin::desktop
