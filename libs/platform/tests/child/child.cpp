/*
 * The test helper program: the first argument picks a mode and the rest are its parameters. Each
 * mode exercises one thing the process code must handle: argument passing, piped input, large
 * interleaved output, exit codes, killing and grandchildren. Arguments that match no mode fall
 * through to the usage text and exit code 64.
 */
#include "child.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "quarvelin/platform/process.hpp"
#include "quarvelin/platform/system.hpp"

namespace {

void put(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// Byte i of the pattern a stream carries: the tests check every byte.
char pattern(char base, std::size_t i) {
  // Example: base 'a' at i = 27 gives 'b', so the bytes repeat every 26 and a lost or reordered
  // chunk shows.
  return static_cast<char>(base + i % 26);
}

int usage() {
  std::fputs(
      "usage: child args ARG... | echo | write OUT ERR | exit CODE | sleep | family [group] | cwd\n"
      "  args   writes each argument followed by a NUL byte to standard output\n"
      "  echo   copies standard input to standard output\n"
      "  write  writes OUT bytes to standard output and ERR bytes to standard error, in\n"
      "         alternating chunks\n"
      "  exit   writes \"bye\" to both streams and exits with CODE\n"
      "  sleep  sleeps until it is killed\n"
      "  family starts a copy of itself that sleeps (with group, in a group of its own),\n"
      "         from a thread that ends at once, writes that copy's process id and a line\n"
      "         feed to standard output, and sleeps until it is killed\n"
      "  cwd    writes its working folder (UTF-8) to standard output\n",
      stderr);
  return 64;
}

}  // namespace

int run_child(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  std::string mode = args[0];
  if (mode == "args") {
    for (std::size_t i = 1; i < args.size(); ++i)
      put(stdout, args[i] + '\0');
    return 0;
  }
  if (mode == "cwd") {
    // u8string gives the folder's UTF-8 bytes whatever the system's narrow encoding is.
    const std::u8string folder = std::filesystem::current_path().u8string();
    put(stdout, std::string(folder.begin(), folder.end()));
    return 0;
  }
  if (mode == "echo") {
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
      std::fwrite(buffer, 1, n, stdout);
    return 0;
  }
  if (mode == "write" && args.size() == 3) {
    // strtoull yields 0 for text that is not a number, so a bad count writes nothing to that
    // stream.
    const std::size_t out_total = std::strtoull(args[1].c_str(), nullptr, 10);
    const std::size_t err_total = std::strtoull(args[2].c_str(), nullptr, 10);
    // Chunks of 64 KiB alternate between the streams, so that a parent that reads one
    // stream to its end before the other stalls both sides.
    constexpr std::size_t kChunk = 65536;
    std::size_t out_done = 0, err_done = 0;
    std::string chunk;
    while (out_done < out_total || err_done < err_total) {
      for (auto [stream, base, done, total] : {std::tuple{stdout, 'a', &out_done, out_total},
                                               std::tuple{stderr, 'A', &err_done, err_total}}) {
        chunk.clear();
        for (std::size_t i = *done; i < total && i < *done + kChunk; ++i)
          chunk += pattern(base, i);
        put(stream, chunk);
        // Flushing after each chunk moves it into the pipe at once instead of leaving it in the
        // stdio buffer, so the parent sees the alternation.
        std::fflush(stream);
        *done += chunk.size();
      }
    }
    return 0;
  }
  if (mode == "exit" && args.size() == 2) {
    put(stdout, "bye");
    put(stderr, "bye");
    std::fflush(nullptr);
    // atoi yields 0 for text that is not a number.
    return std::atoi(args[1].c_str());
  }
  if (mode == "family" && args.size() <= 2) {
    namespace platform = quarvelin::platform;
    auto self = platform::current_exe();
    // Exits with 70 when the program's own path cannot be found, and with 71 below when the copy
    // could not be started.
    if (!self) return 70;
    platform::Command sleeper;
    sleeper.program = *self;
    sleeper.args = {"sleep"};
    sleeper.capture_stdout = false;
    sleeper.capture_stderr = false;
    sleeper.new_process_group = args.size() == 2 && args[1] == "group";
    std::optional<platform::Child> grandchild;
    // The thread that starts the copy has ended before the copy's id is written.
    std::thread([&] {
      if (auto started = platform::spawn(sleeper)) grandchild.emplace(std::move(started).value());
    }).join();
    if (!grandchild) return 71;
    put(stdout, std::to_string(grandchild->id()) + "\n");
    // Falls into sleep mode below, which prints its own line after the id.
    mode = "sleep";
  }
  if (mode == "sleep") {
    put(stdout, "sleeping\n");
    std::fflush(stdout);
    for (;;)
      std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return usage();
}
