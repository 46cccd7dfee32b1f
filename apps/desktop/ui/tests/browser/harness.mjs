// Starts Debian's Chromium on the built page, with the fake host of fake-host.js in place of
// the desktop program.
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './chromium.mjs';
import { serveDist } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const UI_ROOT = join(here, '..', '..');
export const DIST = join(UI_ROOT, 'dist');
export const SHOTS = join(UI_ROOT, 'test-results', 'screens');
const FAKE_HOST = readFileSync(join(here, 'fake-host.js'), 'utf8');

/** Commands that the fake host answers with null at once unless a test says otherwise. */
export const QUIET = [
  'plugin:event|listen',
  'plugin:event|unlisten',
  'set_panel_height',
  'cancel_inspect',
  'hide_panel',
  'open_path',
  'start_extract',
  'plugin:window|start_dragging',
  'plugin:autostart|enable',
  'plugin:autostart|disable',
];

export const DEFAULT_PREFS = {
  hotkey: 'Alt+E',
  start_with_windows: false,
  conflict: 'rename',
  multi_routing: 'each_own_subfolder',
  theme: 'system',
};

/** A browser and a server for one test file; `close` ends both. */
export async function startSession() {
  const server = await serveDist(DIST);
  const profile = mkdtempSync(join(tmpdir(), 'quarvelin-ui-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 420, height: 680 },
  });
  mkdirSync(SHOTS, { recursive: true });
  return {
    server,
    context,
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the panel page. `prefs` is the answer to get_preferences (null leaves it open);
 * `auto` adds answers of its own; `motion` is the system's reduced-motion setting and
 * `height` the window's height. Console errors and policy violations are collected.
 */
export async function openPanel(
  session,
  { prefs = DEFAULT_PREFS, auto = {}, colorScheme = 'dark', motion = 'reduce', height } = {},
) {
  const page = await session.context.newPage();
  if (height) await page.setViewportSize({ width: 420, height });
  await page.emulateMedia({ colorScheme, reducedMotion: motion });
  const answers = Object.fromEntries(QUIET.map((c) => [c, null]));
  if (prefs) answers.get_preferences = prefs;
  Object.assign(answers, auto);
  await page.addInitScript(FAKE_HOST);
  await page.addInitScript((a) => Object.assign(window.__host.auto, a), answers);
  const consoleErrors = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error' || /Content Security Policy/i.test(msg.text())) consoleErrors.push(msg.text());
  });
  page.on('pageerror', (err) => consoleErrors.push(String(err)));
  await page.goto(`${session.server.origin}/`);
  await page.locator('.panel-shell').waitFor();
  return { page, consoleErrors };
}

/** Waits until the page has invoked the command `times` times; resolves with the last call. */
export async function waitForCall(page, command, times = 1) {
  await page.waitForFunction(([c, n]) => window.__host.count(c) >= n, [command, times]);
  return page.evaluate((c) => window.__host.last(c), command);
}

export function emit(page, name, payload) {
  return page.evaluate(([n, p]) => window.__host.emit(n, p), [name, payload]);
}

export function answer(page, command, value) {
  return page.evaluate(([c, v]) => window.__host.answer(c, v), [command, value]);
}

/**
 * A view ignores pointer clicks for the double-click time after it appears (500 ms, Windows'
 * default); tests that click a view they have just brought up wait this long first.
 */
export const DOUBLE_CLICK_MS = 500;

export function settleView(page) {
  return page.waitForTimeout(DOUBLE_CLICK_MS + 100);
}

export function shot(page, name) {
  return page.locator('.panel-shell').screenshot({ path: join(SHOTS, `${name}.png`), animations: 'disabled' });
}
