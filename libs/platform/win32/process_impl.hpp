// The Win32 side of a child process, shared with the system-independent part of Child.
#pragma once

#include <windows.h>

#include "quarvelin/platform/process.hpp"

namespace quarvelin::platform {

struct Child::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (process != nullptr) CloseHandle(process);
  }

  HANDLE process = nullptr;
  std::int64_t id = 0;
  std::optional<ExitStatus> status;
  std::optional<ReadPipe> out, err;
};

// The exit status once the child has ended (WaitForSingleObject, GetExitCodeProcess); with
// block, waits for it.
Result<std::optional<ExitStatus>, IoError> poll_exit(Child::Impl& impl, bool block);
// TerminateProcess with exit code 1; a child that has ended already is no error.
Result<void, IoError> terminate(Child::Impl& impl);

}  // namespace quarvelin::platform
