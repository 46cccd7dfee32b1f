// Runs the real program as a user would meet it: on a virtual X display with a tray host, in a
// home and runtime folder of its own, driven from outside with xdotool (XTEST input) and, for
// the page, over the web engine's DevTools protocol. Every wait is for a condition; every
// process started here is stopped by its PID.
import { execFile, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = join(here, '..', '..');
export const PROGRAM = process.env.QUARVELIN_PROGRAM ?? join(ROOT, 'build', 'apps', 'desktop', 'quarvelin');
export const RESULTS = join(here, 'results');

const run = promisify(execFile);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls until `check` gives a truthy value, and gives it; fails after `timeout` ms. */
export async function waitFor(check, { timeout = 30000, interval = 50, what = 'a condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? ` (${last.message})` : ''}`);
    await pause(interval);
  }
}

/**
 * Clicks a control of the page as a user would, and again until the click has taken effect.
 * A view ignores the clicks of its first moments (the second click of a double click must
 * not reach what the first one brought up); a user whose click met that window clicks
 * again, and so does this, spaced beyond it.
 */
export async function clickUntil(locator, effect, { what = 'the click to take effect', timeout = 20000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    await locator.click();
    try {
      return await waitFor(effect, { timeout: 700, what });
    } catch (error) {
      if (Date.now() > end) throw error;
    }
  }
}

/** Clicks until the target control is on screen. */
export function clickFor(locator, target, options) {
  return clickUntil(locator, () => target.isVisible(), { what: 'the next control', ...options });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
}

async function stopProcess(child, { grace = 10000 } = {}) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exit = ended(child);
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), grace);
  await exit;
  clearTimeout(timer);
}

/** A window of the X tree: its id, name, class, size and nesting depth. */
function parseTree(text) {
  const windows = [];
  for (const line of text.split('\n')) {
    const match = /^(\s*)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): (?:\("([^"]*)" "([^"]*)"\)|\(\))\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(line);
    if (!match) continue;
    windows.push({
      depth: match[1].length,
      id: match[2],
      name: match[3] ?? '',
      instance: match[4] ?? '',
      className: match[5] ?? '',
      width: Number(match[6]),
      height: Number(match[7]),
    });
  }
  return windows;
}

/**
 * A virtual display with a tray host; on request a compositor (for the transparent corners)
 * and a window manager.
 */
