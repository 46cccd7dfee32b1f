import type { ExtractProgress, SelectionItem } from '../host/records';
import { baseName } from '../text/text';

export type QueueState = 'done' | 'now' | 'queued';

export interface WorkingState {
  total: number;
  index: number;
  /** The archive number shown, from 1. */
  n: number;
  fraction: number;
  percentage: number;
  currentPath: string;
  currentItem: SelectionItem | null;
  rowState(i: number): QueueState;
}

/** What the working view shows for a progress record (or none yet) and the run's archives. */
export function workingState(progress: ExtractProgress | null, archives: readonly SelectionItem[]): WorkingState {
  const reported = progress && progress.archives_total ? progress.archives_total : 0;
  const total = reported || archives.length || 1;
  const index = progress ? Math.max(0, Math.floor(Number(progress.archive_index)) || 0) : 0;
  const n = Math.min(index + 1, total);
  const raw = progress ? Number(progress.fraction) : 0;
  const fraction = Number.isFinite(raw) ? Math.min(Math.max(raw, 0), 1) : 0;
  const percentage = Math.floor(fraction * 100 + 0.5);
  const currentPath = progress?.current_archive || archives[index]?.path || '';
  let currentItem: SelectionItem | null = archives[index] ?? null;
  if (!currentItem && currentPath) currentItem = { path: currentPath, name: baseName(currentPath), format: 'zip' };
  const rowState = (i: number): QueueState => {
    if (progress && fraction + 0.000000001 >= (i + 1) / total) return 'done';
    if (progress ? i === index : i === 0) return 'now';
    return 'queued';
  };
  return { total, index, n, fraction, percentage, currentPath, currentItem, rowState };
}
