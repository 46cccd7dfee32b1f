/*
 * Shows a real error dialog and checks it from a second thread, which polls for a standard dialog
 * class window with the test's caption, reads its message text and which buttons it has, then
 * posts OK so that the blocking show_error_dialog call returns and the thread can be joined.
 */
#include "quarvelin/platform/error_dialog.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "../test_support.hpp"
#include "quarvelin/platform/text.hpp"

using namespace quarvelin::platform;

namespace {

// The text of the dialog's message (the static control the system gives the id 0xFFFF).
std::string dialog_text(HWND dialog) {
  wchar_t buffer[1024] = {};
  GetDlgItemTextW(dialog, 0xFFFF, buffer, 1024);
  return path_to_utf8(std::wstring(buffer));
}

TEST(ErrorDialog, ShowsTheTextUnderTheCaptionUntilClosed) {
  const std::string caption = "Quarvelin \xC3\xA9 " + std::to_string(GetCurrentProcessId());
  const std::string text =
      "Quarvelin could not start.\n\nTechnical detail: \xE6\x96\x87 \xF0\x9F\x93\xA6";
  std::string seen_text;
  bool had_ok = false, had_cancel = true;
  std::thread closer([&] {
    const std::wstring wide_caption = path_from_utf8(caption).native();
    // Polls every 10 ms for up to about 30 seconds; had_cancel starts true, so a dialog that is
    // never found fails the cancel check as well as the text check.
    for (int i = 0; i < 3000; ++i) {
      if (HWND dialog = FindWindowW(L"#32770", wide_caption.c_str())) {
        seen_text = dialog_text(dialog);
        had_ok = GetDlgItem(dialog, IDOK) != nullptr;
        had_cancel = GetDlgItem(dialog, IDCANCEL) != nullptr;
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const bool shown = show_error_dialog(caption, text);
  closer.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(seen_text, text);
  EXPECT_TRUE(had_ok);
  EXPECT_FALSE(had_cancel);
}

}  // namespace
