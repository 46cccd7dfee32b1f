// The sanitizer build's defaults, built into its test programs and the helper programs they
// start, so that a program run by hand, by CTest or by a test behaves the same. ASAN_OPTIONS and
// UBSAN_OPTIONS in the environment still override them one by one.
//
// Any finding ends the process with a failure, leaks included. A helper program
// (QUARVELIN_SANITIZER_REPORTS defined) also leaves each finding in that folder, named by the
// program and its process id: the test that started it may read neither its standard error nor
// its exit status, and the check at the end of the run fails on any file found there.

#ifdef QUARVELIN_SANITIZER_REPORTS
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>  // program_invocation_short_name
#include <cstddef>
#include <cstdio>

#define QUARVELIN_SANITIZER_LOG ":log_path=" QUARVELIN_SANITIZER_REPORTS "/report"
#else
#define QUARVELIN_SANITIZER_LOG ""
#endif

extern "C" const char* __asan_default_options() {
  // The helper's whole report goes to the folder (log_path).
  return "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:"
         "check_initialization_order=1:strict_init_order=1:log_exe_name=1" QUARVELIN_SANITIZER_LOG;
}

extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

#ifdef QUARVELIN_SANITIZER_REPORTS
extern "C" void __ubsan_get_current_report_data(const char** kind, const char** message,
                                                const char** file, unsigned* line, unsigned* column,
                                                char** address);

// GCC's UndefinedBehaviorSanitizer beside AddressSanitizer writes to standard error whatever
// log_path says; its hook for every finding leaves the finding in the folder.
extern "C" void __ubsan_on_report() {
  const char* kind = "";
  const char* message = "";
  const char* file = "";
  unsigned line = 0, column = 0;
  char* address = nullptr;
  __ubsan_get_current_report_data(&kind, &message, &file, &line, &column, &address);
  char path[4096];
  std::snprintf(path, sizeof path, "%s/ubsan.%s.%ld", QUARVELIN_SANITIZER_REPORTS,
                program_invocation_short_name, static_cast<long>(getpid()));
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[8192];
  const int n = std::snprintf(text, sizeof text, "%s:%u:%u: runtime error: %s (%s)\n", file, line,
                              column, message, kind);
  if (n > 0) {
    const auto size = std::min(static_cast<std::size_t>(n), sizeof text - 1);
    if (write(fd, text, size) < 0) {
      // Nothing more to do: the finding is on standard error as well.
    }
  }
  close(fd);
}
#endif
