/*
 * Provides UTF-8 checking, lossy repair and Unicode white-space trimming over byte strings.
 * Checking and repair share one scan: skip_ascii jumps over plain bytes eight at a time, and
 * sequence_at classifies each non-ASCII position as a whole character or an invalid subpart.
 * Trimming decodes characters with decode_at, which expects valid input, and tests each one
 * against a fixed set of white-space code points.
 */
#include "quarvelin/platform/text.hpp"

#include <cstdint>
#include <cstring>

namespace quarvelin::platform {
namespace {

// U+FFFD, the replacement character, encoded in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at bytes[i], or the length of the maximal
// invalid subpart there (as a negative number).
int sequence_at(std::string_view bytes, std::size_t i) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (b < 0x80) return 1;
  int width = 0;
  // These are the bounds for the second byte; the narrowed ones below reject overlong forms,
  // surrogates and code points past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    width = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    width = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    width = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 upwards can never start a sequence, so they count as one
    // invalid byte.
    return -1;
  }
  for (int k = 1; k < width; ++k) {
    // Example: E2 82 at the end of the input returns -2, so the two bytes become one replacement.
    if (i + static_cast<std::size_t>(k) >= bytes.size()) return -k;
    const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    const unsigned char low = k == 1 ? lo : 0x80;
    const unsigned char high = k == 1 ? hi : 0xBF;
    if (c < low || c > high) return -k;
  }
  return width;
}

// The first position from i on that does not hold an ASCII byte (bytes.size() when there is
// none), looking at eight bytes at a time: names and listings are mostly ASCII.
std::size_t skip_ascii(std::string_view bytes, std::size_t i) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    // A word with any high bit set ends the fast path, and the byte loop below then finds which
    // byte it was.
    if ((word & kHighBits) != 0) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
    ++i;
  return i;
}

// Decodes the character at text[i] of valid UTF-8; sets its length.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  // On truncated input a single byte is consumed as U+FFFD, which is not white space, so trimming
  // stops there.
  int width = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (i + static_cast<std::size_t>(width) > text.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t cp = b & (width == 2 ? 0x1F : width == 3 ? 0x0F : 0x07);
  for (int k = 1; k < width; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
  }
  len = static_cast<std::size_t>(width);
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = skip_ascii(bytes, 0); i < bytes.size(); i = skip_ascii(bytes, i)) {
    const int n = sequence_at(bytes, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t start = 0;  // beginning of the pending run of valid bytes
  for (std::size_t i = skip_ascii(bytes, 0); i < bytes.size(); i = skip_ascii(bytes, i)) {
    const int n = sequence_at(bytes, i);
    if (n > 0) {
      i += static_cast<std::size_t>(n);
      continue;
    }
    out.append(bytes.substr(start, i - start));
    out.append(kReplacement);
    // The invalid subpart is consumed and replaced as one unit, and the next valid run starts
    // right after it.
    i += static_cast<std::size_t>(-n);
    start = i;
  }
  out.append(bytes.substr(start));
  return out;
}

std::string_view trim_unicode_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_at(text, i, len))) break;
    i += len;
  }
  return text.substr(i);
}

std::string_view trim_unicode_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    // At most three continuation bytes are stepped over, so a long run of stray ones cannot walk
    // far back.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    std::size_t len = 0;
    const char32_t c = decode_at(text, start, len);
    // If the decoded character does not end exactly at end, the tail is not one whole character
    // and trimming stops.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) {
  return trim_unicode_end(trim_unicode_start(text));
}

bool is_blank_unicode(std::string_view text) {
  // Blank means empty after trimming the start, so an empty string also counts as blank.
  return trim_unicode_start(text).empty();
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace quarvelin::platform
