#include "../support.hpp"

#include <array>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "quarvelin/platform/process.hpp"

namespace quarvelin::archive::testing {
namespace {

// Reflected CRC-32 as ZIP stores it. The mask 0u - (crc & 1) is all ones when the low bit is set,
// so the polynomial is XORed in without a branch.
std::uint32_t crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// ZIP fields are little-endian: put16 writes the low byte first, and put32 writes its low half and
// then its high half.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::optional<fs::path> real_seven_zip(std::string_view name) {
  if (platform::is_windows()) return std::nullopt;
  return platform::find_program(name);
}

bool decodes_rar(const fs::path& seven_zip) {
  platform::Command command;
  command.program = seven_zip;
  command.args = {"i"};
  auto output = platform::run_and_collect(command);
  // A failure to run, or a nonzero exit, throws, so the calling test fails instead of reading the
  // program as lacking RAR codecs.
  if (!output || !output->status.success()) {
    throw std::runtime_error("7z i failed: " +
                             (output ? output->stderr_bytes : output.error().text()));
  }
  // The "Codecs:" section runs to the next blank line; each row ends with the codec's name.
  std::istringstream report(output->stdout_bytes);
  bool codecs = false;
  for (std::string line; std::getline(report, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "Codecs:") {
      codecs = true;
    } else if (line.empty()) {
      codecs = false;
    } else if (codecs) {
      // A row with no blank gives npos, and npos + 1 wraps to 0, so the whole line is taken as the
      // name.
      const auto name = line.substr(line.find_last_of(' ') + 1);
      if (name.starts_with("Rar")) return true;
    }
  }
  return false;
}

void make_zip(const fs::path& archive, const fs::path& folder,
              const std::vector<std::string>& switches) {
  platform::Command command;
  // value() throws where no real 7z is found.
  command.program = real_seven_zip().value();
  command.args = {"a", "-bd"};
  // A switch starting with -t picks the archive type, so -tzip is added only when no switch does.
  if (std::none_of(switches.begin(), switches.end(), [](auto& s) { return s.starts_with("-t"); })) {
    command.args.push_back("-tzip");
  }
  command.args.insert(command.args.end(), switches.begin(), switches.end());
  command.args.push_back(platform::path_to_utf8(archive));
  command.args.push_back(platform::path_to_utf8(folder / "*"));
  auto output = platform::run_and_collect(command);
  if (!output || !output->status.success()) {
    throw std::runtime_error("7z a failed: " +
                             (output ? output->stderr_bytes : output.error().text()));
  }
}

void write_stored_zip(const fs::path& archive, const std::vector<ZipItem>& items) {
  constexpr std::uint32_t kDosDate = 0x21;  // 1980-01-01
  std::string body;
  std::string directory;
  for (const auto& item : items) {
    const bool folder = item.name.ends_with('/');
    // Unix mode of a link, folder or regular file, later placed in the top 16 bits of the external
    // attributes; folders also get DOS bit 0x10.
    const std::uint32_t mode = item.link ? 0120777 : folder ? 040755 : 0100644;
    const std::uint32_t crc = crc32(item.data);
    const auto size = static_cast<std::uint32_t>(item.data.size());
    // The body holds only local headers and data, so its length so far is this entry's
    // local-header offset.
    const auto offset = static_cast<std::uint32_t>(body.size());
    // Fields shared by the local header and the central entry, in the same order. Both sizes are
    // the data size because entries are stored.
    auto common = [&](std::string& out) {
      put16(out, 10);  // version needed
      put16(out, 0);   // flags
      put16(out, 0);   // stored
      put16(out, 0);   // time
      put16(out, kDosDate);
      put32(out, crc);
      put32(out, size);
      put32(out, size);
      put16(out, static_cast<std::uint32_t>(item.name.size()));
      put16(out, 0);  // extra
    };
    put32(body, 0x04034b50);
    common(body);
    body += item.name;
    body += item.data;

    put32(directory, 0x02014b50);
    put16(directory, (3u << 8) | 20u);  // made by Unix, so the mode counts
    common(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, (mode << 16) | (folder ? 0x10u : 0u));
    put32(directory, offset);
    directory += item.name;
  }
  // End record: disk numbers 0, the entry count twice, the directory size, and its offset, which
  // equals the body size because the directory follows the body.
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<std::uint32_t>(items.size()));
  put16(end, static_cast<std::uint32_t>(items.size()));
  put32(end, static_cast<std::uint32_t>(directory.size()));
  put32(end, static_cast<std::uint32_t>(body.size()));
  put16(end, 0);
  write_file(archive, body + directory + end);
}

fs::path fake_seven_zip() {
  return platform::current_exe_dir().value() / (platform::is_windows() ? "fake_7z.exe" : "fake_7z");
}

std::vector<FakeCall> fake_calls(const fs::path& script) {
  std::vector<FakeCall> calls;
  // A call is kept only when its END line is read; lines after the last END and unknown keys are
  // dropped.
  std::ifstream in(fs::path(script).concat(".calls"), std::ios::binary);
  FakeCall call;
  // A backslash escapes the next character: "\n" becomes a newline and any other character stands
  // for itself. A lone trailing backslash is kept.
  auto unescape = [](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        out += text[++i] == 'n' ? '\n' : text[i];
      } else {
        out += text[i];
      }
    }
    return out;
  };
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("ARG ")) {
      call.args.push_back(unescape(std::string_view(line).substr(4)));
    } else if (line.starts_with("LIST ")) {
      call.include_list = unescape(std::string_view(line).substr(5));
    } else if (line.starts_with("SKIP ")) {
      call.skip_list = unescape(std::string_view(line).substr(5));
    } else if (line.starts_with("STDIN ")) {
      call.stdin_bytes = unescape(std::string_view(line).substr(6));
    } else if (line == "END") {
      calls.push_back(std::move(call));
      call = {};
    }
  }
  return calls;
}

std::string fake_line(std::string_view key, std::string_view value) {
  // Backslashes are doubled, and control bytes and DEL become \x with two lowercase hex digits, so
  // a newline becomes \x0a. Other bytes, UTF-8 included, pass unchanged.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line(key);
  line += ' ';
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      line += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      line += "\\x";
      line += kHex[b >> 4];
      line += kHex[b & 15];
    } else {
      line += c;
    }
  }
  return line + "\n";
}

}  // namespace quarvelin::archive::testing
