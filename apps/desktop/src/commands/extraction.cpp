/*
 * Runs one extraction plan on a job thread. It locates 7-Zip, forwards each progress record from
 * the engine to the page as an event, and finally sends the summary. When 7-Zip cannot be found,
 * the summary sent is the single-failure one built by start_failure.
 */
#include "commands/extraction.hpp"

#include "commands/payloads.hpp"
#include "quarvelin/archive/extract.hpp"
#include "quarvelin/archive/seven_zip.hpp"

namespace quarvelin::desktop {

archive::ExtractSummary start_failure(const archive::ArchiveError& error) {
  archive::ExtractSummary summary;
  summary.failed.push_back(
      {"?", std::nullopt, "start", archive::archive_error_text(error), std::nullopt});
  return summary;
}

void emit_progress(host::Host& app, const archive::ExtractProgress& progress) {
  (void)app.emit("extract://progress", progress_json(progress));
}

void extraction_worker(host::AppHandle app, archive::ExtractPlan plan) {
  auto seven_zip = archive::locate_seven_zip();
  // The progress lambda captures app by reference. That is valid because extract_plan returns
  // before the worker does.
  const auto summary = seven_zip.ok()
                           ? archive::extract_plan(seven_zip.value(), plan,
                                                   [&app](archive::ExtractProgress progress) {
                                                     emit_progress(*app, progress);
                                                   })
                           : start_failure(seven_zip.error());
  // A summary that cannot be written is not sent, like any other failed send.
  if (auto payload = summary_json(summary)) (void)app->emit("extract://finished", *payload);
}

}  // namespace quarvelin::desktop
