/*
 * Answers questions about the running POSIX system: the executable's path, read from
 * /proc/self/exe; standard folders, taken from environment variables with fixed fallbacks; the
 * processors this thread may run on; environment access; and program lookup. env_var returns
 * nothing for values that are not valid UTF-8, while temp_dir and roaming_app_data_dir read getenv
 * directly and take values as they are. find_program checks the executable's own folder before
 * PATH, so a program beside the executable wins over one on PATH.
 */
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::platform {
namespace {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool is_windows() noexcept {
  return false;
}

Result<std::filesystem::path, IoError> current_exe() {
  std::string buffer(256, '\0');
  // readlink adds no terminating NUL and truncates without reporting it, so a result that fills
  // the whole buffer may be cut short: the buffer doubles (256, 512, 1024, ...) until a read
  // leaves room to spare.
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return err(IoError::last_os_error());
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::filesystem::path> current_exe_dir() {
  auto exe = current_exe();
  if (!exe) return std::nullopt;
  return exe->parent_path();
}

std::filesystem::path temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                        : std::filesystem::path("/tmp");
}

std::optional<std::filesystem::path> roaming_app_data_dir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to ~/.config.
  if (config != nullptr && config[0] == '/') return std::filesystem::path(config);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home) / ".config";
}

std::optional<unsigned> available_processors() {
  // The mask grows until it holds every processor the system knows.
  for (int count = 1024; count <= (1 << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(count);
    const int rc = ::sched_getaffinity(0, size, set);
    const int error = errno;
    const int processors = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0) {
      if (processors <= 0) return std::nullopt;
      return static_cast<unsigned>(processors);
    }
    // EINVAL means the mask was smaller than the kernel's, so the next pass doubles it; any other
    // error gives up. Past 1 << 20 processors, the count is reported as unknown.
    if (error != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> env_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

void set_env_var(std::string_view name, const std::optional<std::string>& value) {
  const std::string key(name);
  if (value) {
    ::setenv(key.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(key.c_str());
  }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const std::filesystem::path file = path_from_utf8(name);
  if (auto dir = current_exe_dir()) {
    if (is_executable_file(*dir / file)) return *dir / file;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry would mean the working folder, which is no place to pick programs from.
    if (!folder.empty()) {
      const auto candidate = std::filesystem::path(std::string(folder)) / file;
      if (is_executable_file(candidate)) return candidate;
    }
    // Text after the last colon is the final entry. For a PATH of "a::b", only a and b are
    // searched.
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace quarvelin::platform
