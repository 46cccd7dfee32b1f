// The extraction job: one thread per start_extract that runs a plan through the engine and
// reports through "extract://progress" and "extract://finished".
#pragma once

#include "quarvelin/archive/error.hpp"
#include "quarvelin/archive/records.hpp"
#include "quarvelin/host/host.hpp"

namespace quarvelin::desktop {

// The summary of a job that could not start: one failure "start" for the archive "?".
archive::ExtractSummary start_failure(const archive::ArchiveError& error);

// The progress callback: sends the record as "extract://progress"; a failed send is dropped.
void emit_progress(host::Host& app, const archive::ExtractProgress& progress);

// The job thread's body: locates 7-Zip, runs the plan, sends "extract://finished".
void extraction_worker(host::AppHandle app, archive::ExtractPlan plan);

}  // namespace quarvelin::desktop
