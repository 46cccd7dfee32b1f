// The JSON text of every event payload and command answer of the jobs: compact, keys in the
// order of their records.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands/inspection.hpp"
#include "quarvelin/archive/records.hpp"

namespace quarvelin::desktop {

std::string archive_summary_json(const ArchiveSummary& summary);
std::string inspect_result_json(const InspectResult& result);
std::string inspect_done_json(const InspectDone& done);

// "fraction" is the 32-bit value's shortest text, null when it is not finite.
std::string progress_json(const archive::ExtractProgress& progress);
// None when a failure's archive path is not valid Unicode: such a summary cannot be written.
std::optional<std::string> summary_json(const archive::ExtractSummary& summary);

}  // namespace quarvelin::desktop
