// Starting, opening the panel from the tray and from a second start, quitting.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newUser, processesOf, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

const PANEL_WIDTH = 420;
const panelsShown = async () => (await desktop.shownWindows(PANEL_WIDTH)).length;

test('a start without --hidden opens the panel; the tray opens it again; Quit ends with 0', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    assert.equal(await panelsShown(), 1);
    assert.equal((await desktop.trayIcons()).length, 1);

    // The panel's own close button hides it; a left click on the tray icon brings it back.
    await program.closePanel();
    await program.openFromTray();

    await program.closePanel();
    await desktop.trayMenu(1);
    await waitFor(() => program.panelVisible(), { what: 'the panel after "Open panel"' });

    await desktop.trayMenu(2);
    assert.deepEqual(await program.exited, { code: 0, signal: null });
    await waitFor(() => processesOf(user).length === 0, { what: 'no web engine process left', timeout: 10000 });
    assert.equal(program.stderr(), '');
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('a start with --hidden shows only the tray icon; a second start hands over and ends with 0', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  try {
    await waitFor(async () => (await desktop.trayIcons()).length === 1, { what: 'the tray icon' });
    await program.pages();
    assert.equal(await panelsShown(), 0);

    const second = await startProgram(desktop, user, { args: ['--hidden'] });
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    assert.equal(second.stderr(), '');
    await waitFor(() => program.panelVisible(), { what: "the first instance's panel" });
    assert.equal((await desktop.trayIcons()).length, 1);
    assert.ok(program.running());
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('eight simultaneous starts leave exactly one running instance', async () => {
  const user = newUser();
  const starts = await Promise.all(Array.from({ length: 8 }, () => startProgram(desktop, user, { args: ['--hidden'] })));
  try {
    // Seven hand over and end with 0; one stays.
    await waitFor(() => starts.filter((p) => !p.running()).length === 7, { what: 'seven hand-overs', timeout: 60000 });
    for (const start of starts.filter((p) => !p.running())) {
      assert.deepEqual(await start.exited, { code: 0, signal: null });
    }
    const [primary] = starts.filter((p) => p.running());
    await primary.pages();
    await waitFor(async () => (await desktop.trayIcons()).length === 1, { what: 'one tray icon' });
    // Every hand-over opened the primary's panel.
    await waitFor(() => primary.panelVisible(), { what: "the primary's panel" });
  } finally {
    await Promise.all(starts.map((p) => p.stop()));
    user.cleanup();
  }
});
