/*
 * Gives an archive error its display text: fixed words for a missing tool or a bad password, a
 * prefix on the error's own text for I/O and 7-Zip failures, and that text alone otherwise.
 */
#include "quarvelin/archive/error.hpp"

namespace quarvelin::archive {

std::string archive_error_text(const ArchiveError& error) {
  switch (error.kind) {
    case ArchiveErrorKind::NotFound:
      return "7-Zip tool not found (install 7-Zip or place 7z.exe beside 7z.dll)";
    case ArchiveErrorKind::BadPassword:
      return "bad password";
    case ArchiveErrorKind::Io:
      return "io: " + error.text;
    case ArchiveErrorKind::Failed:
      return "7-Zip failed: " + error.text;
    case ArchiveErrorKind::Other:
      break;
  }
  return error.text;
}

}  // namespace quarvelin::archive
