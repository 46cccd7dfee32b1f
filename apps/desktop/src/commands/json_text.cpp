/*
 * Writes JSON string and number text by hand. Valid UTF-8 is escaped byte by byte, invalid text
 * goes through nlohmann's writer with replacement, and floating values get their shortest
 * round-trip form from std::to_chars.
 */
#include "commands/json_text.hpp"

#include <charconv>
#include <cmath>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {
namespace {

template <class F>
std::string shortest_number(F value) {
  // NaN and the infinities have no JSON number form.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // For example, 1.0 comes out of to_chars as "1" and becomes "1.0", while 1e+20 already contains
  // "e" and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  // The escaping loop below copies bytes unchanged, so it is used only when the text is valid
  // UTF-8.
  if (!platform::is_valid_utf8(text)) {
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  // The escapes nlohmann's writer uses, so that both kinds of text read the same.
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x20 up, other than quote and backslash, are copied in runs, multibyte UTF-8
    // included. start marks the first byte of the run still waiting to be copied.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, start, i - start);
    start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, start, text.size() - start);
  out += '"';
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

std::string json_number(float value) {
  return shortest_number(value);
}
std::string json_number(double value) {
  return shortest_number(value);
}

std::string compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quarvelin::desktop
