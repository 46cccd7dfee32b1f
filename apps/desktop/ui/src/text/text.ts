// Text rules for names and paths on the panel. Lengths count UTF-16 code units.

const ELLIPSIS = '\u2026';

/** Replaces A-Z by a-z and leaves every other character as it is. */
export function lowerAscii(text: string): string {
  return text.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));
}

/** The text after the last "/" or "\", the whole text when it holds neither. */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(cut + 1);
}

/** Cuts a text to at most `max` units with an ellipsis inside, keeping a short extension. */
export function shortenText(text: string, max = 28): string {
  if (text.length <= max) return text;
  const dot = text.lastIndexOf('.');
  const ext = dot > 0 && text.length - dot <= 8 ? text.slice(dot) : '';
  const stem = ext ? text.slice(0, dot) : text;
  const room = max - ext.length - 1;
  if (room < 4) return text.slice(0, Math.max(1, max - 1)) + ELLIPSIS;
  const head = Math.ceil(room * 0.55);
  const tail = Math.max(1, room - head);
  return stem.slice(0, head) + ELLIPSIS + stem.slice(stem.length - tail) + ext;
}

/** A folder path as an ellipsis and its last two parts. */
export function shortPath(path: string): string {
  const parts = path.replace(/[\\/]+$/, '').split(/[\\/]/);
  if (parts.length <= 2) return path;
  return `${ELLIPSIS}\\${parts.slice(-2).join('\\')}`;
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
