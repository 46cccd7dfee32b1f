import { DEFAULT_PREFERENCES, type SelectionItem } from '../host/records';
import { item } from '../testing/panel';
import { makeDraft, type ExtractDraft } from '../views/draft';
import { digestOf, INITIAL_INSPECTION } from '../views/inspection';
import { buildPlan, namedSubfolder } from './plan';

const photos: SelectionItem = { path: 'C:\\data\\Photos.ZIP', name: 'Photos.ZIP', format: 'zip' };
const tarred = item('C:\\data\\x.tar.rar');
const other = item('D:\\more\\b.zip');

function draftOf(items: SelectionItem[], change: Partial<ExtractDraft>): ExtractDraft {
  return { ...makeDraft(items, DEFAULT_PREFERENCES), ...change };
}

/** A digest in which the given paths are marked encrypted. */
function lockedDigest(...paths: string[]) {
  const byArchive = new Map(
    paths.map((p) => [p, { encrypted: true, extensions: [], files: [], fileCount: 0, truncated: false }]),
  );
  return digestOf({ ...INITIAL_INSPECTION, order: paths, byArchive });
}

const none = digestOf(INITIAL_INSPECTION);

describe('buildPlan destinations', () => {
  it.each<[string, SelectionItem[], Partial<ExtractDraft>, string[], string | null]>([
    ['each folder, ZIP in capitals', [photos], { routing: 'each_own_subfolder' }, ['C:\\data\\Photos'], 'C:\\data\\Photos'],
    ['each folder, a double extension', [tarred], { routing: 'each_own_subfolder' }, ['C:\\data\\x.tar'], 'C:\\data\\x.tar'],
    [
      'each folder, two archives',
      [photos, tarred],
      { routing: 'each_own_subfolder' },
      ['C:\\data\\Photos', 'C:\\data\\x.tar'],
      null,
    ],
    [
      'each folder, a POSIX path',
      [item('/home/u/set.zip')],
      { routing: 'each_own_subfolder' },
      ['/home/u/set'],
      '/home/u/set',
    ],
    [
      'each folder, a POSIX path with a backslash in names',
      [{ path: '/home/u/my\\files/back\\slash.zip', name: 'back\\slash.zip', format: 'zip' }],
      { routing: 'each_own_subfolder' },
      ['/home/u/my\\files/back\\slash'],
      '/home/u/my\\files/back\\slash',
    ],
    [
      'each folder, mixed separators',
      [item('C:\\data/set.zip')],
      { routing: 'each_own_subfolder' },
      ['C:\\data/set'],
      'C:\\data/set',
    ],
    [
      'one place, trimmed',
      [photos, other],
      { routing: 'one_destination', destinationPath: '  E:\\out  ' },
      ['E:\\out', 'E:\\out'],
      'E:\\out',
    ],
    [
      'custom, two folders',
      [photos, other],
      { routing: 'custom', customDestinations: { [photos.path]: ' F:\\p ', [other.path]: 'G:\\o' } },
      ['F:\\p', 'G:\\o'],
      null,
    ],
    [
      'custom, one folder for both',
      [photos, other],
      { routing: 'custom', customDestinations: { [photos.path]: 'F:\\p', [other.path]: 'F:\\p' } },
      ['F:\\p', 'F:\\p'],
      'F:\\p',
    ],
  ])('%s', (_, items, change, destinations, doneFolder) => {
    const run = buildPlan(draftOf(items, change), none)!;
    expect(run.plan.archives.map((t) => t.destination)).toEqual(destinations);
    expect(run.doneFolder).toBe(doneFolder);
  });

  it('sends nothing for a draft that cannot start', () => {
    expect(buildPlan(draftOf([photos], { routing: 'one_destination' }), none)).toBeNull();
    expect(buildPlan(draftOf([photos, other], { routing: 'custom', customDestinations: { [photos.path]: 'x' } }), none)).toBeNull();
  });
});

describe('namedSubfolder', () => {
  // Always a new folder strictly below the archive's: never the archive's own folder, ".",
  // "..", nor a name Windows shrinks to those by dropping its trailing dots and blanks.
  it.each([
    ['.zip', '_zip'],
    ['..zip', '__zip'],
    ['...zip', '___zip'],
    ['. .zip', '_ _zip'],
    ['   .zip', '   _zip'],
    ['. ..RAR', '_ __RAR'],
    ['Photos.ZIP', 'Photos'],
    ['x.tar.rar', 'x.tar'],
    ['holiday 2023.zip', 'holiday 2023'],
    ['.hidden.zip', '.hidden'],
    ['notes..zip', 'notes.'],
    ['notes .zip', 'notes '],
    ['readme', 'readme'],
    ['', 'archive'],
    ['  ', 'archive'],
  ])('%j in C:\\data gives %j', (name, folder) => {
    expect(namedSubfolder({ path: `C:\\data\\${name}`, name, format: 'zip' })).toBe(`C:\\data\\${folder}`);
  });

  it.each([
    ['a Windows path, "\\" in the name', 'C:\\data\\x.zip', '..\\..\\x.zip', 'C:\\data\\.._.._x'],
    ['a Windows path, "/" in the name', 'C:\\data\\x.zip', '../x.zip', 'C:\\data\\.._x'],
    ['a Windows path, a name that is a separator', 'C:\\data\\x.zip', '\\.zip', 'C:\\data\\_'],
    ['a POSIX path, "/" in the name', '/home/u/x.zip', '../../x.zip', '/home/u/.._.._x'],
    ['a POSIX path, a dot name', '/home/u/..zip', '..zip', '/home/u/__zip'],
  ])('%s cannot climb', (_, path, name, destination) => {
    expect(namedSubfolder({ path, name, format: 'zip' })).toBe(destination);
  });
});

describe('buildPlan passwords, filter and key order', () => {
  it.each([
    ['an archive not marked encrypted', false, 'secret', null],
    ['blanks only', true, '   ', null],
    ['blanks around it', true, '  pa ss  ', 'pa ss'],
    ['nothing typed', true, undefined, null],
  ])('%s', (_, locked, typed, sent) => {
    const passwords = typed === undefined ? {} : { [photos.path]: typed };
    const digest = locked ? lockedDigest(photos.path) : none;
    const run = buildPlan(draftOf([photos], { routing: 'each_own_subfolder', passwords }), digest)!;
    expect(run.plan.archives[0]!.password).toBe(sent);
  });

  it('sends no filter for an emptied extension list, and the chosen ones otherwise', () => {
    const emptied = buildPlan(draftOf([photos], { routing: 'each_own_subfolder', extensions: [] }), none)!;
    expect(emptied.plan.extensions).toBeNull();
    const chosen = buildPlan(draftOf([photos], { routing: 'each_own_subfolder', extensions: ['pdf', 'jpg'] }), none)!;
    expect(chosen.plan.extensions).toEqual(['pdf', 'jpg']);
  });

  it('writes the JSON keys in the order the native reader documents', () => {
    const run = buildPlan(draftOf([photos], { routing: 'each_own_subfolder', conflict: 'overwrite' }), none)!;
    expect(JSON.stringify(run.plan)).toBe(
      '{"archives":[{"path":"C:\\\\data\\\\Photos.ZIP","format":"zip","destination":"C:\\\\data\\\\Photos","password":null}],' +
        '"conflict":"overwrite","extensions":null}',
    );
  });
});
