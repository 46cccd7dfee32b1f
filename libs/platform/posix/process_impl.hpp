// The POSIX side of a child process, shared with the system-independent part of Child.
#pragma once

#include <sys/types.h>

#include "quarvelin/platform/process.hpp"

namespace quarvelin::platform {

struct Child::Impl {
  pid_t pid = -1;
  std::int64_t id = -1;
  // Known once the child has been reaped; after that its id may name another process.
  std::optional<ExitStatus> status;
  std::optional<ReadPipe> out, err;
};

// The exit status once the child has ended (waitpid); with block, waits for it.
Result<std::optional<ExitStatus>, IoError> poll_exit(Child::Impl& impl, bool block);
// SIGKILL; a child that has ended already is no error.
Result<void, IoError> terminate(Child::Impl& impl);

}  // namespace quarvelin::platform
