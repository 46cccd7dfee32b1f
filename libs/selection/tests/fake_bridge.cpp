// Behaves like the PowerShell bridge in the ways the tests need. The sixth argument, where
// the bridge puts its script, picks the behaviour: "mode:<name>"; any other text makes it
// print its argument count and then each argument in hexadecimal, one per line.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

void flood(std::FILE* stream, char c) {
  const std::string line = std::string(1023, c) + "\n";
  for (int i = 0; i < 1024; ++i)
    std::fputs(line.c_str(), stream);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 6 ? argv[6] : "";
  if (mode == "mode:paths") {
    std::fputs("C:\\a\\x.zip\r\n\r\n   \r\n  C:\\b\\y.rar \t\r\nC:\\a\\x.zip\r\nC:\\a\\X.zip",
               stdout);
    return 0;
  }
  if (mode == "mode:exit3") {
    std::fputs("C:\\a\\x.zip\n", stdout);
    return 3;
  }
  if (mode == "mode:empty") return 0;
  if (mode == "mode:fail5") {
    std::fputs("C:\\a\\x.zip\n", stdout);
    std::fputs("  New-Object : no Shell.Application\n", stderr);
    return 5;
  }
  if (mode == "mode:flood") {
    // A megabyte on each stream, standard error first: read one after the other, the
    // streams would block each other.
    flood(stderr, 'e');
    flood(stdout, 'o');
    return 7;
  }
  if (mode == "mode:hang") {
    for (;;)
      std::this_thread::sleep_for(std::chrono::hours(1));
  }
  std::printf("%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) {
    for (const char* p = argv[i]; *p != '\0'; ++p) {
      std::printf("%02x", static_cast<unsigned char>(*p));
    }
    std::printf("\n");
  }
  return 0;
}
