// The records that travel between the page and the native side, as their JSON reads.

export type ArchiveFormat = 'zip' | 'rar';
export type ConflictPolicy = 'overwrite' | 'skip' | 'rename';
export type MultiRouting = 'one_destination' | 'each_own_subfolder' | 'custom';

export interface SelectionItem {
  path: string;
  format: ArchiveFormat;
  name: string;
}

export interface Preferences {
  hotkey: string;
  start_with_windows: boolean;
  conflict: ConflictPolicy;
  multi_routing: MultiRouting;
  theme: string;
}

export const DEFAULT_PREFERENCES: Preferences = {
  hotkey: 'Alt+E',
  start_with_windows: false,
  conflict: 'rename',
  multi_routing: 'each_own_subfolder',
  theme: 'system',
};

export interface ExtensionCount {
  ext: string;
  count: number;
}

export interface PreviewEntry {
  path: string;
  size: number;
}

export interface ArchiveSummary {
  encrypted: boolean;
  extensions: ExtensionCount[];
  entryCount: number;
  entries: PreviewEntry[];
  truncated: boolean;
  fileCount: number;
}

export interface InspectResult {
  pass: number;
  path: string;
  result: ArchiveSummary | null;
  error: string | null;
}

export interface InspectDone {
  pass: number;
  total: number;
  completed: number;
  cancelled: boolean;
}

export interface ExtractProgress {
  archive_index: number;
  archives_total: number;
  current_archive: string;
  current_entry: string | null;
  bytes_done: number;
  bytes_total: number | null;
  fraction: number | null;
}

export interface ExtractFailure {
  archive: string;
  entry: string | null;
  operation: string;
  reason: string;
  technical: string | null;
}

export interface ExtractSummary {
  succeeded: number;
  failed: ExtractFailure[];
  healed: number;
}

export interface ArchiveTarget {
  path: string;
  format: ArchiveFormat;
  destination: string;
  password: string | null;
}

export interface ExtractPlan {
  archives: ArchiveTarget[];
  conflict: ConflictPolicy;
  extensions: string[] | null;
}
