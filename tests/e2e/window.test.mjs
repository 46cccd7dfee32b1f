// The panel's window: dragged by its header, with or without a window manager; closed by the
// system for good.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newUser, startDesktop, startProgram, waitFor } from './harness.mjs';

const PANEL_WIDTH = 420;

for (const windowManager of [false, true]) {
  test(`dragging the header moves the panel ${windowManager ? 'through the window manager' : 'without a window manager'}`, async () => {
    const desktop = await startDesktop({ windowManager });
    const user = newUser();
    const program = await startProgram(desktop, user);
    try {
      await program.panel();
      const [panel] = await waitFor(() => desktop.shownWindows(PANEL_WIDTH).then((w) => w.length === 1 && w), { what: 'the panel' });
      const before = await desktop.geometry(panel.id);
      // A press on the header between the brand and its buttons, then the pointer moves away.
      await desktop.x('xdotool', ['mousemove', String(before.x + 210), String(before.y + 22), 'mousedown', '1']);
      for (let step = 1; step <= 12; step += 1) {
        await desktop.x('xdotool', ['mousemove', String(before.x + 210 - 10 * step), String(before.y + 22 + 8 * step)]);
        await new Promise((r) => setTimeout(r, 30));
      }
      await waitFor(async () => (await desktop.geometry(panel.id)).x <= before.x - 80, { what: 'the panel following the pointer' });
      await desktop.x('xdotool', ['mouseup', '1']);
      const after = await desktop.geometry(panel.id);
      assert.ok(after.y >= before.y + 60, `moved down: ${JSON.stringify({ before, after })}`);
      // Once the button is up, the pointer moves alone.
      await desktop.x('xdotool', ['mousemove', '10', '10']);
      const settled = await desktop.geometry(panel.id);
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(await desktop.geometry(panel.id), settled);
    } finally {
      await program.stop();
      user.cleanup();
      await desktop.close();
    }
  });
}

test('a panel the system closed stays gone; the program runs on until Quit', async () => {
  const desktop = await startDesktop({ windowManager: true });
  const user = newUser();
  const program = await startProgram(desktop, user);
  try {
    const page = await program.panel();
    const [panel] = await waitFor(() => desktop.shownWindows(PANEL_WIDTH).then((w) => w.length === 1 && w), { what: 'the panel' });
    const { x, y } = await desktop.geometry(panel.id);
    await desktop.x('xdotool', ['mousemove', String(x + 210), String(y + 150), 'click', '1']);
    await desktop.keys('alt+F4');
    await waitFor(async () => page.isClosed(), { what: 'the panel closed' });
    await desktop.clickTray(1);
    await desktop.keys('alt+e');
    // The hidden copy of the page in "main" still runs and keeps the program going.
    const [hidden] = (await program.browser()).contexts().flatMap((c) => c.pages());
    assert.equal(await hidden.evaluate(() => document.visibilityState), 'hidden');
    assert.deepEqual(await desktop.shownWindows(PANEL_WIDTH), []);
    assert.ok(program.running());
    await desktop.trayMenu(2);
    assert.deepEqual(await program.exited, { code: 0, signal: null });
  } finally {
    await program.stop();
    user.cleanup();
    await desktop.close();
  }
});
