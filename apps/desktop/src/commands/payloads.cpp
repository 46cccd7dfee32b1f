#include "commands/payloads.hpp"

#include "commands/json_text.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {
namespace {

using OJson = nlohmann::ordered_json;

OJson text_or_null(const std::optional<std::string>& text) {
  return text ? OJson(*text) : OJson(nullptr);
}

}  // namespace

OJson to_json(const ArchiveSummary& summary) {
  OJson extensions = OJson::array();
  for (const auto& row : summary.extensions) {
    extensions.push_back(OJson{{"ext", row.ext}, {"count", row.count}});
  }
  OJson entries = OJson::array();
  for (const auto& entry : summary.entries) {
    entries.push_back(OJson{{"path", entry.path}, {"size", entry.size}});
  }
  return OJson{{"encrypted", summary.encrypted},    {"extensions", std::move(extensions)},
               {"entryCount", summary.entry_count}, {"entries", std::move(entries)},
               {"truncated", summary.truncated},    {"fileCount", summary.file_count}};
}

std::string inspect_result_json(const InspectResult& result) {
  return compact(OJson{{"pass", result.pass},
                       {"path", result.path},
                       {"result", result.result ? to_json(*result.result) : OJson(nullptr)},
                       {"error", text_or_null(result.error)}});
}

std::string inspect_done_json(const InspectDone& done) {
  return compact(OJson{{"pass", done.pass},
                       {"total", done.total},
                       {"completed", done.completed},
                       {"cancelled", done.cancelled}});
}

std::string progress_json(const archive::ExtractProgress& progress) {
  // Written by hand: the fraction is a 32-bit value, which the JSON library would widen.
  std::string text = "{\"archive_index\":" + std::to_string(progress.archive_index);
  text += ",\"archives_total\":" + std::to_string(progress.archives_total);
  text += ",\"current_archive\":" + json_string(progress.current_archive);
  text += ",\"current_entry\":";
  text += progress.current_entry ? json_string(*progress.current_entry) : "null";
  text += ",\"bytes_done\":" + std::to_string(progress.bytes_done);
  text += ",\"bytes_total\":";
  text += progress.bytes_total ? std::to_string(*progress.bytes_total) : "null";
  text += ",\"fraction\":" + json_number(progress.fraction) + "}";
  return text;
}

std::optional<std::string> summary_json(const archive::ExtractSummary& summary) {
  OJson failed = OJson::array();
  for (const auto& failure : summary.failed) {
    if (!platform::path_is_unicode(failure.archive)) return std::nullopt;
    failed.push_back(OJson{{"archive", platform::path_to_utf8(failure.archive)},
                           {"entry", text_or_null(failure.entry)},
                           {"operation", failure.operation},
                           {"reason", failure.reason},
                           {"technical", text_or_null(failure.technical)}});
  }
  return compact(OJson{
      {"succeeded", summary.succeeded}, {"failed", std::move(failed)}, {"healed", summary.healed}});
}

}  // namespace quarvelin::desktop
