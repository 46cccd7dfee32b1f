#include "quarvelin/platform/windows_command_line.hpp"

namespace quarvelin::platform {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      // Before the closing quote every backslash is doubled, so none escapes it.
      out.append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back('"');
  return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_windows_argument(program);
  for (const std::string& arg : args) {
    line.push_back(' ');
    line += quote_windows_argument(arg);
  }
  return line;
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t p = 0;
  const std::size_t n = line.size();

  // The program name: up to the first blank outside quotes; quotes are dropped and
  // backslashes have no special meaning.
  std::string program;
  bool in_quotes = false;
  for (; p < n && (in_quotes || !is_blank(line[p])); ++p) {
    if (line[p] == '"') {
      in_quotes = !in_quotes;
    } else {
      program.push_back(line[p]);
    }
  }
  args.push_back(std::move(program));

  in_quotes = false;
  for (;;) {
    while (p < n && is_blank(line[p]))
      ++p;
    if (p == n) break;
    std::string arg;
    for (;;) {
      std::size_t backslashes = 0;
      while (p < n && line[p] == '\\') {
        ++backslashes;
        ++p;
      }
      bool literal = true;
      if (p < n && line[p] == '"') {
        // 2n backslashes and a quote: n backslashes, and the quote opens or closes a quoted
        // part (a doubled quote inside one stands for a quote); 2n+1: n and a literal quote.
        if (backslashes % 2 == 0) {
          if (in_quotes && p + 1 < n && line[p + 1] == '"') {
            ++p;
          } else {
            literal = false;
            in_quotes = !in_quotes;
          }
        }
        backslashes /= 2;
      }
      arg.append(backslashes, '\\');
      if (p == n || (!in_quotes && is_blank(line[p]))) break;
      if (literal) arg.push_back(line[p]);
      ++p;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace quarvelin::platform