export async function startDesktop({ composite = false, windowManager = false } = {}) {
  const children = [];
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  children.push(xvfb);
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const env = { ...process.env, DISPLAY: display };
  const desktop = {
    display,
    env,
    async x(command, args) {
      const { stdout } = await run(command, args, { env });
      return stdout;
    },
    async tree() {
      return parseTree(await desktop.x('xwininfo', ['-root', '-tree']));
    },
    async mapped(id) {
      return /Map State: IsViewable/.test(await desktop.x('xwininfo', ['-id', id]));
    },
    /** The program's icons embedded in the tray host. */
    async trayIcons() {
      const windows = await desktop.tree();
      const icons = [];
      for (let i = 0; i < windows.length; i += 1) {
        if (windows[i].className !== 'trayer' || windows[i].instance !== 'panel') continue;
        for (let j = i + 1; j < windows.length && windows[j].depth > windows[i].depth; j += 1) {
          if (windows[j].instance === 'quarvelin') icons.push(windows[j]);
        }
      }
      return icons;
    },
    /** The program's windows that are on screen, of the given width when one is given. */
    async shownWindows(width) {
      const found = await desktop.x('xdotool', ['search', '--onlyvisible', '--class', 'quarvelin']).catch(() => '');
      const shown = [];
      for (const decimal of found.split('\n').filter(Boolean)) {
        const id = `0x${Number(decimal).toString(16)}`;
        const geometry = await desktop.geometry(id).catch(() => null);
        if (geometry && (!width || geometry.width === width)) shown.push({ id, ...geometry });
      }
      return shown;
    },
    /** Clicks the tray icon with a mouse button (1 left, 2 middle, 3 right). */
    async clickTray(button = 1) {
      const [icon] = await waitFor(async () => {
        const icons = await desktop.trayIcons();
        return icons.length > 0 && icons;
      }, { what: 'the tray icon' });
      await desktop.x('xdotool', ['mousemove', '--window', icon.id, '11', '15', 'click', String(button)]);
    },
    /** Picks an item of the tray menu by its place (1 "Open panel", 2 "Quit"). */
    async trayMenu(item) {
      await desktop.openTrayMenu();
      await desktop.x('xdotool', ['key', ...Array(item).fill('Down'), 'Return']);
    },
    /** Opens the tray menu and waits until it is on screen. */
    async openTrayMenu() {
      const menuShown = async () => {
        for (const w of await desktop.tree()) {
          if (w.instance === 'quarvelin' && w.width === 121 && w.height === 44 && (await desktop.mapped(w.id))) return true;
        }
        return false;
      };
      // A popup opened while the program is still taking in that its window lost the focus is
      // closed again at once by the toolkit; a user would click once more, and so does this.
      await waitFor(async () => {
        await desktop.clickTray(3);
        try {
          return await waitFor(menuShown, { timeout: 1500 });
        } catch {
          await desktop.keys('Escape');
          return false;
        }
      }, { what: 'the tray menu on screen', timeout: 15000 });
    },
    /** The on-screen rectangle of a window. */
    async geometry(id) {
      const info = await desktop.x('xwininfo', ['-id', id]);
      const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
      return { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'), width: number('Width'), height: number('Height') };
    },
    /** Presses keys through XTEST, as a keyboard would. */
    async keys(...combos) {
      await desktop.x('xdotool', ['key', ...combos]);
    },
    async type(text) {
      await desktop.x('xdotool', ['type', '--delay', '10', text]);
    },
    /** The window id of the dialog with this title while it is on screen, else "". */
    async dialog(title) {
      const found = await desktop.x('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => '');
      return found.trim().split('\n')[0];
    },
    /** Answers an open dialog as a user would: types the paths into its file-name field. */
    async answerFileDialog(title, paths) {
      const shown = () => desktop.dialog(title);
      const id = await waitFor(shown, { what: `the dialog "${title}"` });
      await desktop.x('xdotool', ['windowfocus', '--sync', id]);
      await desktop.type(paths.map((p) => `"${p}"`).join(' '));
      await desktop.keys('Return');
      await waitFor(async () => !(await shown()), { what: 'the dialog closed' });
    },
    /** Answers an open folder dialog: types the folder into its file-name field. */
    async answerFolderDialog(title, folder) {
      const shown = () => desktop.dialog(title);
      const id = await waitFor(shown, { what: `the dialog "${title}"` });
      await desktop.x('xdotool', ['windowfocus', '--sync', id]);
      await desktop.type(folder);
      await desktop.keys('Return');
      await waitFor(async () => !(await shown()), { what: 'the dialog closed' });
    },
    /** A screenshot of the whole (composited) screen. */
    async screenshot(name) {
      mkdirSync(RESULTS, { recursive: true });
      const file = join(RESULTS, `${name}.png`);
      await desktop.x('import', ['-window', 'root', file]);
      return file;
    },
    async close() {
      for (const child of children.reverse()) await stopProcess(child, { grace: 3000 });
    },
  };
  try {
    // The tray host now and then ends at once when it starts on a busy machine; it is started
    // again until its panel is up.
    await waitFor(async () => {
      const tray = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '200', '--height', '32'], {
        env,
        stdio: 'ignore',
      });
      children.push(tray);
      const up = await waitFor(
        async () => {
          if (tray.exitCode !== null || tray.signalCode !== null) return 'ended';
          return (await desktop.tree()).some((w) => w.className === 'trayer' && w.instance === 'panel') && 'up';
        },
        { what: 'the tray host' },
      );
      return up === 'up';
    }, { what: 'a tray host that stays', timeout: 60000 });
    // The compositor draws the desktop behind the panel's transparent corners.
    if (composite) children.push(spawn('xcompmgr', [], { env, stdio: 'ignore' }));
    if (windowManager) {
      children.push(spawn('openbox', [], { env, stdio: 'ignore' }));
      await waitFor(async () => /_NET_SUPPORTING_WM_CHECK\(WINDOW\)/.test(await desktop.x('xprop', ['-root'])), {
        what: 'the window manager',
      });
    }
  } catch (error) {
    await desktop.close();
    throw error;
  }
  return desktop;
}

