/*
 * Converts the archive format and the conflict policy to and from their text, and the policy to
 * its 7-Zip switch. Each conversion uses the enumerator's position in a fixed table, so each
 * table's order must match its enum's order.
 */
#include "quarvelin/archive/records.hpp"

#include <array>

namespace quarvelin::archive {
namespace {

constexpr std::array<std::string_view, 2> kFormatTexts = {"zip", "rar"};
constexpr std::array<std::string_view, 3> kConflictTexts = {"overwrite", "skip", "rename"};
constexpr std::array<std::string_view, 3> kConflictSwitches = {"-aoa", "-aos", "-aou"};

// Linear search for an exact, case-sensitive match. The matching index is cast to the enum, and
// unknown text gives nullopt.
template <class Enum, std::size_t N>
std::optional<Enum> enum_from_text(const std::array<std::string_view, N>& texts,
                                   std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view format_text(ArchiveFormat format) {
  // at() throws std::out_of_range for a value past the end of the table.
  return kFormatTexts.at(static_cast<std::size_t>(format));
}

std::optional<ArchiveFormat> format_from_text(std::string_view text) {
  return enum_from_text<ArchiveFormat>(kFormatTexts, text);
}

std::string_view conflict_text(ConflictPolicy policy) {
  return kConflictTexts.at(static_cast<std::size_t>(policy));
}

std::optional<ConflictPolicy> conflict_from_text(std::string_view text) {
  return enum_from_text<ConflictPolicy>(kConflictTexts, text);
}

std::string_view conflict_switch(ConflictPolicy policy) {
  return kConflictSwitches.at(static_cast<std::size_t>(policy));
}

}  // namespace quarvelin::archive
