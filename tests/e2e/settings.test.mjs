// Settings: saved to preferences.json, kept across a restart, the new hotkey registered at
// once, start-at-login written and removed; a corrupt file starts with the defaults and stays.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { PROGRAM, clickFor, clickUntil, newUser, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

/** Picks an option of a segmented switch. */
const choose = (page, group, option) => {
  const button = page.getByRole('group', { name: group }).getByRole('button', { name: option });
  return clickUntil(button, async () => (await button.getAttribute('aria-pressed')) === 'true', { what: `${group}: ${option}` });
};

const pressed = (page, group) => page.getByRole('group', { name: group }).locator('[aria-pressed="true"]').textContent();

async function openSettings(program) {
  const panel = await program.panel();
  await clickFor(panel.getByRole('button', { name: 'Settings' }), panel.getByRole('group', { name: 'Appearance' }));
  return panel;
}

/** The autostart entry's launch, read back by the desktop-entry quoting rules. */
function autostartLaunch(user) {
  const text = readFileSync(join(user.autostartDir, 'Quarvelin.desktop'), 'utf8');
  const exec = /^Exec=(.*)$/m.exec(text)[1];
  return [...exec.matchAll(/"((?:[^"\\]|\\.)*)"|(\S+)/g)].map((m) => (m[1] !== undefined ? m[1].replace(/\\(.)/g, '$1') : m[2]));
}

test('saved settings survive a restart; the hotkey changes at once; start-at-login comes and goes', async () => {
  const user = newUser();
  let program = await startProgram(desktop, user);
  try {
    let panel = await openSettings(program);
    await clickFor(panel.getByRole('button', { name: 'Record global hotkey' }), panel.getByText('Press shortcut…'));
    await panel.keyboard.press('Control+Shift+KeyK');
    await choose(panel, 'Start with Windows', 'On');
    await choose(panel, 'Appearance', 'Dark');
    await choose(panel, 'Default conflict policy', 'Overwrite');
    await clickUntil(panel.getByRole('button', { name: /Save/ }), () => existsSync(user.prefsFile), { what: 'preferences.json' });
    assert.deepEqual(JSON.parse(readFileSync(user.prefsFile, 'utf8')), {
      hotkey: 'Ctrl+Shift+K',
      start_with_windows: true,
      conflict: 'overwrite',
      multi_routing: 'each_own_subfolder',
      theme: 'dark',
    });
    assert.deepEqual(autostartLaunch(user), [PROGRAM, '--hidden']);

    // The new combination opens the panel; the old one is free again.
    await program.closePanel();
    await desktop.keys('ctrl+shift+k');
    await waitFor(() => program.panelVisible(), { what: 'the panel after Ctrl+Shift+K' });

    await desktop.trayMenu(2);
    assert.equal((await program.exited).code, 0);

    program = await startProgram(desktop, user);
    panel = await openSettings(program);
    assert.equal(await pressed(panel, 'Start with Windows'), 'On');
    assert.equal(await pressed(panel, 'Appearance'), 'Dark');
    assert.equal(await pressed(panel, 'Default conflict policy'), 'Overwrite');

    await choose(panel, 'Start with Windows', 'Off');
    await clickUntil(
      panel.getByRole('button', { name: /Save/ }),
      () => JSON.parse(readFileSync(user.prefsFile, 'utf8')).start_with_windows === false,
      { what: 'the saved switch' },
    );
    assert.deepEqual(user.autostartEntries(), []);
    assert.equal(program.stderr(), '');
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('a corrupt preferences.json starts with the defaults and is left untouched', async () => {
  const user = newUser();
  mkdirSync(dirname(user.prefsFile), { recursive: true });
  writeFileSync(user.prefsFile, '{ "hotkey": "Ctrl+Q", broken');
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  try {
    await program.pages();
    // The default hotkey is the one registered.
    await desktop.keys('alt+e');
    const panel = await openSettings(program);
    assert.equal(await pressed(panel, 'Appearance'), 'System');
    assert.equal(await pressed(panel, 'Default conflict policy'), 'Rename');
    assert.equal(await panel.getByRole('button', { name: 'Record global hotkey' }).textContent(), 'Alt+EChange');
    assert.equal(readFileSync(user.prefsFile, 'utf8'), '{ "hotkey": "Ctrl+Q", broken');
  } finally {
    await program.stop();
    user.cleanup();
  }
});
