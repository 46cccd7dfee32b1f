import type { ConflictPolicy, MultiRouting, Preferences, SelectionItem } from '../host/records';
import { own, shortPath } from '../text/text';

/** What the configure view edits before an extraction starts. */
export interface ExtractDraft {
  archives: SelectionItem[];
  conflict: ConflictPolicy;
  routing: MultiRouting;
  destinationPath?: string;
  customDestinations: Record<string, string>;
  extensions: string[] | null;
  passwords: Record<string, string>;
}

export function makeDraft(archives: SelectionItem[], prefs: Preferences): ExtractDraft {
  return {
    archives,
    conflict: prefs.conflict,
    routing: prefs.multi_routing,
    customDestinations: {},
    extensions: null,
    passwords: {},
  };
}

const filled = (text: string | undefined): boolean => text !== undefined && text.trim() !== '';

export function isDraftValid(draft: ExtractDraft): boolean {
  switch (draft.routing) {
    case 'each_own_subfolder':
      return true;
    case 'one_destination':
      return filled(draft.destinationPath);
    case 'custom':
      return draft.archives.every((a) => filled(own(draft.customDestinations, a.path)));
    default:
      return false;
  }
}

export function routingLabel(draft: ExtractDraft): string {
  switch (draft.routing) {
    case 'each_own_subfolder':
      return 'beside each archive';
    case 'one_destination':
      return draft.destinationPath !== undefined ? shortPath(draft.destinationPath) : 'no folder yet';
    default: {
      const set = draft.archives.filter((a) => filled(own(draft.customDestinations, a.path))).length;
      return `${set}/${draft.archives.length} set`;
    }
  }
}
