// The engine's errors, each with its fixed display text.
#pragma once

#include <cstdint>
#include <string>

#include "quarvelin/platform/io_error.hpp"

namespace quarvelin::archive {

enum class ArchiveErrorKind : std::uint8_t { NotFound, BadPassword, Io, Failed, Other };

struct ArchiveError {
  ArchiveErrorKind kind = ArchiveErrorKind::Other;
  // Io: the I/O error's text; Failed and Other: the carried text; empty otherwise.
  std::string text;

  static ArchiveError not_found() { return {ArchiveErrorKind::NotFound, {}}; }
  static ArchiveError bad_password() { return {ArchiveErrorKind::BadPassword, {}}; }
  static ArchiveError io(const platform::IoError& e) { return {ArchiveErrorKind::Io, e.text()}; }
  static ArchiveError failed(std::string t) { return {ArchiveErrorKind::Failed, std::move(t)}; }
  static ArchiveError other(std::string t) { return {ArchiveErrorKind::Other, std::move(t)}; }

  friend bool operator==(const ArchiveError&, const ArchiveError&) = default;
};

// NotFound: "7-Zip tool not found (install 7-Zip or place 7z.exe beside 7z.dll)";
// BadPassword: "bad password"; Io: "io: {}"; Failed: "7-Zip failed: {}"; Other: "{}".
std::string archive_error_text(const ArchiveError& error);

}  // namespace quarvelin::archive
