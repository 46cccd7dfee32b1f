// The reader of preferences.json. It reads JSON to RFC 8259 (members it skips included) and
// reports the first problem with its message and the position where reading stopped:
// "... at line L column C", the column being the number of bytes read on that line.
//
// Errors about the record (missing or duplicate fields, wrong lengths) are raised without a
// position and get the position of the reader once the enclosing object or array has been
// closed; errors about a value get the position right after that value.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "messages.hpp"
#include "quarvelin/preferences/preferences.hpp"

namespace quarvelin::prefs {
namespace {

using namespace detail;

// Carries one error out of the reader. positioned says whether the message already ends in " at
// line L column C"; raise leaves it false so that deserialize_struct can add the position reached
// once its closing bracket was read, while fail_at sets it at once.
struct Failure {
  std::string message;
  bool positioned = false;
};

[[noreturn]] void raise(std::string message) {
  throw Failure{std::move(message), false};
}

// Message texts reused by several checks; each EOF text names the construct being read when the
// text ran out.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";

// Takes int so that peek_or_null's 0 at the end, and bytes from 0x80 up passed as unsigned values,
// simply fail the test.
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// The value of one hex digit in either case, or -1, which decode_hex_escape turns into an invalid
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point as one to four UTF-8 bytes by its size; U+00E9 takes the two-byte branch,
// 0xC0|3 = C3 and 0x80|0x29 = A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Whether a number lexeme whose double conversion is out of range is too large (rather than
// too small): its decimal magnitude is above zero.
bool magnitude_is_large(std::string_view lexeme) {
  // The sign does not change the magnitude, so it is dropped first.
  if (!lexeme.empty() && lexeme.front() == '-') lexeme.remove_prefix(1);
  const std::size_t e = lexeme.find_first_of("eE");
  const std::string_view mantissa = lexeme.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = lexeme.substr(e + 1);
    const bool negative = !exp.empty() && exp.front() == '-';
    if (!exp.empty() && (exp.front() == '-' || exp.front() == '+')) exp.remove_prefix(1);
    for (char c : exp) {
      // Clamping at 10^12 keeps a very long exponent from overflowing; an exponent that large
      // settles the answer either way.
      exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  // Position of the first non-zero digit relative to the decimal point.
  const std::size_t dot = mantissa.find('.');
  const std::string_view int_part = mantissa.substr(0, dot);
  // lead + exponent is the number's decimal exponent plus one. For "123.4e-5" lead is 3 and the
  // sum -2, too small; for "0.001e5" lead is -2 and the sum 3, too large.
  long long lead = 0;
  const std::size_t first = int_part.find_first_not_of('0');
  if (first != std::string_view::npos) {
    lead = static_cast<long long>(int_part.size() - first);
  } else if (dot != std::string_view::npos) {
    const std::string_view frac = mantissa.substr(dot + 1);
    const std::size_t nz = frac.find_first_not_of('0');
    // An all-zero mantissa is zero, which never counts as large.
    if (nz == std::string_view::npos) return false;  // zero
    lead = -static_cast<long long>(nz);
  }
  return lead + exponent > 0;
}

// Walks text_ once from the start, index_ being the count of bytes read; the reader only views the
// text, which must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly one record, then only whitespace; any other byte is "trailing characters" with that
  // byte counted as read.
  Preferences read() {
    Preferences prefs = deserialize_struct();
    if (parse_whitespace()) peek_error("trailing characters");
    return prefs;
  }

 private:
  // ---- positions and errors ----

  std::string position_text(std::size_t index) const {
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < index; ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  [[noreturn]] void fail_at(std::size_t index, std::string_view message) const {
    throw Failure{std::string(message) + position_text(index), true};
  }
  // At the bytes read so far.
  [[noreturn]] void error(std::string_view message) const { fail_at(index_, message); }
  // Counting the byte looked at as read.
  [[noreturn]] void peek_error(std::string_view message) const {
    // At the end there is no byte to count, so the position stops at the text's length.
    fail_at(std::min(text_.size(), index_ + 1), message);
  }
  // Takes the index at the time of the call, not where the failure was raised.
  void fix_position(Failure& failure) const {
    if (failure.positioned) return;
    failure.message += position_text(index_);
    failure.positioned = true;
  }
  // ---- bytes ----

  bool at_end() const { return index_ >= text_.size(); }
  // Returns 0 at the end, which equals none of the bytes the callers compare against.
  int peek_or_null() const { return at_end() ? 0 : static_cast<unsigned char>(text_[index_]); }
  void eat() { ++index_; }
  // Skips whitespace; the next byte, none at the end.
  std::optional<char> parse_whitespace() {
    // Only the four JSON whitespace bytes are skipped; the returned byte is left unread.
    while (!at_end()) {
      const char c = text_[index_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++index_;
    }
    return std::nullopt;
  }
  // An EOF here is positioned at the end of the text.
  char whitespace_then(std::string_view eof_message) {
    const auto c = parse_whitespace();
    if (!c) peek_error(eof_message);
    return *c;
  }

  // Called after the first letter was eaten; a wrong byte is counted as read before the error, so
  // "nul!" is reported after the "!".
  void parse_ident(std::string_view rest) {
    for (const char expected : rest) {
      if (at_end()) error(kEofValue);
      if (text_[index_++] != expected) error("expected ident");
    }
  }

  void parse_object_colon() {
    if (whitespace_then(kEofObject) != ':') peek_error("expected `:`");
    eat();
  }

  // ---- strings ----

  std::uint16_t decode_hex_escape() {
    // With fewer than four bytes left the reader jumps to the end, so the EOF error carries the
    // end position.
    if (text_.size() - index_ < 4) {
      index_ = text_.size();
      error(kEofString);
    }
    int value = 0;
    bool ok = true;
    // All four bytes are consumed before a bad digit is reported, so that error falls after the
    // four; a bad digit adds 0 meanwhile.
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(text_[index_ + static_cast<std::size_t>(k)]);
      ok = ok && h >= 0;
      value = value * 16 + std::max(h, 0);
    }
    index_ += 4;
    if (!ok) error(kInvalidEscape);
    return static_cast<std::uint16_t>(value);
  }

  // After the reverse solidus; decoded into out, or only checked when out is null.
  void parse_escape(std::string* out) {
    if (at_end()) error(kEofString);
    const char c = text_[index_++];
    char plain = 0;
    switch (c) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        const std::uint16_t n = decode_hex_escape();
        if (!out) return;  // a skipped string may hold any code unit
        // A low surrogate first is rejected; a code unit outside the surrogate range is a whole
        // code point by itself.
        if (n >= 0xDC00 && n <= 0xDFFF) error(kLoneSurrogate);
        if (n < 0xD800 || n > 0xDBFF) {
          append_utf8(*out, n);
          return;
        }
        for (const char expected : {'\\', 'u'}) {
          if (at_end()) error(kEofString);
          if (text_[index_++] != expected) error(kEndOfHexEscape);
        }
        const std::uint16_t n2 = decode_hex_escape();
        if (n2 < 0xDC00 || n2 > 0xDFFF) error(kLoneSurrogate);
        append_utf8(*out, 0x10000 + ((static_cast<std::uint32_t>(n - 0xD800) << 10) |
                                     static_cast<std::uint32_t>(n2 - 0xDC00)));
        return;
      }
      default:
        error(kInvalidEscape);
    }
    // Only the single-byte escapes reach here.
    if (out) *out += plain;
  }

