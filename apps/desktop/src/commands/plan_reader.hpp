// Reading the argument "plan" of start_extract into an ExtractPlan. A record is read from an
// object (keys matched exactly, unknown keys ignored) or from an array holding every field in
// order; an enumeration from its text or from an object with that one key holding null.
#pragma once

#include "commands/arguments.hpp"
#include "quarvelin/archive/records.hpp"

namespace quarvelin::desktop {

// The plan, or the reader's message, e.g. "invalid type: string \"x\", expected struct
// ExtractPlan" or "missing field `destination`".
ReadResult<archive::ExtractPlan> read_extract_plan(const Json& value);

}  // namespace quarvelin::desktop
