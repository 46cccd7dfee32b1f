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
    expect(shortenText('😀'.repeat(20), 10)).toBe('😀😀…😀😀');
  });

  // Whole characters: joined emoji, flags, letters with combining marks, and plain ones.
  const family = '👨\u200d👩\u200d👧\u200d👦';
  const marked = 'e\u0301';
  const texts = [
    `${family}🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉.zip`,
    `${'🇩🇪🇫🇷'.repeat(6)}-${family}.rar`,
    `${marked.repeat(12)}${'a\u0308\u0323'.repeat(5)}.zip`,
    `photos-${family}-summer-${marked}t${marked}.zip`,
  ];
  const boundaries = (text: string) => {
    const at = [0];
    for (const { segment } of new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text)) {
      at.push(at[at.length - 1]! + segment.length);
    }
    return new Set(at);
  };
  const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

  it.each(texts)('never cuts inside a character of %s, at any length', (text) => {
    const edges = boundaries(text);
    for (let max = 2; max < text.length; max += 1) {
      const result = shortenText(text, max);
      expect(result.length).toBeLessThanOrEqual(max);
      expect(result).not.toMatch(loneSurrogate);
      // The result is a head of the text and a tail of it, each cut at a character's edge.
      const [head = '', tail = ''] = result.split('\u2026');
      expect(text.startsWith(head) && edges.has(head.length)).toBe(true);
      expect(text.endsWith(tail) && edges.has(text.length - tail.length)).toBe(true);
    }
  });

  it('cuts at the edges of joined emoji and marked letters', () => {
    expect(shortenText(texts[0]!, 26)).toBe(`${family}…🎉🎉🎉🎉.zip`);
    expect(shortenText(texts[0]!, 20)).toBe('…🎉🎉🎉.zip');
    expect(shortenText(`${marked.repeat(10)}.zip`, 12)).toBe(`${marked.repeat(2)}…${marked}.zip`);
  });

  it('keeps surrogate pairs whole where the engine cannot segment text', async () => {
    const intl = Object.create(Intl) as typeof Intl;
    Object.defineProperty(intl, 'Segmenter', { value: undefined });
    vi.stubGlobal('Intl', intl);
    vi.resetModules();
    const fresh = await import('./text');
    expect(fresh.shortenText('😀'.repeat(20), 10)).toBe('😀😀…😀😀');
    for (let max = 2; max < 16; max += 1) expect(fresh.shortenText(texts[0]!, max)).not.toMatch(loneSurrogate);
    vi.unstubAllGlobals();
  });
});

describe('shortPath', () => {
  it.each([
    ['C:\\Data\\Exports\\2024\\March', '…\\2024\\March'],
    ['D:/Music/Albums/', '…\\Music\\Albums'],
    ['C:\\Data\\', 'C:\\Data\\'],
    ['D:\\', 'D:\\'],
    ['\\\\server\\share\\folder', '…\\share\\folder'],
    ['C:\\Users\\ana/files/out place', '…\\files\\out place'],
    // A path that begins with "/" is split only at "/", and shortened with "/".
    ['/home/u/back\\files/out place', '…/back\\files/out place'],
    ['/srv/a\\b\\c\\d/', '…/srv/a\\b\\c\\d'],
    ['/home/u/', '…/home/u'],
    ['/', '/'],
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
    ['\\\\server\\share\\b.zip', 'b.zip'],
    ['C:\\Data/mixed\\c.zip', 'c.zip'],
    ['/home/u/back\\slash.zip', 'back\\slash.zip'],
    ['/home/u/dir\\', 'dir\\'],
    ['/home/u/', ''],
  ])('baseName of %s is %s', (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });

  it('folds only A-Z', () => {
    expect(lowerAscii('ZIP.Ärger-ÉÉ.RaR')).toBe('zip.Ärger-ÉÉ.rar');
  });
});
