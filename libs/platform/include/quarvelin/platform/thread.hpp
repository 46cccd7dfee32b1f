// A thread with a stack of a chosen size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "quarvelin/platform/io_error.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::platform {

// Runs the work on a new thread with a stack of `stack_bytes` and the given name, and waits
// for it to end. Fails when the thread cannot be created; the work then does not run.
Result<void, IoError> run_on_new_thread(std::size_t stack_bytes, const std::string& name,
                                        std::function<void()> work);

}  // namespace quarvelin::platform
