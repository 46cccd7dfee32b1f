/*
 * Windows side of the test helpers: a real visible window brought to the front, process checks and
 * kills through process handles, and narrowing the whole process to one processor. The socket pair
 * and the folder descriptor are left empty, so their ok and get report none.
 * restrict_to_one_processor keeps the old mask in a file-level value that restore_processors puts
 * back.
 */
#include <windows.h>

#include "../test_support.hpp"
#include "quarvelin/platform/text.hpp"

std::optional<std::int64_t> show_foreground_window(const std::string& class_name) {
  using quarvelin::platform::path_from_utf8;
  static std::wstring name;  // a registered class keeps its name
  name = path_from_utf8(class_name).native();
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name.c_str();
  // Registering a class name that is already registered fails, so a second call with the same name
  // gives none.
  if (RegisterClassW(&window_class) == 0) return std::nullopt;
  HWND window = CreateWindowExW(0, name.c_str(), L"test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                100, 100, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return std::nullopt;
  SetForegroundWindow(window);
  MSG message;
  // Handles the queued messages so the window's creation and activation are done before its handle
  // is returned.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&message);
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window));
}

SocketPair::SocketPair() = default;
SocketPair::~SocketPair() = default;

bool process_gone(std::int64_t id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // A process that cannot be opened for any reason counts as gone.
  if (process == nullptr) return true;
  // A zero timeout only checks whether the process object is signalled, which it is once the
  // process has exited.
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

void end_process(std::int64_t id) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return;
  // Ends it with exit code 1.
  TerminateProcess(process, 1);
  CloseHandle(process);
}

FolderHandle::FolderHandle(const std::filesystem::path&) {}
FolderHandle::~FolderHandle() = default;

namespace {
DWORD_PTR saved_processors = 0;
}  // namespace

bool restrict_to_one_processor() {
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &saved_processors, &system)) return false;
  // Adding one to the complement keeps only the lowest set bit: mask 0b1100 gives 0b0100; an empty
  // mask gives 0 and false.
  const DWORD_PTR lowest = saved_processors & (~saved_processors + 1);
  return lowest != 0 && SetProcessAffinityMask(GetCurrentProcess(), lowest) != 0;
}

void restore_processors() {
  SetProcessAffinityMask(GetCurrentProcess(), saved_processors);
}