  // After the opening quotation mark: the decoded text (or only a check when out is null).
  void read_string(std::string* out) {
    // start marks the current run of plain bytes, appended in one piece once a quote or reverse
    // solidus ends it.
    std::size_t start = index_;
    for (;;) {
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(text_[index_]);
        // Raw bytes below 0x20 may not appear in a JSON string; bytes from 0x80 up are copied
        // unchanged.
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++index_;
      }
      if (at_end()) error(kEofString);
      const char c = text_[index_];
      if (out) out->append(text_.substr(start, index_ - start));
      ++index_;
      if (c == '"') return;
      if (c != '\\') error("control character (\\u0000-\\u001F) found while parsing a string");
      parse_escape(out);
      start = index_;
    }
  }
  std::string parse_str() {
    std::string out;
    read_string(&out);
    return out;
  }

  // ---- numbers ----

  // After an optional "-": checks the number's syntax and, when asked, says what it is (a
  // double out of range is an error then).
  std::string parse_number(std::size_t start, bool positive, bool describe = true) {
    if (at_end()) error(kEofValue);
    const char first = text_[index_++];
    // A leading 0 may not be followed by another digit, so "01" fails with the 1 counted as read.
    if (first == '0') {
      if (is_digit(peek_or_null())) peek_error(kInvalidNumber);
    } else if (is_digit(first)) {
      while (is_digit(peek_or_null()))
        eat();
    } else {
      error(kInvalidNumber);
    }
    bool is_float = false;
    // A fraction and an exponent each need at least one digit, so "1." and "1e+" are invalid
    // numbers.
    if (peek_or_null() == '.') {
      eat();
      if (!is_digit(peek_or_null())) peek_error(kInvalidNumber);
      while (is_digit(peek_or_null()))
        eat();
      is_float = true;
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
      eat();
      if (peek_or_null() == '+' || peek_or_null() == '-') eat();
      if (at_end() || !is_digit(text_[index_++])) error(kInvalidNumber);
      while (is_digit(peek_or_null()))
        eat();
      is_float = true;
    }
    // skip_number needs only the syntax checked.
    if (!describe) return {};
    const std::string_view lexeme = text_.substr(start, index_ - start);
    if (!is_float) {
      // An integer lexeme's digits are read unsigned without the sign; a positive value above 2^64
      // - 1 fails here and falls through to the double path.
      const std::string_view digits = positive ? lexeme : lexeme.substr(1);
      std::uint64_t magnitude = 0;
      const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (r.ec == std::errc()) {
        if (positive) return found_unsigned(magnitude);
        // -0 and values below the 64-bit range are floating point.
        constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
        // 2^63 is given as the minimum directly, because negating it as a 64-bit signed value
        // would overflow; other magnitudes up to it are negated.
        if (magnitude != 0 && magnitude <= kMinMagnitude) {
          return found_signed(magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                         : -static_cast<std::int64_t>(magnitude));
        }
      }
    }
    double value = 0;
    const auto r = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
    // from_chars reports out of range for overflow and underflow alike; magnitude_is_large tells
    // them apart, and an underflow becomes zero with the lexeme's sign.
    if (r.ec == std::errc::result_out_of_range) {
      if (magnitude_is_large(lexeme)) error("number out of range");
      value = positive ? 0.0 : -0.0;
    }
    return found_float(value);
  }

