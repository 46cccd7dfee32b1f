// The Win32 side of a child process, shared with the system-independent part of Child.
#pragma once

#include <windows.h>

#include <mutex>

#include "quarvelin/platform/process.hpp"

namespace quarvelin::platform {

// Whether a process still runs in the job (or that cannot be told).
inline bool job_running(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                 nullptr)) {
    return true;
  }
  return info.ActiveProcesses > 0;
}

struct Child::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (process != nullptr) CloseHandle(process);
    // Closing the job would kill what runs in it: the job of a child dropped while it runs
    // stays open until this process ends, and ends with it.
    if (job != nullptr && !job_running(job)) CloseHandle(job);
  }

  HANDLE process = nullptr;
  // The job object the child and its descendants run in, when started in a group of its own.
  HANDLE job = nullptr;
  std::int64_t id = 0;
  // Held while the status is taken and while the child is ended.
  std::mutex lock;
  std::optional<ExitStatus> status;
  std::optional<ReadPipe> out, err;
};

// Blocks until the child has ended (WaitForSingleObject).
Result<void, IoError> await_exit(Child::Impl& impl);
// The exit status once the child has ended (GetExitCodeProcess), without waiting; called
// with the lock held.
Result<std::optional<ExitStatus>, IoError> collect_exit(Child::Impl& impl);
// TerminateProcess, or TerminateJobObject for a child in a job, with exit code 1; a child
// that has ended already is no error. Called with the lock held, before the status is known.
Result<void, IoError> terminate(Child::Impl& impl);

}  // namespace quarvelin::platform
