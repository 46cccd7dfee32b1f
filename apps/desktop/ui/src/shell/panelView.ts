import type { ExtractProgress, ExtractSummary, Preferences, SelectionItem } from '../host/records';
import type { ExtractDraft } from '../views/draft';

/** The panel's one current view and its data. */
export type PanelView =
  | { kind: 'empty' }
  | { kind: 'action'; archives: SelectionItem[] }
  | { kind: 'configure'; draft: ExtractDraft }
  | { kind: 'working'; progress: ExtractProgress | null; archives: SelectionItem[] }
  | { kind: 'report'; report: ExtractSummary }
  | { kind: 'toast'; folder: string | null; archives: number | null }
  | { kind: 'settings'; prefs: Preferences };

export type ViewKind = PanelView['kind'];

/** The height, in logical pixels, that the panel asks for in this view. */
export function panelHeight(view: PanelView): number {
  switch (view.kind) {
    case 'empty':
      return 340;
    case 'action':
      return view.archives.length > 6 ? 600 : 460;
    case 'configure':
      return 660;
    case 'working':
      return 440;
    case 'report':
      return 420;
    case 'toast':
      return 360;
    case 'settings':
      return 540;
  }
}

/** The line under the product name in the header. */
export function panelSubtitle(view: PanelView): string {
  switch (view.kind) {
    case 'empty':
      return 'Idle';
    case 'action':
      return view.archives.length === 1 ? (view.archives[0]?.name ?? '') : `${view.archives.length} archives`;
    case 'configure':
      return 'Configure extract';
    case 'working':
      return 'Extracting\u2026';
    case 'report':
      return 'Needs attention';
    case 'toast':
      return 'Done';
    case 'settings':
      return 'Settings';
  }
}