  // ---- skipping a value ----

  void skip_number() {
    // start includes the minus, so the lexeme handed over is the whole number.
    const std::size_t start = index_;
    const bool negative = peek_or_null() == '-';
    if (negative) eat();
    parse_number(start, !negative, false);
  }

  // Skips one well-formed value of any depth, without recursion.
  void ignore_value() {
    std::string frames;  // the open brackets, innermost last
    for (;;) {
      const char c = whitespace_then(kEofValue);
      bool opened = false;
      switch (c) {
        case 'n':
          eat();
          parse_ident("ull");
          break;
        case 't':
          eat();
          parse_ident("rue");
          break;
        case 'f':
          eat();
          parse_ident("alse");
          break;
        case '"':
          eat();
          read_string(nullptr);
          break;
        case '[':
        case '{':
          eat();
          frames += c;
          opened = true;
          break;
        default:
          if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
            skip_number();
          } else {
            peek_error(kExpectedValue);
          }
      }
      // A scalar at the outermost level is the whole value.
      if (frames.empty()) return;
      // After an opening bracket: the bracket may close at once. After a value: a comma or
      // the closing bracket, which may close several levels.
      bool accept_comma = !opened;
      for (;;) {
        const char frame = frames.back();
        const char next = whitespace_then(frame == '[' ? kEofList : kEofObject);
        // A comma ends this round; the next value is read at the top of the loop, after a key and
        // colon when inside an object.
        if (accept_comma && next == ',') {
          eat();
          break;
        }
        // A closing bracket pops one level and may be followed by another close or a comma of the
        // enclosing level.
        if (next == (frame == '[' ? ']' : '}')) {
          eat();
          frames.pop_back();
          if (frames.empty()) return;
          accept_comma = true;
          continue;
        }
        if (accept_comma) peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        // Right after an opening bracket, a byte other than the close starts the first item and is
        // left unread here.
        break;
      }
      // Inside an object each item starts with a string key and a colon; the key is checked but
      // not decoded.
      if (frames.back() == '{') {
        if (whitespace_then(kEofObject) != '"') peek_error("key must be a string");
        eat();
        read_string(nullptr);
        parse_object_colon();
      }
    }
  }

  // ---- typed values ----

  // What the value ahead is, for "invalid type"; the returned failure carries its position.
  Failure peek_invalid_type(std::string_view expected) {
    // An error met while reading the token itself, such as a bad escape in a string, is returned
    // in place of the invalid-type failure.
    try {
      std::string found;
      const int c = peek_or_null();
      switch (c) {
        case 'n':
          eat();
          parse_ident("ull");
          found = kFoundUnit;
          break;
        case 't':
          eat();
          parse_ident("rue");
          found = found_bool(true);
          break;
        case 'f':
          eat();
          parse_ident("alse");
          found = found_bool(false);
          break;
        case '"':
          eat();
          found = found_string(parse_str());
          break;
        // Brackets are not consumed, so for a sequence or map the position stays before them.
        case '[':
          found = kFoundSequence;
          break;
        case '{':
          found = kFoundMap;
          break;
        default:
          if (c == '-' || is_digit(c)) {
            const std::size_t start = index_;
            if (c == '-') eat();
            found = parse_number(start, c != '-');
          } else {
            peek_error(kExpectedValue);
          }
      }
      // A scalar has been consumed by now, so its position falls right after it; the failure is
      // returned for the caller to throw.
      Failure failure{invalid_type(found, expected), false};
      fix_position(failure);
      return failure;
    } catch (Failure& failure) {
      return failure;
    }
  }

  std::string deserialize_string(std::string_view expected) {
    if (whitespace_then(kEofValue) != '"') throw peek_invalid_type(expected);
    eat();
    return parse_str();
  }

  bool deserialize_bool() {
    const char c = whitespace_then(kEofValue);
    if (c == 't' || c == 'f') {
      eat();
      parse_ident(c == 't' ? "rue" : "alse");
      return c == 't';
    }
    throw peek_invalid_type(kExpectBool);
  }

  void deserialize_unit() {
    if (whitespace_then(kEofValue) != 'n') throw peek_invalid_type(kExpectUnit);
    eat();
    parse_ident("ull");
  }

  // Its position in texts is the number the callers cast to the enum.
  std::size_t variant_index(std::span<const std::string_view> texts) {
    const std::string name = deserialize_string(kExpectVariantName);
    const auto it = std::find(texts.begin(), texts.end(), name);
    if (it == texts.end()) {
      // Positioned right after the name that was not found.
      Failure failure{unknown_variant(name, texts), false};
      fix_position(failure);
      throw failure;
    }
    return static_cast<std::size_t>(it - texts.begin());
  }

  // The text, or an object with the text as its only member holding null.
  std::size_t deserialize_enum(std::span<const std::string_view> texts) {
    // A first byte other than a quote or brace is "expected value", not an invalid type.
    const char c = whitespace_then(kEofValue);
    if (c == '"') return variant_index(texts);
    if (c != '{') peek_error(kExpectedValue);
    eat();
    const std::size_t index = variant_index(texts);
    parse_object_colon();
    deserialize_unit();
    // The object must close after its single member; a comma or anything else there is "expected
    // value".
    const auto next = parse_whitespace();
    if (!next) error(kEofObject);
    if (*next != '}') error(kExpectedValue);
    eat();
    return index;
  }

  // Reads field i into prefs.
  void read_field(std::size_t i, Preferences& prefs) {
    // i is a position in kFieldNames; every position from 4 up reads theme.
    switch (i) {
      case 0:
        prefs.hotkey = deserialize_string(kExpectString);
        break;
      case 1:
        prefs.start_with_windows = deserialize_bool();
        break;
      case 2:
        prefs.conflict = static_cast<archive::ConflictPolicy>(deserialize_enum(conflict_texts()));
        break;
      case 3:
        prefs.multi_routing = static_cast<MultiRouting>(deserialize_enum(routing_texts()));
        break;
      default:
        prefs.theme = deserialize_string(kExpectString);
        break;
    }
  }

  // ---- the record ----

  // Ahead of the next element or member: none at the closing bracket, else the byte it
  // starts with.
  std::optional<char> next_item(bool& first, char close, std::string_view eof,
                                std::string_view expected_comma) {
    // first is cleared at the first item; only later items need a comma before them, and a comma
    // followed by the close is a trailing comma.
    char c = whitespace_then(eof);
    if (c == close) return std::nullopt;
    if (c == ',' && !first) {
      eat();
      c = whitespace_then(kEofValue);
    } else if (first) {
      first = false;
    } else {
      peek_error(expected_comma);
    }
    if (c == close) peek_error("trailing comma");
    return c;
  }

  bool next_element(bool& first) {
    return next_item(first, ']', kEofList, "expected `,` or `]`").has_value();
  }

  // The next member's name, none at the closing brace.
  std::optional<std::string> next_key(bool& first) {
    const auto c = next_item(first, '}', kEofObject, "expected `,` or `}`");
    if (!c) return std::nullopt;
    if (*c != '"') peek_error("key must be a string");
    eat();
    return parse_str();
  }

  Preferences visit_seq() {
    Preferences prefs;
    bool first = true;
    for (std::size_t i = 0; i < std::size(kFieldNames); ++i) {
      // The array must hold one element per field, in kFieldNames order; a short one reports how
      // many it had, positioned once end_seq has read the bracket, and elements beyond these are
      // left for end_seq.
      if (!next_element(first)) raise(invalid_length(i, kExpectFiveElements));
      read_field(i, prefs);
    }
    return prefs;
  }

  Preferences visit_map() {
    Preferences prefs;
    bool seen[std::size(kFieldNames)] = {};
    bool first = true;
    while (const auto key = next_key(first)) {
      const auto* it = std::find(std::begin(kFieldNames), std::end(kFieldNames), *key);
      // An unknown name is skipped together with its value, which must still be well-formed JSON.
      if (it == std::end(kFieldNames)) {
        parse_object_colon();
        ignore_value();
        continue;
      }
      const auto i = static_cast<std::size_t>(it - std::begin(kFieldNames));
      // A repeated known name fails before its value is read.
      if (seen[i]) raise(duplicate_field(*it));
      seen[i] = true;
      parse_object_colon();
      read_field(i, prefs);
    }
    // Missing fields are reported in kFieldNames order, only the first of them.
    for (std::size_t i = 0; i < std::size(kFieldNames); ++i) {
      if (!seen[i]) raise(missing_field(kFieldNames[i]));
    }
    return prefs;
  }

  // After visit_seq has read every field, a comma followed by more content means extra elements,
  // reported as trailing characters.
  void end_seq() {
    const char c = whitespace_then(kEofList);
    if (c == ']') {
      eat();
      return;
    }
    if (c == ',') {
      eat();
      if (parse_whitespace() == ']') peek_error("trailing comma");
    }
    peek_error("trailing characters");
  }

  // visit_map returns normally only at a closing brace, so the other branches run only after a
  // content failure, whose error wins.
  void end_map() {
    const char c = whitespace_then(kEofObject);
    if (c == '}') {
      eat();
      return;
    }
    peek_error(c == ',' ? "trailing comma" : "trailing characters");
  }

  Preferences deserialize_struct() {
    const char c = whitespace_then(kEofValue);
    // Anything other than an array or an object is an invalid type for the record.
    if (c != '[' && c != '{') throw peek_invalid_type(kExpectStruct);
    eat();
    // The closing bracket is read even when the content failed; the content's error wins.
    std::optional<Failure> failure;
    std::optional<Preferences> prefs;
    try {
      // '[' reads the fields by position and '{' by name.
      prefs = c == '[' ? visit_seq() : visit_map();
    } catch (Failure& f) {
      failure = std::move(f);
    }
    try {
      c == '[' ? end_seq() : end_map();
    } catch (Failure& f) {
      // The bracket's own error is kept only when the content had none.
      if (!failure) failure = std::move(f);
    }
    if (failure) {
      // An unpositioned failure gets the position after the closing bracket when that was read,
      // otherwise the position where reading stopped.
      fix_position(*failure);
      throw *failure;
    }
    // prefs holds a value here, since failure is empty only when the content was read.
    return *prefs;
  }

  std::string_view text_;
  std::size_t index_ = 0;
};

}  // namespace

// The caller gets only the message text, which already carries its position.
Result<Preferences, std::string> parse_preferences_text(std::string_view text) {
  try {
    return Reader(text).read();
  } catch (Failure& failure) {
    return err(std::move(failure.message));
  }
}

}  // namespace quarvelin::prefs
