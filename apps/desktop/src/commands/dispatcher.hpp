// The native side's answer to the page's twelve commands.
#pragma once

#include "quarvelin/host/command.hpp"
#include "quarvelin/host/host.hpp"

namespace quarvelin::desktop {

// True when the name is one of the twelve commands, compared byte for byte: the request is
// then answered exactly once, before the return (synchronous commands) or later by a task of
// the asynchronous runtime (inspect_archive, get_selection, open_path). False for any other
// name: nothing runs and nothing is answered.
bool dispatch_command(const host::AppHandle& app, host::CommandRequest request);

}  // namespace quarvelin::desktop
