import { readPreferences, readSelectionItems, readSummary } from './payloads';
import { DEFAULT_PREFERENCES } from './records';

describe('native payloads', () => {
  it('checks each preference on its own, keeping a theme text it does not know', () => {
    expect(readPreferences(null)).toEqual(DEFAULT_PREFERENCES);
    expect(readPreferences({ hotkey: 5, start_with_windows: 'yes', conflict: 'Skip', multi_routing: 'custom', theme: 'sepia' })).toEqual({
      ...DEFAULT_PREFERENCES,
      multi_routing: 'custom',
      theme: 'sepia',
    });
  });

  it('names archives by their path and tells their format by the name when it is missing', () => {
    expect(readSelectionItems({ path: 'C:\\a.zip' })).toEqual([]);
    expect(readSelectionItems([{ path: 'C:\\in\\B.RAR' }, { path: 'D:/x/c.zip', name: 'c.zip', format: 'rar' }, { path: 5 }])).toEqual([
      { path: 'C:\\in\\B.RAR', name: 'B.RAR', format: 'rar' },
      { path: 'D:/x/c.zip', name: 'c.zip', format: 'rar' },
    ]);
  });

  it('counts missing numbers of a summary as 0 and a failure without an archive as "?"', () => {
    expect(readSummary({ failed: [{ reason: 'x' }], healed: Number.NaN })).toEqual({
      succeeded: 0,
      healed: 0,
      failed: [{ archive: '?', entry: null, operation: '', reason: 'x', technical: null }],
    });
  });
});
