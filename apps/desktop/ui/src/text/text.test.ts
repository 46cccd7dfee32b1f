import { baseName, lowerAscii, shortenText, shortPath } from './text';

describe('shortenText', () => {
  it.each([
    ['quarterly-report-final-version-2024.zip', 28, 'quarterly-rep…rsion-2024.zip'],
    ['quarterly-report-final-version-2024.zip', 34, 'quarterly-report…-version-2024.zip'],
    ['holiday-photos-from-the-summer-trip.rar', 32, 'holiday-photos-…-summer-trip.rar'],
    ['a-very-long-name-without-any-extension-at-all', 28, 'a-very-long-nam…nsion-at-all'],
    ['setup-files-for-the-new-machine.installer', 28, 'setup-files-for…ne.installer'],
    ['.hidden-configuration-folder-backup', 28, '.hidden-configu…older-backup'],
    ['abcdefghij.zipper', 8, 'abcdefg…'],
    ['report.zip', 28, 'report.zip'],
    ['exactly-ten', 11, 'exactly-ten'],
  ])('%s at %i gives %s', (text, max, expected) => {
    const result = shortenText(text, max);
    expect(result).toBe(expected);
    expect(result.length).toBeLessThanOrEqual(max);
  });

  it('cuts at 28 units when no length is given and counts UTF-16 units', () => {
    expect(shortenText('x'.repeat(40))).toHaveLength(28);
    // Each emoji is two units: the cut may split one, but never exceeds the length.
    expect(shortenText('😀'.repeat(20), 10).length).toBe(10);
  });
});

describe('shortPath', () => {
  it.each([
    ['C:\\Data\\Exports\\2024\\March', '…\\2024\\March'],
    ['D:/Music/Albums/', '…\\Music\\Albums'],
    ['C:\\Data\\', 'C:\\Data\\'],
    ['D:\\', 'D:\\'],
    ['\\\\server\\share\\folder', '…\\share\\folder'],
  ])('%s gives %s', (path, expected) => {
    expect(shortPath(path)).toBe(expected);
  });
});

describe('baseName and lowerAscii', () => {
  it.each([
    ['C:\\Data\\report.zip', 'report.zip'],
    ['/home/u/a.rar', 'a.rar'],
    ['C:\\Data\\', ''],
    ['plain.zip', 'plain.zip'],
  ])('baseName of %s is %s', (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });

  it('folds only A-Z', () => {
    expect(lowerAscii('ZIP.Ärger-ÉÉ.RaR')).toBe('zip.Ärger-ÉÉ.rar');
  });
});
