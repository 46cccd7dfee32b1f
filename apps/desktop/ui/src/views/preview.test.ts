import { filterPreview, pathExtension, selectedFileCount } from './preview';

const row = (path: string) => ({ path, size: 0, archive: 'a' });

describe('preview filter and file count', () => {
  it.each([
    ['docs/Backup.ZIP', 'ZIP'],
    ['.gitignore', null],
    ['photos.old/readme', null],
    ['photos.old\\readme', null],
    ['dir/.env', null],
    ['name.', ''],
    ['a.b.c', 'c'],
  ])('the extension of %s is %j', (path, ext) => {
    expect(pathExtension(path)).toBe(ext);
  });

  const rows = ['docs/Backup.ZIP', 'src/.gitignore', 'photos.old/readme', 'b.txt'].map(row);

  it('shows every row without a choice, and the matching ones after normalising the choice', () => {
    expect(filterPreview(rows, null)).toBe(rows);
    expect(filterPreview(rows, [])).toBe(rows);
    expect(filterPreview(rows, ['zip']).map((r) => r.path)).toEqual(['docs/Backup.ZIP']);
    expect(filterPreview(rows, ['.ZIP', 'txt']).map((r) => r.path)).toEqual(['docs/Backup.ZIP', 'b.txt']);
  });

  it('counts the files of the chosen extensions over whole archives', () => {
    const counts = [
      { ext: 'jpg', count: 5000 },
      { ext: 'txt', count: 3 },
    ];
    expect(selectedFileCount(counts, null, 7777)).toBe(7777);
    expect(selectedFileCount(counts, ['.JPG'], 7777)).toBe(5000);
    expect(selectedFileCount(counts, ['pdf'], 7777)).toBe(0);
  });
});
