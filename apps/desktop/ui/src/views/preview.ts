import type { ExtensionCount } from '../host/records';
import { lastSeparator, lowerAscii } from '../text/text';
import type { PreviewRow } from './inspection';

/** The extension of a path: after its last ".", none for dotless and dot-leading names. */
export function pathExtension(path: string): string | null {
  const dot = path.lastIndexOf('.');
  if (dot < 0) return null;
  const sep = lastSeparator(path);
  if (dot <= sep + 1) return null;
  return path.slice(dot + 1);
}

function normalised(chosen: readonly string[]): Set<string> {
  return new Set(chosen.map((e) => lowerAscii(e.startsWith('.') ? e.slice(1) : e)));
}

export function filterPreview(files: readonly PreviewRow[], chosen: readonly string[] | null): readonly PreviewRow[] {
  if (!chosen || chosen.length === 0) return files;
  const wanted = normalised(chosen);
  return files.filter((row) => {
    const ext = pathExtension(row.path);
    return ext !== null && wanted.has(lowerAscii(ext));
  });
}

/** The number of files an extraction with these extensions takes, over the whole archives. */
export function selectedFileCount(
  rows: readonly ExtensionCount[],
  chosen: readonly string[] | null,
  totalFiles: number,
): number {
  if (!chosen || chosen.length === 0) return totalFiles;
  const wanted = normalised(chosen);
  return rows.reduce((sum, row) => (wanted.has(lowerAscii(row.ext)) ? sum + row.count : sum), 0);
}
