/*
 * Converts between the UTF-16 paths of Windows and UTF-8 text. wide_to_utf8 encodes by hand so
 * that it can put U+FFFD for each unpaired surrogate and report whether any was met; path_to_utf8
 * ignores that report and path_is_unicode returns only it. path_from_utf8 goes the other way
 * through MultiByteToWideChar.
 */
#include <windows.h>

#include "quarvelin/platform/text.hpp"

namespace quarvelin::platform {
namespace {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Sets lossless to false when one was met.
std::string wide_to_utf8(const std::wstring& wide, bool* lossless) {
  std::string out;
  out.reserve(wide.size());
  auto put = [&out](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Through char16_t, so each unit is read as a value from 0 to 0xFFFF.
    const char32_t u = static_cast<char16_t>(wide[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t v = static_cast<char16_t>(wide[i + 1]);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        put(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    // A high surrogate with no low one after it, or a low surrogate on its own, ends up here.
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (lossless != nullptr) *lossless = false;
      put(0xFFFD);
      continue;
    }
    put(u);
  }
  return out;
}

}  // namespace

std::string path_to_utf8(const std::filesystem::path& path) {
  return wide_to_utf8(path.native(), nullptr);
}

bool path_is_unicode(const std::filesystem::path& path) {
  bool lossless = true;
  wide_to_utf8(path.native(), &lossless);
  return lossless;
}

std::filesystem::path path_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  // A first call without a buffer gives the number of UTF-16 units needed; the second fills them.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return std::filesystem::path(wide);
}

}  // namespace quarvelin::platform
