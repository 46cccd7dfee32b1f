import { memoryHost } from './memory';
import { DEFAULT_PREFERENCES, type ArchiveSummary, type ExtractPlan, type Preferences } from './records';

// A stand-in for the desktop program under `npm run dev`: plausible answers and events, so
// that every view can be reached in an ordinary browser.

const DOWNLOADS = 'C:\\Users\\demo\\Downloads';

function summaryFor(path: string): ArchiveSummary {
  const locked = path.toLowerCase().endsWith('.rar');
  const names = ['report.pdf', 'notes.txt', 'photo-01.jpg', 'photo-02.jpg', 'data.csv', 'readme.md'];
  const entries = Array.from({ length: 240 }, (_, i) => ({
    path: `folder-${i % 7}/${i}-${names[i % names.length]}`,
    size: 1000 + i * 37,
  }));
  const counts = new Map<string, number>();
  for (const e of entries) {
    const ext = e.path.slice(e.path.lastIndexOf('.') + 1);
    counts.set(ext, (counts.get(ext) ?? 0) + 1);
  }
  return {
    encrypted: locked,
    extensions: [...counts].sort().map(([ext, count]) => ({ ext, count })),
    entryCount: entries.length + 7,
    entries,
    truncated: false,
    fileCount: entries.length,
  };
}

export function startDemoHost(): void {
  const host = memoryHost();
  let prefs: Preferences = { ...DEFAULT_PREFERENCES };
  const later = (ms: number, fn: () => void) => setTimeout(fn, ms);

  for (const quiet of [
    'set_panel_height',
    'hide_panel',
    'cancel_inspect',
    'open_path',
    'plugin:window|start_dragging',
    'plugin:autostart|enable',
    'plugin:autostart|disable',
  ]) {
    host.respond(quiet, () => null);
  }
  host.respond('plugin:autostart|is_enabled', () => prefs.start_with_windows);
  host.respond('get_preferences', () => prefs);
  host.respond('set_preferences', (args) => {
    prefs = args.prefs as Preferences;
    return null;
  });
  host.respond('get_selection', () => [
    { path: `${DOWNLOADS}\\holiday-photos.zip`, format: 'zip', name: 'holiday-photos.zip' },
    { path: `${DOWNLOADS}\\tax-documents.rar`, format: 'rar', name: 'tax-documents.rar' },
  ]);
  host.respond('plugin:dialog|open', (args) => {
    const options = (args.options ?? {}) as { directory?: boolean };
    if (options.directory) return 'C:\\Users\\demo\\Extracted';
    return [`${DOWNLOADS}\\quarterly-report-final-version-2024.zip`, `${DOWNLOADS}\\music.rar`];
  });
  host.respond('inspect_archives', (args) => {
    const paths = args.paths as string[];
    const pass = args.pass as number;
    paths.forEach((path, i) => later(300 + i * 250, () => host.emit('inspect://result', { pass, path, result: summaryFor(path), error: null })));
    later(300 + paths.length * 250, () =>
      host.emit('inspect://done', { pass, total: paths.length, completed: paths.length, cancelled: false }),
    );
    return null;
  });
  host.respond('start_extract', (args) => {
    const plan = args.plan as ExtractPlan;
    const total = Math.max(plan.archives.length, 1);
    const steps = 20;
    for (let s = 0; s <= steps; s += 1) {
      const fraction = s / steps;
      const index = Math.min(Math.floor(fraction * total), total - 1);
      later(150 * s, () =>
        host.emit('extract://progress', {
          archive_index: index,
          archives_total: total,
          current_archive: plan.archives[index]?.path ?? '',
          current_entry: `folder/file-${s}.dat`,
          bytes_done: 0,
          bytes_total: null,
          fraction,
        }),
      );
    }
    later(150 * steps + 100, () => host.emit('extract://finished', { succeeded: plan.archives.length, failed: [], healed: 0 }));
    return null;
  });
}
