/*
 * Turns job records into compact JSON text for events and command answers. The inspection payloads
 * and the progress are built by appending literal keys and values to one string; summary_size_hint
 * supplies a reserve so that string rarely reallocates. The extraction summary goes through
 * nlohmann's ordered_json, which keeps keys in insertion order. Absent optional texts become null
 * in both paths.
 */
#include "commands/payloads.hpp"

#include <charconv>

#include "commands/json_text.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::desktop {
namespace {

using OJson = nlohmann::ordered_json;

OJson text_or_null(const std::optional<std::string>& text) {
  return text ? OJson(*text) : OJson(nullptr);
}

// Twenty characters hold the largest 64-bit value, 18446744073709551615, so to_chars always has
// room here.
void append_number(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_flag(std::string& out, bool value) {
  out += value ? "true" : "false";
}

void append_text_or_null(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// An array of objects with a text and a count, such as [{"ext":"txt","count":2}].
template <class Row>
void append_rows(std::string& out, const std::vector<Row>& rows, std::string_view text_key,
                 std::string Row::*text, std::string_view count_key, std::uint64_t Row::*count) {
  out += '[';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first object opens without a comma and each later one is preceded by one, so an empty
    // vector yields "[]".
    out += i == 0 ? "{\"" : ",{\"";
    out += text_key;
    out += "\":";
    // The member pointers pick the text and count fields, so the same writer serves both extension
    // counts and preview entries.
    append_json_string(out, rows[i].*text);
    out += ",\"";
    out += count_key;
    out += "\":";
    append_number(out, rows[i].*count);
    out += '}';
  }
  out += ']';
}

// Written by hand: a result carries up to 2,000 preview rows, and this is most of what an
// inspection costs beside 7-Zip itself.
void append_summary(std::string& out, const ArchiveSummary& summary) {
  out += "{\"encrypted\":";
  append_flag(out, summary.encrypted);
  out += ",\"extensions\":";
  append_rows(out, summary.extensions, "ext", &archive::ExtensionCount::ext, "count",
              &archive::ExtensionCount::count);
  out += ",\"entryCount\":";
  append_number(out, summary.entry_count);
  out += ",\"entries\":";
  append_rows(out, summary.entries, "path", &PreviewEntry::path, "size", &PreviewEntry::size);
  out += ",\"truncated\":";
  append_flag(out, summary.truncated);
  out += ",\"fileCount\":";
  append_number(out, summary.file_count);
  out += '}';
}

// This is only an estimate: 128 bytes for the fixed keys, 32 per extension row, and each path's
// length plus 32 per entry. The string still grows if escaping or long numbers exceed it. Example:
// two extensions and one 10-byte path give 128 + 64 + 42 = 234.
std::size_t summary_size_hint(const ArchiveSummary& summary) {
  std::size_t bytes = 128 + summary.extensions.size() * 32;
  for (const auto& entry : summary.entries)
    bytes += entry.path.size() + 32;
  return bytes;
}

}  // namespace

std::string archive_summary_json(const ArchiveSummary& summary) {
  std::string out;
  out.reserve(summary_size_hint(summary));
  append_summary(out, summary);
  return out;
}

std::string inspect_result_json(const InspectResult& result) {
  std::string out;
  // The extra 64 bytes cover the outer keys and the pass number; a missing summary adds nothing.
  out.reserve(result.path.size() + 64 + (result.result ? summary_size_hint(*result.result) : 0));
  out += "{\"pass\":";
  append_number(out, result.pass);
  out += ",\"path\":";
  append_json_string(out, result.path);
  out += ",\"result\":";
  // A missing summary is written as null, not as an empty object.
  if (result.result) {
    append_summary(out, *result.result);
  } else {
    out += "null";
  }
  out += ",\"error\":";
  append_text_or_null(out, result.error);
  out += '}';
  return out;
}

std::string inspect_done_json(const InspectDone& done) {
  std::string out = "{\"pass\":";
  append_number(out, done.pass);
  out += ",\"total\":";
  append_number(out, done.total);
  out += ",\"completed\":";
  append_number(out, done.completed);
  out += ",\"cancelled\":";
  append_flag(out, done.cancelled);
  out += '}';
  return out;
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
  // An unknown total is written as null; a present one, even zero, is written as its number.
  text += progress.bytes_total ? std::to_string(*progress.bytes_total) : "null";
  text += ",\"fraction\":" + json_number(progress.fraction) + "}";
  return text;
}

std::optional<std::string> summary_json(const archive::ExtractSummary& summary) {
  OJson failed = OJson::array();
  for (const auto& failure : summary.failed) {
    // Stops at the first archive path that is not valid Unicode, before converting it, and
    // discards any rows built so far.
    if (!platform::path_is_unicode(failure.archive)) return std::nullopt;
    failed.push_back(OJson{{"archive", platform::path_to_utf8(failure.archive)},
                           {"entry", text_or_null(failure.entry)},
                           {"operation", failure.operation},
                           {"reason", failure.reason},
                           {"technical", text_or_null(failure.technical)}});
  }
  // Keys come out as succeeded, failed, healed because ordered_json keeps insertion order.
  return compact(OJson{
      {"succeeded", summary.succeeded}, {"failed", std::move(failed)}, {"healed", summary.healed}});
}

}  // namespace quarvelin::desktop
