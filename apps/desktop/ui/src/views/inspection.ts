import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';
import { invoke, listenInOrder } from '../host/bridge';
import { readDonePass, readInspectResult } from '../host/payloads';
import type { ArchiveSummary, ExtensionCount, InspectResult, PreviewEntry, SelectionItem } from '../host/records';

export const PREVIEW_LIMIT = 2000;

export interface ArchiveEntry {
  encrypted: boolean;
  extensions: ExtensionCount[];
  files: PreviewEntry[];
  fileCount: number;
  truncated: boolean;
}

export interface InspectionState {
  pass: number;
  probing: boolean;
  order: string[];
  landed: ReadonlySet<string>;
  byArchive: ReadonlyMap<string, ArchiveEntry>;
}

export const INITIAL_INSPECTION: InspectionState = {
  pass: 0,
  probing: false,
  order: [],
  landed: new Set(),
  byArchive: new Map(),
};

export interface PreviewRow {
  path: string;
  size: number;
  archive: string;
}

export interface InspectionDigest {
  probing: boolean;
  done: number;
  total: number;
  locked: ReadonlyMap<string, boolean>;
  extensions: ExtensionCount[];
  files: PreviewRow[];
  truncated: boolean;
  totalFiles: number;
  representedArchives: number;
}

export type InspectionAction =
  | { type: 'start'; pass: number; paths: string[] }
  | { type: 'result'; payload: InspectResult }
  | { type: 'done'; pass: number }
  | { type: 'cancel' }
  | { type: 'reset' };

function entryOf(summary: ArchiveSummary): ArchiveEntry {
  return {
    encrypted: summary.encrypted,
    extensions: summary.extensions,
    files: summary.entries,
    fileCount: summary.fileCount,
    truncated: summary.truncated,
  };
}

export function inspectionReducer(state: InspectionState, action: InspectionAction): InspectionState {
  switch (action.type) {
    case 'start': {
      const kept = new Map<string, ArchiveEntry>();
      for (const path of action.paths) {
        const entry = state.byArchive.get(path);
        if (entry) kept.set(path, entry);
      }
      return {
        pass: action.pass,
        probing: action.paths.length > 0,
        order: action.paths,
        landed: new Set(),
        byArchive: kept,
      };
    }
    case 'result': {
      const { payload } = action;
      if (!payload || payload.pass !== state.pass || !state.order.includes(payload.path)) return state;
      const landed = new Set(state.landed).add(payload.path);
      let byArchive = state.byArchive;
      if (payload.result) byArchive = new Map(byArchive).set(payload.path, entryOf(payload.result));
      return { ...state, landed, byArchive };
    }
    case 'done':
      return action.pass === state.pass && state.probing ? { ...state, probing: false } : state;
    case 'cancel':
      return state.probing ? { ...state, probing: false } : state;
    case 'reset':
      return INITIAL_INSPECTION;
  }
}

export function digestOf(state: InspectionState): InspectionDigest {
  const locked = new Map<string, boolean>();
  const counts = new Map<string, number>();
  const files: PreviewRow[] = [];
  let truncated = false;
  let totalFiles = 0;
  let representedArchives = 0;

  for (const path of state.order) {
    const entry = state.byArchive.get(path);
    if (!entry) continue;
    locked.set(path, entry.encrypted);
    for (const row of entry.extensions) counts.set(row.ext, (counts.get(row.ext) ?? 0) + row.count);
    if (entry.truncated) truncated = true;
    totalFiles += entry.fileCount;
    let added = 0;
    for (const file of entry.files) {
      if (files.length >= PREVIEW_LIMIT) {
        truncated = true;
        break;
      }
      files.push({ path: file.path, size: file.size, archive: path });
      added += 1;
    }
    if (added > 0) representedArchives += 1;
  }

  const extensions = [...counts].map(([ext, count]) => ({ ext, count })).sort((a, b) => a.ext.localeCompare(b.ext));
  return {
    probing: state.probing,
    done: state.landed.size,
    total: state.order.length,
    locked,
    extensions,
    files,
    truncated,
    totalFiles,
    representedArchives,
  };
}

export interface InspectionModel {
  inspection: InspectionDigest;
  start(archives: readonly SelectionItem[], passwords: Record<string, string>): void;
  cancel(): void;
  reset(): void;
}

/** Runs numbered inspection passes on the native side and gathers their results. */
export function useInspectionModel(): InspectionModel {
  const [state, dispatch] = useReducer(inspectionReducer, INITIAL_INSPECTION);
  const counter = useRef(0);

  useEffect(
    () =>
      listenInOrder([
        ['inspect://result', (payload: unknown) => dispatch({ type: 'result', payload: readInspectResult(payload) })],
        ['inspect://done', (payload: unknown) => dispatch({ type: 'done', pass: readDonePass(payload) })],
      ]),
    [],
  );

  const start = useCallback((archives: readonly SelectionItem[], passwords: Record<string, string>) => {
    counter.current += 1;
    const pass = counter.current;
    const paths = archives.map((a) => a.path);
    dispatch({ type: 'start', pass, paths });
    if (paths.length === 0) return;
    invoke('inspect_archives', { paths, passwords, pass }).catch(() => dispatch({ type: 'done', pass }));
  }, []);

  const cancel = useCallback(() => {
    invoke('cancel_inspect').catch(() => {});
    dispatch({ type: 'cancel' });
  }, []);

  const reset = useCallback(() => {
    invoke('cancel_inspect').catch(() => {});
    dispatch({ type: 'reset' });
  }, []);

  const inspection = useMemo(() => digestOf(state), [state]);
  return useMemo(() => ({ inspection, start, cancel, reset }), [inspection, start, cancel, reset]);
}
