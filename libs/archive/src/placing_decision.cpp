/*
 * Maps one staged entry meeting one destination name to a placing action. The checks run in a
 * fixed order: a reserved name is numbered first, then a free name is placed, then a repaired name
 * is numbered, then folders merge or are refused under skip, and files follow the policy unless
 * damaged.
 */
#include "placing_decision.hpp"

namespace quarvelin::archive {

PlacingDecision decide_placing(StagedKind staged, ExistingKind existing, ConflictPolicy policy,
                               PlacingMarks marks) {
  using enum PlacingAction;
  const PlacingDecision numbered{
      renumber, marks.repaired ? Numbering::repair : Numbering::seven_zip, {}};
  // Reserved comes before the free-name test, so a reserved name is numbered even where nothing is
  // at it.
  if (marks.reserved) return numbered;
  if (existing == ExistingKind::none) return {place, {}, {}};
  if (marks.repaired) return numbered;
  if (staged == StagedKind::folder) {
    if (existing == ExistingKind::folder) return {merge, {}, {}};
    if (policy == ConflictPolicy::skip) {
      return {
          refuse, {}, existing == ExistingKind::unopenable ? kFolderUnopenable : kFolderInTheWay};
    }
    return numbered;
  }
  if (marks.damaged) return {refuse, {}, kDamagedNameTaken};
  const bool folder_there =
      existing == ExistingKind::folder || existing == ExistingKind::unopenable;
  switch (policy) {
    case ConflictPolicy::skip:
      return {skip, {}, {}};
    case ConflictPolicy::overwrite:
      // Overwrite never replaces a folder: a file meeting a folder, openable or not, is numbered
      // instead.
      return folder_there ? numbered : PlacingDecision{replace, {}, {}};
    case ConflictPolicy::rename:
      return numbered;
  }
  return numbered;
}

}  // namespace quarvelin::archive
