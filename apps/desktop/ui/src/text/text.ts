// Text rules for names and paths on the panel. Lengths count UTF-16 code units.

const ELLIPSIS = '\u2026';

/** Replaces A-Z by a-z and leaves every other character as it is. */
export function lowerAscii(text: string): string {
  return text.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));
}

/**
 * Whether only "/" separates the parts of the path. A path that begins with "/" is a POSIX
 * path, where "\" is a character like any other; every other path is read the Windows way,
 * where both "/" and "\" separate.
 */
function slashOnly(path: string): boolean {
  return path.startsWith('/');
}

/** The position of the path's last separator, or -1 when it holds none. */
export function lastSeparator(path: string): number {
  const slash = path.lastIndexOf('/');
  return slashOnly(path) ? slash : Math.max(slash, path.lastIndexOf('\\'));
}

/** The name with each character that separates the parts of `path` made "_". */
export function withoutSeparators(name: string, path: string): string {
  return name.replace(slashOnly(path) ? /\//g : /[\\/]/g, '_');
}

/** The text after the path's last separator, the whole text when it holds none. */
export function baseName(path: string): string {
  return path.slice(lastSeparator(path) + 1);
}

let graphemeSegmenter: Intl.Segmenter | null | undefined;

function graphemes(): Intl.Segmenter | null {
  if (graphemeSegmenter === undefined) {
    graphemeSegmenter =
      typeof Intl.Segmenter === 'function' ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;
  }
  return graphemeSegmenter;
}

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * Moves a cut at `at` units to the edge of the character it falls in: back to its start, or
 * on to its end with `forward`. A character is a grapheme cluster (a joined emoji, a letter
 * with its marks) where the engine can segment text, else at least a whole surrogate pair.
 */
function cutAt(text: string, at: number, forward: boolean): number {
  if (at <= 0 || at >= text.length) return at;
  const segmenter = graphemes();
  if (segmenter) {
    const cluster = segmenter.segment(text).containing(at);
    if (!cluster || cluster.index === at) return at;
    return forward ? cluster.index + cluster.segment.length : cluster.index;
  }
  if (isHighSurrogate(text.charCodeAt(at - 1)) && isLowSurrogate(text.charCodeAt(at))) return forward ? at + 1 : at - 1;
  return at;
}

/** The first `count` units of the text, or fewer so as to end on a whole character. */
function headOf(text: string, count: number): string {
  return text.slice(0, cutAt(text, count, false));
}

/** The last `count` units of the text, or fewer so as to start on a whole character. */
function tailOf(text: string, count: number): string {
  return text.slice(cutAt(text, text.length - count, true));
}

/**
 * Cuts a text to at most `max` units with an ellipsis inside, keeping a short extension.
 * A cut never splits a character, so the result may be a few units shorter than `max`.
 */
export function shortenText(text: string, max = 28): string {
  if (text.length <= max) return text;
  const dot = text.lastIndexOf('.');
  const ext = dot > 0 && text.length - dot <= 8 ? text.slice(dot) : '';
  const stem = ext ? text.slice(0, dot) : text;
  const room = max - ext.length - 1;
  if (room < 4) return headOf(text, Math.max(1, max - 1)) + ELLIPSIS;
  const head = Math.ceil(room * 0.55);
  const tail = Math.max(1, room - head);
  return headOf(stem, head) + ELLIPSIS + tailOf(stem, tail) + ext;
}

/**
 * A folder path as an ellipsis and its last two parts, joined with "\", or with "/" for a
 * path that only "/" separates.
 */
export function shortPath(path: string): string {
  const posix = slashOnly(path);
  const parts = path.replace(posix ? /\/+$/ : /[\\/]+$/, '').split(posix ? '/' : /[\\/]/);
  if (parts.length <= 2) return path;
  const sep = posix ? '/' : '\\';
  return `${ELLIPSIS}${sep}${parts.slice(-2).join(sep)}`;
}

/** A count with the digit grouping of the page's locale. */
export function grouped(count: number): string {
  return count.toLocaleString();
}

/** The own value of a key in a plain record, never one inherited from Object. */
export function own<T>(record: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;
}

/** Joins class names, leaving out the empty ones. */
export function cls(...names: Array<string | false | null | undefined>): string {
  return names.filter(Boolean).join(' ');
}
