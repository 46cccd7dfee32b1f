import { DEFAULT_PREFERENCES } from '../host/records';
import { archives } from '../testing/panel';
import { makeDraft } from '../views/draft';
import { panelHeight, panelSubtitle, type PanelView } from './panelView';

describe('panel height and subtitle', () => {
  const draft = makeDraft(archives(2), DEFAULT_PREFERENCES);
  it.each<[PanelView, number, string]>([
    [{ kind: 'empty' }, 340, 'Idle'],
    [{ kind: 'action', archives: archives(1) }, 460, 'a0.zip'],
    [{ kind: 'action', archives: archives(6) }, 460, '6 archives'],
    [{ kind: 'action', archives: archives(7) }, 600, '7 archives'],
    [{ kind: 'action', archives: archives(1234) }, 600, '1234 archives'],
    [{ kind: 'configure', draft }, 660, 'Configure extract'],
    [{ kind: 'working', progress: null, archives: [] }, 440, 'Extracting…'],
    [{ kind: 'report', report: { succeeded: 0, failed: [], healed: 0 } }, 420, 'Needs attention'],
    [{ kind: 'toast', folder: null, archives: 1 }, 360, 'Done'],
    [{ kind: 'settings', prefs: DEFAULT_PREFERENCES }, 540, 'Settings'],
  ])('%j asks for %i px under "%s"', (view, height, subtitle) => {
    expect(panelHeight(view)).toBe(height);
    expect(panelSubtitle(view)).toBe(subtitle);
  });
});
