import type { ArchiveTarget, ExtractPlan, SelectionItem } from '../host/records';
import { lastSeparator, own, withoutSeparators } from '../text/text';
import { isDraftValid, type ExtractDraft } from '../views/draft';
import type { InspectionDigest } from '../views/inspection';

export interface PlannedRun {
  plan: ExtractPlan;
  /** The folder the done view offers to open: the destination every archive shares, if any. */
  doneFolder: string | null;
}

const ARCHIVE_EXTENSION = /\.(zip|rar)$/i;

/**
 * Whether a folder name is no new folder: empty, "." or "..", or one that Windows, which
 * drops the trailing dots and blanks of a name, shrinks to one of those.
 */
const namesNoFolder = (name: string): boolean => /^[. ]*$/.test(name);

/**
 * The folder named after the archive, beside it: always a new folder strictly below the
 * archive's folder. Its name is the archive's name without a final ".zip" or ".rar"; a name
 * that leaves no folder that way (".zip", "..zip", ". .zip") takes the archive's whole name
 * with its dots made "_", and "archive" when even that is blank. A separator in the name is
 * made "_" too. The archive's folder ends at its last separator, and the new folder is joined
 * with that same separator.
 */
export function namedSubfolder(item: SelectionItem): string {
  const cut = lastSeparator(item.path);
  const name = withoutSeparators(item.name, item.path);
  let folder = name.replace(ARCHIVE_EXTENSION, '');
  if (namesNoFolder(folder)) folder = name.replace(/\./g, '_');
  if (namesNoFolder(folder)) folder = 'archive';
  return cut < 0 ? folder : item.path.slice(0, cut + 1) + folder;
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
