/*
 * Builds the message texts of both preferences readers, so that a problem is worded alike whether
 * it came from the file or from a call argument. The found_* functions describe the offending
 * value, the other builders wrap it as "invalid type: F, expected E" and similar, and
 * conflict_texts and routing_texts give the variant names whose positions the readers cast to the
 * enums. append_json_string writes a string back as JSON.
 */
#include "messages.hpp"

#include <array>
#include <charconv>
#include <cstdio>

#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::prefs::detail {
namespace {

// Position i is the value the readers cast to MultiRouting, so this order has to follow that enum.
constexpr std::array<std::string_view, 3> kRoutingTexts = {"one_destination", "each_own_subfolder",
                                                           "custom"};

// found_bool(true), for example, gives "boolean `true`".
std::string backquoted(std::string_view kind, std::string_view value) {
  std::string out(kind);
  out += " `";
  out += value;
  out += '`';
  return out;
}

// The shortest text that reads back as the same double, in positional notation (never an
// exponent), with ".0" when it has no fractional digits: 1.0, 0.0000001, 1e21 in full.
std::string positional(double value) {
  // to_chars with no precision gives the shortest digits that read back as the same double, here
  // in scientific form, laid out positionally below.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const int n = static_cast<int>(digits.size());
  // 1e21 ("1e+21") has digits "1" and exponent 21, so 21 zeros and ".0" follow; 1.5 ("1.5e+00")
  // splits into "1.5"; 1e-7 ("1e-07") becomes "0." plus six zeros and "1".
  if (exponent >= n - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    out += ".0";
  } else if (exponent >= 0) {
    out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

// The escapes both quoted forms write the same way.
std::string_view shared_escape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      // An empty view means the byte has no shared escape.
      return {};
  }
}

}  // namespace

std::string found_bool(bool value) {
  return backquoted("boolean", value ? "true" : "false");
}
std::string found_unsigned(std::uint64_t value) {
  return backquoted("integer", std::to_string(value));
}
std::string found_signed(std::int64_t value) {
  return backquoted("integer", std::to_string(value));
}
std::string found_float(double value) {
  return backquoted("floating point", positional(value));
}

std::string found_string(std::string_view text) {
  // Quoted with the escapes of a debugging display: quotes, reverse solidus, the common
  // control escapes, and other control characters as \u{hex}.
  std::string out = "string \"";
  const std::string valid = platform::utf8_lossy(text);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    unsigned code = c;
    if (const auto escape = shared_escape(c); !escape.empty()) {
      out += escape;
      continue;
    }
    // NUL takes the short "\0" form.
    if (c == '\0') {
      out += "\\0";
      continue;
    }
    // U+0080 to U+009F are C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      code = static_cast<unsigned char>(valid[++i]);
    } else if (c >= 0x20 && c != 0x7F) {
      // Other bytes from 0x20 up, multi-byte sequences included, are copied as they are.
      out += static_cast<char>(c);
      continue;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "\\u{%x}", code);
    out += hex;
  }
  out += '"';
  return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t count, std::string_view expected) {
  return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

// For text "x" and variants a, b this gives "unknown variant `x`, expected one of `a`, `b`".
std::string unknown_variant(std::string_view text, std::span<const std::string_view> variants) {
  std::string out = "unknown variant `" + std::string(text) + "`, expected one of ";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += variants[i];
    out += '`';
  }
  return out;
}

std::string missing_field(std::string_view field) {
  return "missing field `" + std::string(field) + "`";
}

std::string duplicate_field(std::string_view field) {
  return "duplicate field `" + std::string(field) + "`";
}

std::span<const std::string_view> conflict_texts() {
  using archive::ConflictPolicy;
  // Built once, on the first call; the readers cast positions to ConflictPolicy, so the order has
  // to follow that enum.
  static const std::array<std::string_view, 3> texts = {
      archive::conflict_text(ConflictPolicy::overwrite),
      archive::conflict_text(ConflictPolicy::skip), archive::conflict_text(ConflictPolicy::rename)};
  return texts;
}
std::span<const std::string_view> routing_texts() {
  return kRoutingTexts;
}

void append_json_string(std::string& out, std::string_view text) {
  // A record read by either reader holds UTF-8 only; anything else is repaired so that the
  // written text is always readable.
  const std::string valid =
      platform::is_valid_utf8(text) ? std::string(text) : platform::utf8_lossy(text);
  out += '"';
  for (const char ch : valid) {
    const auto c = static_cast<unsigned char>(ch);
    if (const auto escape = shared_escape(c); !escape.empty()) {
      out += escape;
    } else if (c == '\b') {
      // \b and \f get their short JSON escapes only here, not in found_string's display form.
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace quarvelin::prefs::detail
