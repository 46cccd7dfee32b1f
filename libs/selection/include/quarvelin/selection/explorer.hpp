// The File Explorer selection, read by running Windows PowerShell with an embedded script that
// asks the shell's automation object for the selected items of every Explorer window.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/result.hpp"
#include "quarvelin/platform/window.hpp"

namespace quarvelin::selection {

enum class SelectionErrorKind : std::uint8_t { Unsupported, Com, NoSelection, Timeout };

struct SelectionError {
  SelectionErrorKind kind = SelectionErrorKind::Com;
  std::string text;  // Com only

  static SelectionError unsupported() { return {SelectionErrorKind::Unsupported, {}}; }
  static SelectionError com(std::string t) { return {SelectionErrorKind::Com, std::move(t)}; }
  static SelectionError no_selection() { return {SelectionErrorKind::NoSelection, {}}; }
  static SelectionError timeout() { return {SelectionErrorKind::Timeout, {}}; }
  friend bool operator==(const SelectionError&, const SelectionError&) = default;
};

// "unsupported platform: Explorer selection requires Windows", "COM failure: {}",
// "no Explorer window with a usable selection", "Explorer did not answer in time".
std::string selection_error_text(const SelectionError& error);

// The PowerShell script, with kScriptPlaceholder where the preferred window goes.
extern const std::string_view SELECTION_SCRIPT;
inline constexpr std::string_view kScriptPlaceholder = "__PREFERRED_HWND__";

// The script with the placeholder replaced by the preferred window's text.
std::string selection_script(std::string_view preferred);

// The handle of an Explorer window (class "CabinetWClass" or "ExploreWClass") as a signed
// decimal number; "0" for any other window or none.
std::string preferred_window_text(const std::optional<platform::ForegroundWindow>& window);

// What the bridge waits for PowerShell, and how often it looks.
inline constexpr std::chrono::milliseconds kBridgeDeadline{8000};
inline constexpr std::chrono::milliseconds kBridgePollInterval{20};
inline constexpr std::string_view kBridgeProgram = "powershell.exe";

// The six arguments PowerShell is started with: the script is the last one.
std::vector<std::string> bridge_arguments(std::string_view script);

// What a bridge process that exited reported: by exit code 0 (the output's paths), 3 (none)
// or any other (a failure with its standard error).
Result<std::vector<std::filesystem::path>, SelectionError> bridge_result(
    const platform::ExitStatus& status, std::string_view out, std::string_view errors);

// Looks the program up, starts it with bridge_arguments(script), standard input closed and
// both outputs read on threads of their own, and polls it until it exits or the deadline
// passes (then it is terminated: Timeout).
Result<std::vector<std::filesystem::path>, SelectionError> run_bridge(
    std::string_view program, std::string_view script, std::chrono::milliseconds deadline);

// The paths selected in Explorer, those of the foreground Explorer window first and only;
// Unsupported when the platform is not Windows. Blocks for up to about 8 seconds.
Result<std::vector<std::filesystem::path>, SelectionError> explorer_selection();

}  // namespace quarvelin::selection
