// The desktop program's start-up, panel opening and memory, on a virtual display with a tray
// host (the whole-program test harness). Prints the median of each measure over its runs.
//
//   node bench/desktop/desktop-bench.mjs [runs]
//
// - cold start: from starting the process (fresh home, nothing cached) to its icon embedded
//   in the tray;
// - tray click: from the click on the icon to the first frame the panel's page draws once
//   it is visible;
// - memory: the proportional set size (PSS) of the whole process tree, idle after start and
//   after the configure view shows a 2,000-entry inspection.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { clickFor, clickUntil, makeZip, newUser, startDesktop, startProgram, waitFor } from '../../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The process and all its descendants. */
function tree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // ended meanwhile
    }
  }
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}

/** PSS of the process tree, in MiB. */
function pss(root) {
  let kib = 0;
  for (const pid of tree(root)) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (match) kib += Number(match[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kib / 1024;
}

/** Waits until the tree's memory stops moving (a 1 MiB band over a second). */
async function settledPss(root) {
  let last = pss(root);
  for (let i = 0; i < 30; i += 1) {
    await new Promise((r) => setTimeout(r, 1000));
    const now = pss(root);
    if (Math.abs(now - last) < 1) return now;
    last = now;
  }
  return last;
}

const desktop = await startDesktop();
const results = { start: [], click: [], idle: [], inspected: [] };
try {
  for (let run = 0; run < runs; run += 1) {
    const user = newUser();
    const begun = Date.now();
    const program = await startProgram(desktop, user, { args: ['--hidden'] });
    try {
      await waitFor(async () => (await desktop.trayIcons()).length === 1, { interval: 5, what: 'the tray icon' });
      results.start.push(Date.now() - begun);

      const pages = await program.pages();
      results.idle.push(await settledPss(program.pid));

      // Each page notes when it first draws after it has become visible.
      for (const page of pages) {
        await page.evaluate(() => {
          document.addEventListener('visibilitychange', () => {
            if (document.visibilityState !== 'visible') return;
            requestAnimationFrame(() => requestAnimationFrame(() => {
              window.__drawnAt = performance.timeOrigin + performance.now();
            }));
          }, { once: true });
        });
      }
      // The pointer rests on the icon first; the time runs from the click alone.
      const [icon] = await desktop.trayIcons();
      await desktop.x('xdotool', ['mousemove', '--window', icon.id, '11', '15']);
      const clicked = Date.now();
      await desktop.x('xdotool', ['click', '1']);
      const panel = await program.panel();
      const drawn = await waitFor(() => panel.evaluate(() => window.__drawnAt), { interval: 5, what: 'the first frame' });
      results.click.push(drawn - clicked);

      const entries = Object.fromEntries(Array.from({ length: 2000 }, (_, i) => [`set/${String(i).padStart(4, '0')}.txt`, `entry ${i}`]));
      const archive = await makeZip(join(user.files, 'many.zip'), entries);
      await clickUntil(panel.getByRole('button', { name: /Browse for archives/ }), () => desktop.dialog('Choose ZIP or RAR archives'));
      await desktop.answerFileDialog('Choose ZIP or RAR archives', [archive]);
      await clickFor(panel.getByRole('button', { name: /Extract to named subfolders/ }), panel.getByRole('button', { name: /Extract 2,000 files/ }), {
        timeout: 60000,
      });
      results.inspected.push(await settledPss(program.pid));
    } finally {
      await program.stop();
      user.cleanup();
    }
  }
} finally {
  await desktop.close();
}

const line = (what, values, unit, target) =>
  console.log(`${what.padEnd(44)} median ${median(values).toFixed(0).padStart(5)} ${unit}  (runs: ${values.map((v) => v.toFixed(0)).join(', ')}; target ${target})`);
line('cold start to the tray icon', results.start, 'ms', '< 1500 ms');
line('tray click to the panel\'s first frame', results.click, 'ms', '< 100 ms');
line('PSS of the process tree, idle', results.idle, 'MiB', '< 240 MiB');
line('PSS after a 2,000-entry inspection', results.inspected, 'MiB', '< 240 MiB');
