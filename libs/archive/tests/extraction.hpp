// The fixture of the extraction tests: archives made for the test, and plans run through the
// engine with their reports recorded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvelin/archive/extract.hpp"
#include "support.hpp"

namespace quarvelin::archive::testing {

// Extraction-test fixture over a base that supplies dir and seven_zip, reached through this->
// because they are dependent names. Every run of one test reports into the single recorder, so
// reports from several runs accumulate in order.
template <class WithSevenZip>
class Extraction : public WithSevenZip {
 protected:
  // A ZIP of the given files (relative name, content), made by 7-Zip.
  fs::path zip(std::string_view name, const std::vector<std::pair<std::string, std::string>>& files,
               const std::vector<std::string>& switches = {}) {
    // Sources sit in a sibling folder "src-NAME" so the archive can share dir with them; a second
    // call with the same name adds to that folder rather than starting afresh.
    const auto src = this->dir / ("src-" + std::string(name));
    fs::create_directories(src);
    for (const auto& [path, content] : files)
      write_file(src / u8(path), content);
    const auto archive = this->dir / name;
    make_zip(archive, src, switches);
    return archive;
  }
  ExtractSummary run(ExtractPlan plan, const MonotonicClock& clock = steady_now) {
    return extract_plan(this->seven_zip, plan, recorder.callback(), clock);
  }
  // One ZIP target with no password and clashes renamed unless told otherwise.
  ExtractSummary run_one(const fs::path& archive, const fs::path& destination,
                         std::optional<std::string> password = std::nullopt,
                         ConflictPolicy conflict = ConflictPolicy::rename) {
    ExtractPlan plan;
    plan.conflict = conflict;
    plan.archives.push_back({archive, ArchiveFormat::zip, destination, std::move(password)});
    return run(std::move(plan));
  }
  // Only entries with one of the given extensions are extracted; the plan's default conflict
  // policy applies.
  ExtractSummary run_filtered(const fs::path& archive, const fs::path& destination,
                              std::vector<std::string> extensions) {
    ExtractPlan plan;
    plan.extensions = std::move(extensions);
    plan.archives.push_back({archive, ArchiveFormat::zip, destination, std::nullopt});
    return run(std::move(plan));
  }
  // The failed targets' reasons in summary order, ready to compare against an expected list.
  static std::vector<std::string> reasons(const ExtractSummary& summary) {
    std::vector<std::string> out;
    for (const auto& f : summary.failed)
      out.push_back(f.reason);
    return out;
  }

  Recorder recorder;
};

}  // namespace quarvelin::archive::testing
