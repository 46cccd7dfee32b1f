#include <windows.h>

#include "quarvelin/platform/error_dialog.hpp"
#include "wide.hpp"

namespace quarvelin::platform {

bool show_error_dialog(std::string_view caption, std::string_view text) {
  const std::wstring wide_text = to_wide(text);
  const std::wstring wide_caption = to_wide(caption);
  // The dialog has one button, so the answer says only whether it was shown at all (0: it
  // could not be).
  return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_OK | MB_ICONERROR) != 0;
}

}  // namespace quarvelin::platform
