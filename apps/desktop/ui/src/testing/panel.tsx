// Test support: the panel rendered against the in-memory host, driven as the native side
// and the user would.
import { act, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { memoryHost } from '../host/memory';
import {
  DEFAULT_PREFERENCES,
  type ArchiveSummary,
  type ExtractProgress,
  type Preferences,
  type SelectionItem,
} from '../host/records';
import { PanelRoot } from '../shell/PanelRoot';
import { baseName } from '../text/text';

export const host = memoryHost();

const QUIET = ['set_panel_height', 'cancel_inspect', 'hide_panel', 'open_path', 'start_extract', 'inspect_archives'];

export function item(path: string): SelectionItem {
  const name = baseName(path);
  return { path, name, format: name.toLowerCase().endsWith('.rar') ? 'rar' : 'zip' };
}

export function archives(count: number, format: 'zip' | 'rar' = 'zip'): SelectionItem[] {
  return Array.from({ length: count }, (_, i) => item(`C:\\in\\a${i}.${format}`));
}

export function summary(files: string[], extra: Partial<ArchiveSummary> = {}): ArchiveSummary {
  const counts = new Map<string, number>();
  for (const f of files) {
    const ext = f.includes('.') ? f.slice(f.lastIndexOf('.') + 1).toLowerCase() : '';
    if (ext) counts.set(ext, (counts.get(ext) ?? 0) + 1);
  }
  return {
    encrypted: false,
    extensions: [...counts].sort().map(([ext, count]) => ({ ext, count })),
    entryCount: files.length,
    entries: files.map((path, i) => ({ path, size: i })),
    truncated: false,
    fileCount: files.length,
    ...extra,
  };
}

export function progress(fields: Partial<ExtractProgress> = {}): ExtractProgress {
  return {
    archive_index: 0,
    archives_total: 1,
    current_archive: 'C:\\in\\a0.zip',
    current_entry: null,
    bytes_done: 0,
    bytes_total: null,
    fraction: 0,
    ...fields,
  };
}

/** Delivers a native event and lets React apply it. */
export async function emit(name: string, payload: unknown): Promise<void> {
  await act(async () => {
    host.emit(name, payload);
  });
}

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  await act(async () => {});
}

export function heights(): number[] {
  return host.callsOf('set_panel_height').map((c) => c.args.height as number);
}

/**
 * Renders the panel's root in strict mode, as the page does. With `prefs` (the default),
 * get_preferences is answered and the call waits until the shell's three listeners are
 * attached; with null it stays open.
 */
export async function renderPanel(prefs: Partial<Preferences> | null = {}) {
  for (const command of QUIET) host.respond(command, () => null);
  const view = render(
    <StrictMode>
      <PanelRoot />
    </StrictMode>,
  );
  if (prefs) {
    await waitFor(() => expect(host.last('get_preferences')).toBeDefined());
    await act(async () => host.last('get_preferences')!.answer({ ...DEFAULT_PREFERENCES, ...prefs }));
    await waitFor(() => expect(listening()).toContain('extract://finished'));
  }
  return view;
}

/** The events the page currently listens to, by their listen and unlisten calls. */
export function listening(): string[] {
  const count = new Map<string, number>();
  for (const call of host.calls) {
    const event = call.args.event as string;
    if (call.command === 'plugin:event|listen' && call.settled) count.set(event, (count.get(event) ?? 0) + 1);
    if (call.command === 'plugin:event|unlisten') count.set(event, (count.get(event) ?? 0) - 1);
  }
  return [...count].filter(([, n]) => n > 0).map(([e]) => e);
}

/** Opens the panel with archives and arms "Extract to named subfolders". */
export async function openConfigure(items: SelectionItem[], user: { click(el: Element): Promise<void> }) {
  await emit('panel://open', items);
  await user.click(screen.getByRole('button', { name: /Extract to named subfolders/ }));
  await settle();
}
