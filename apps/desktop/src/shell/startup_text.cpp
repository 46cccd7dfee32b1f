/*
 * Builds the start-up failure dialog's text by matching the lower-cased error against a few
 * markers and appending the error, unchanged, after a fixed lead-in.
 */
#include "shell/startup_text.hpp"

#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {

std::string startup_error_text(std::string_view message) {
  const std::string folded = platform::ascii_lower(message);
  // Because the text is folded first, "WebView2" or "Edge" in any letter case counts, and any one
  // of the three markers is enough to pick the runtime text.
  const bool runtime_missing = folded.find("webview") != std::string::npos ||
                               folded.find("edge") != std::string::npos ||
                               folded.find("0x80040154") != std::string::npos;
  std::string text;
  if (runtime_missing) {
    text =
        "Quarvelin could not start because Microsoft Edge WebView2 is missing.\n"
        "\n"
        "Install the free \"Evergreen Standalone Installer\" from\n"
        "https://developer.microsoft.com/microsoft-edge/webview2/\n"
        "then start Quarvelin again.\n"
        "\n"
        "Technical detail: ";
  } else {
    text = "Quarvelin could not start.\n\nTechnical detail: ";
  }
  text += message;
  return text;
}

}  // namespace quarvelin::desktop
