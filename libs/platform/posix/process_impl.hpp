// The POSIX side of a child process, shared with the system-independent part of Child.
#pragma once

#include <sys/types.h>

#include <mutex>

#include "quarvelin/platform/process.hpp"

namespace quarvelin::platform {

struct Child::Impl {
  pid_t pid = -1;
  std::int64_t id = -1;
  // The child leads a process group of its own (its id is the child's).
  bool group = false;
  // Held while the child is reaped and while it is signalled, so that no signal goes out
  // once the status is known.
  std::mutex lock;
  // Known once the child has been reaped; after that its id may name another process.
  std::optional<ExitStatus> status;
  std::optional<ReadPipe> out, err;
};

// Blocks until the child has ended, without collecting its status (it stays a zombie, so
// its id is not given to another process). Fails with ECHILD when another thread reaped it.
Result<void, IoError> await_exit(Child::Impl& impl);
// The exit status once the child has ended, reaping it (waitpid, without waiting); called
// with the lock held.
Result<std::optional<ExitStatus>, IoError> collect_exit(Child::Impl& impl);
// SIGKILL to the child, or to its process group; one that has ended already is no error.
// Called with the lock held, before the status is known.
Result<void, IoError> terminate(Child::Impl& impl);

}  // namespace quarvelin::platform
