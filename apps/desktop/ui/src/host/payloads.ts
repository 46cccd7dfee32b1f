import { baseName } from '../text/text';
import {
  DEFAULT_PREFERENCES,
  type ArchiveFormat,
  type ArchiveSummary,
  type ConflictPolicy,
  type ExtractFailure,
  type ExtractProgress,
  type ExtractSummary,
  type InspectResult,
  type MultiRouting,
  type Preferences,
  type SelectionItem,
} from './records';

// Readers of what the native side sends. A value of the wrong shape never reaches the views:
// a missing number counts as 0, a missing name is the last part of the path, a missing list
// is empty, and a list entry that cannot be read at all is left out.

type Fields = Record<string, unknown>;

function fields(value: unknown): Fields {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : {};
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function text(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function numberOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

/** Archives of "panel://open" and of `get_selection`; an entry without a path is left out. */
export function readSelectionItems(payload: unknown): SelectionItem[] {
  return list(payload).flatMap((entry) => {
    const f = fields(entry);
    const path = text(f.path);
    if (!path) return [];
    const name = text(f.name) || baseName(path);
    const guessed: ArchiveFormat = name.toLowerCase().endsWith('.rar') ? 'rar' : 'zip';
    return [{ path, name, format: oneOf(f.format, ['zip', 'rar'], guessed) }];
  });
}

export function readProgress(payload: unknown): ExtractProgress {
  const f = fields(payload);
  return {
    archive_index: count(f.archive_index),
    archives_total: count(f.archives_total),
    current_archive: text(f.current_archive),
    current_entry: textOrNull(f.current_entry),
    bytes_done: count(f.bytes_done),
    bytes_total: numberOrNull(f.bytes_total),
    fraction: numberOrNull(f.fraction),
  };
}

function readFailure(entry: unknown): ExtractFailure {
  const f = fields(entry);
  return {
    // The native side names a failure outside any one archive "?".
    archive: text(f.archive, '?'),
    entry: textOrNull(f.entry),
    operation: text(f.operation),
    reason: text(f.reason),
    technical: textOrNull(f.technical),
  };
}

export function readSummary(payload: unknown): ExtractSummary {
  const f = fields(payload);
  return { succeeded: count(f.succeeded), failed: list(f.failed).map(readFailure), healed: count(f.healed) };
}

function readArchiveSummary(value: unknown): ArchiveSummary | null {
  if (value === null || typeof value !== 'object') return null;
  const f = fields(value);
  const extensions = list(f.extensions).flatMap((row) => {
    const r = fields(row);
    return typeof r.ext === 'string' ? [{ ext: r.ext, count: count(r.count) }] : [];
  });
  const entries = list(f.entries).flatMap((row) => {
    const r = fields(row);
    return typeof r.path === 'string' ? [{ path: r.path, size: count(r.size) }] : [];
  });
  return {
    encrypted: f.encrypted === true,
    extensions,
    entryCount: count(f.entryCount),
    entries,
    truncated: f.truncated === true,
    fileCount: count(f.fileCount),
  };
}

export function readInspectResult(payload: unknown): InspectResult {
  const f = fields(payload);
  return { pass: count(f.pass), path: text(f.path), result: readArchiveSummary(f.result), error: textOrNull(f.error) };
}

/** The pass number of "inspect://done". */
export function readDonePass(payload: unknown): number {
  return count(fields(payload).pass);
}

/** The answer of `get_preferences`, each field checked on its own against the defaults. */
export function readPreferences(answer: unknown): Preferences {
  const f = fields(answer);
  const d = DEFAULT_PREFERENCES;
  return {
    hotkey: text(f.hotkey, d.hotkey),
    start_with_windows: typeof f.start_with_windows === 'boolean' ? f.start_with_windows : d.start_with_windows,
    conflict: oneOf<ConflictPolicy>(f.conflict, ['overwrite', 'skip', 'rename'], d.conflict),
    multi_routing: oneOf<MultiRouting>(f.multi_routing, ['one_destination', 'each_own_subfolder', 'custom'], d.multi_routing),
    theme: text(f.theme, d.theme),
  };
}
