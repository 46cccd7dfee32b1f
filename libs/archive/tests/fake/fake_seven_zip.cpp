// A stand-in for the 7-Zip console program, for what the real one cannot be made to do (and
// for the Windows build, where the real one is not at hand). Its behaviour is read from the
// "archive" it is given: a text file of lines "KEY VALUE", where KEY is list.out, list.err,
// list.exit, extract.out, extract.err or extract.exit, or report.out, report.err and
// report.exit for a listing without "-ba" (the list keys when there are none), and VALUE is
// C-escaped (a backslash before n, r, t, b, another backslash, or x and two hex digits).
// Outputs of a key are concatenated. extract.write holds lines "PATH\tCONTENT": files the
// extraction writes, a relative PATH into its output folder ("-o"), an absolute one where it
// names. Each run appends its arguments and the bytes it read on
// standard input to ARCHIVE.calls, with the content of an include list ("-i@FILE") and of an
// exclude list ("-xr-@FILE").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Byte for byte on every system: no line-end translation of the outputs on Windows.
void use_binary_output() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'x':
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

void write_all(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

// The files of "PATH\tCONTENT" lines, each written whole with its folders.
void write_files(const std::vector<std::string>& args, const std::string& lines) {
  std::filesystem::path output = ".";
  for (const auto& arg : args) {
    if (arg.rfind("-o", 0) == 0) output = arg.substr(2);
  }
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    // With its separators the system's own: an extended-length "-o" takes no "/".
    std::filesystem::path path = std::filesystem::path(line.substr(0, tab)).make_preferred();
    if (path.is_relative()) path = output / path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << line.substr(tab + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  use_binary_output();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return 7;
  // A listing without "-ba" is the full report, which falls back to the listing's keys.
  const bool bare = std::find(args.begin(), args.end(), "-ba") != args.end();
  const std::string command = args[0] != "l" ? "extract" : bare ? "list" : "report";
  std::string archive;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!args[i].empty() && args[i][0] != '-') {
      archive = args[i];
      break;
    }
  }

  std::string input;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
    input.append(chunk, n);
  {
    std::ofstream calls(archive + ".calls", std::ios::app | std::ios::binary);
    for (const auto& arg : args) {
      calls << "ARG " << escape(arg) << '\n';
      const bool include = arg.rfind("-i@", 0) == 0;
      if (include || arg.rfind("-xr-@", 0) == 0) {
        std::ifstream list(arg.substr(include ? 3 : 5), std::ios::binary);
        std::ostringstream content;
        content << list.rdbuf();
        calls << (include ? "LIST " : "SKIP ") << escape(content.str()) << '\n';
      }
    }
    calls << "STDIN " << escape(input) << "\nEND\n";
  }

  std::ifstream script(archive, std::ios::binary);
  if (!script) {
    write_all(stderr, "ERROR: " + archive + " : cannot open the script\n");
    return 2;
  }
  std::map<std::string, std::string> outputs;
  for (std::string line; std::getline(script, line);) {
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    outputs[key] += blank == std::string::npos ? "" : unescape(line.substr(blank + 1));
  }
  std::string prefix = command;
  const bool has_report = std::any_of(outputs.begin(), outputs.end(), [](const auto& kv) {
    return kv.first.rfind("report.", 0) == 0;
  });
  if (command == "report" && !has_report) prefix = "list";
  if (args[0] == "x") write_files(args, outputs["extract.write"]);
  write_all(stdout, outputs[prefix + ".out"]);
  write_all(stderr, outputs[prefix + ".err"]);
  return std::atoi(outputs[prefix + ".exit"].c_str());
}
