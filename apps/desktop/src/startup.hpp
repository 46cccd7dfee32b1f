// The program's entry: it builds the application once and hands the main thread to the event
// loop for the rest of the process's life.
#pragma once

#include <string>

namespace quarvelin::desktop {

// The process's main routine; it never returns normally.
[[noreturn]] void program_entry(int& argc, char** argv);

// Registers the services, installs the setup hook and the command handler, builds the
// application context on a thread with an 8 MiB stack and the application from it, and runs
// the event loop. Once the loop has ended, the extractions in progress are stopped (their
// 7-Zip killed, their staging folders removed, for up to a second) before the process ends.
[[noreturn]] void run(int& argc, char** argv);

// Writes "Quarvelin: " and the dialog text to standard error, then shows the start-up
// failure dialog and returns when it has been closed.
void show_startup_error(const std::string& message);

}  // namespace quarvelin::desktop
