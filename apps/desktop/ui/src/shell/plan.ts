import type { ArchiveTarget, ExtractPlan, SelectionItem } from '../host/records';
import { lastSeparator, own } from '../text/text';
import { isDraftValid, type ExtractDraft } from '../views/draft';
import type { InspectionDigest } from '../views/inspection';

export interface PlannedRun {
  plan: ExtractPlan;
  /** The folder the done view offers to open: the destination every archive shares, if any. */
  doneFolder: string | null;
}

/**
 * The folder named after the archive, beside it. The archive's folder ends at its last
 * separator, and the new folder is joined with that same separator.
 */
export function namedSubfolder(item: SelectionItem): string {
  const cut = lastSeparator(item.path);
  const stem = item.name.replace(/\.(zip|rar)$/i, '');
  return cut < 0 ? stem : item.path.slice(0, cut + 1) + stem;
}

function destinationOf(draft: ExtractDraft, item: SelectionItem): string {
  switch (draft.routing) {
    case 'each_own_subfolder':
      return namedSubfolder(item);
    case 'custom':
      return (own(draft.customDestinations, item.path) ?? '').trim();
    default:
      return (draft.destinationPath ?? '').trim();
  }
}

function passwordOf(draft: ExtractDraft, digest: InspectionDigest, item: SelectionItem): string | null {
  const typed = (own(draft.passwords, item.path) ?? '').trim();
  return digest.locked.get(item.path) === true && typed !== '' ? typed : null;
}

/** The plan for start_extract, or null when the draft cannot start. */
export function buildPlan(draft: ExtractDraft, digest: InspectionDigest): PlannedRun | null {
  if (!isDraftValid(draft)) return null;
  const archives: ArchiveTarget[] = draft.archives.map((item) => ({
    path: item.path,
    format: item.format,
    destination: destinationOf(draft, item),
    password: passwordOf(draft, digest, item),
  }));
  if (archives.some((t) => t.destination === '')) return null;
  const first = archives[0]?.destination;
  const doneFolder = first !== undefined && archives.every((t) => t.destination === first) ? first : null;
  return {
    plan: {
      archives,
      conflict: draft.conflict,
      extensions: draft.extensions && draft.extensions.length > 0 ? draft.extensions : null,
    },
    doneFolder,
  };
}