/** One desktop for the tests of a file, started before them and closed after them. */
export function useDesktop(options) {
  let desktop;
  before(async () => {
    desktop = await startDesktop(options);
  });
  after(() => desktop?.close());
  return new Proxy({}, { get: (_, key) => desktop[key] });
}

/**
 * A user of their own: home, runtime folder, and a recording xdg-open on PATH that writes
 * each path it is given to `opened.txt`.
 */
export function newUser() {
  const root = mkdtempSync(join(tmpdir(), 'quarvelin-e2e-'));
  const home = join(root, 'home');
  const runtime = join(root, 'run');
  const bin = join(root, 'bin');
  const files = join(root, 'files');
  for (const dir of [home, runtime, bin, files]) mkdirSync(dir, { recursive: true });
  chmodSync(runtime, 0o700);
  const openedLog = join(root, 'opened.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const config = join(home, '.config');
  return {
    root,
    home,
    runtime,
    bin,
    files,
    prefsFile: join(config, 'com.quarvelin.desktop', 'preferences.json'),
    autostartDir: join(config, 'autostart'),
    opened: () => (existsSync(openedLog) ? readFileSync(openedLog, 'utf8').split('\n').filter(Boolean) : []),
    autostartEntries: () => (existsSync(join(config, 'autostart')) ? readdirSync(join(config, 'autostart')) : []),
    cleanup: () => rmSync(root, { recursive: true, force: true }),
  };
}

/** The processes that run in the user's home (the program and its web engine helpers). */
export function processesOf(user) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (environ.includes(`HOME=${user.home}`)) found.push(Number(pid));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

/**
 * Starts the program for the user on the desktop; with `ownGroup`, as the leader of a process
 * group of its own, as a terminal starts it, so that its whole group can be signalled.
 */
export async function startProgram(desktop, user, { args = [], env: extra = {}, ownGroup = false } = {}) {
  const port = await freePort();
  const env = {
    ...desktop.env,
    HOME: user.home,
    XDG_RUNTIME_DIR: user.runtime,
    PATH: `${user.bin}:${process.env.PATH}`,
    DBUS_SESSION_BUS_ADDRESS: 'disabled:',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  delete env.XDG_CONFIG_HOME;
  Object.assign(env, extra);
  // Chromium's sandbox needs root's absence or user namespaces, which test machines may lack.
  env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const child = spawn(PROGRAM, args, { env, stdio: ['ignore', 'pipe', 'pipe'], detached: ownGroup });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  child.stdout.resume();
  const exited = ended(child);
  let browser;
  let panelPage;

  const program = {
    child,
    pid: child.pid,
    port,
    exited,
    /** What the program wrote to standard error, without the web engine's DevTools banner. */
    stderr: () =>
      stderr
        .split('\n')
        .filter((line) => !line.startsWith('DevTools listening on '))
        .join('\n')
        .trim(),
    running: () => child.exitCode === null && child.signalCode === null,
    async browser() {
      if (browser) return browser;
      await waitFor(async () => (await fetch(`http://127.0.0.1:${port}/json/version`)).ok, { what: 'the DevTools endpoint' });
      browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
      return browser;
    },
    /** Both pages (the panel's and the hidden copy in "main"), once they are loaded. */
    async pages() {
      const b = await program.browser();
      return waitFor(async () => {
        const pages = b.contexts().flatMap((c) => c.pages());
        if (pages.length < 2) return null;
        for (const page of pages) {
          if (!(await page.evaluate(() => document.readyState === 'complete' && !!document.querySelector('#root *')))) return null;
        }
        return pages;
      }, { what: 'both pages' });
    },
    /** The panel's page: the one that is visible once the panel has been shown. */
    async panel() {
      if (panelPage) return panelPage;
      panelPage = await waitFor(async () => {
        for (const page of await program.pages()) {
          if (await page.evaluate(() => document.visibilityState === 'visible')) return page;
        }
        return null;
      }, { what: 'the panel on screen' });
      return panelPage;
    },
    async panelVisible() {
      const page = await program.panel();
      return page.evaluate(() => document.visibilityState === 'visible');
    },
    /** Hides the panel with the button a user would press (the header's, or a view's own). */
    async closePanel(button = { name: 'Close', exact: true }) {
      const page = await program.panel();
      await clickUntil(page.getByRole('button', button), async () => !(await program.panelVisible()), { what: 'the panel hidden' });
    },
    /** Opens the panel with a left click on the tray icon. */
    async openFromTray() {
      await desktop.clickTray(1);
      await waitFor(() => program.panelVisible(), { what: 'the panel after a tray click' });
    },
    async stop() {
      if (browser) await browser.close().catch(() => {});
      await stopProcess(child);
    },
  };
  return program;
}

/**
 * Makes a ZIP of the files (name → content) with the real 7-Zip, AES-256 with a password;
 * `switches` are further 7-Zip switches (such as a compression method).
 */
export async function makeZip(archive, files, { password, switches = [] } = {}) {
  const source = mkdtempSync(join(tmpdir(), 'quarvelin-zip-'));
  for (const [name, content] of Object.entries(files)) {
    mkdirSync(dirname(join(source, name)), { recursive: true });
    writeFileSync(join(source, name), content);
  }
  const args = ['a', '-tzip', '-bd', '-y', ...switches, archive, ...Object.keys(files)];
  if (password) args.splice(1, 0, `-p${password}`, '-mem=AES256');
  await run('7z', args, { cwd: source });
  rmSync(source, { recursive: true, force: true });
  return archive;
}

/** Picks the archives in the panel's file dialog. */
export async function browse(desktop, panel, archives) {
  await clickUntil(panel.getByRole('button', { name: /Browse for archives/ }), () => desktop.dialog('Choose ZIP or RAR archives'));
  await desktop.answerFileDialog('Choose ZIP or RAR archives', archives);
}

/**
 * Notes, in the page, each "panel://open" that reaches it over the bridge ('open') and each
 * change of its visibility ('visible', 'hidden'), in the order they happen; gives a reader
 * of those notes.
 */
export async function noteOpenings(page) {
  await page.evaluate(() => {
    const transport = window.qt.webChannelTransport;
    const deliver = transport.onmessage;
    window.__openings = [];
    transport.onmessage = (message) => {
      const text = typeof message.data === 'string' ? message.data : JSON.stringify(message.data);
      if (text.includes('"panel://open"')) window.__openings.push('open');
      return deliver.call(transport, message);
    };
    document.addEventListener('visibilitychange', () => window.__openings.push(document.visibilityState));
  });
  return () => page.evaluate(() => window.__openings);
}

/** Whether the 7z on PATH decodes compressed RAR data: its "i" report lists the Rar codecs. */
export async function sevenZipDecodesRar() {
  const { stdout } = await run('7z', ['i']);
  const codecs = stdout.split(/\r?\n\r?\n/).find((section) => section.startsWith('Codecs:')) ?? '';
  return codecs.split(/\r?\n/).some((line) => /\sRar\w*$/.test(line.trimEnd()));
}

export { pause };
