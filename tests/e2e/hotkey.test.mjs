// The global hotkey: a press anywhere opens the panel; a combination another program holds is
// reported on standard error.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newUser, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

test('Alt+E opens the panel with an empty selection', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  try {
    const pages = await program.pages();
    for (const page of pages) assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
    await desktop.keys('alt+e');
    const panel = await program.panel();
    // No Explorer here: the selection is empty, and the panel shows its idle view.
    assert.equal(await panel.locator('.brand-copy span').textContent(), 'Idle');
    // Every press opens it again.
    await program.closePanel();
    await desktop.keys('alt+e');
    await waitFor(() => program.panelVisible(), { what: 'the panel after a second press' });
    assert.equal(program.stderr(), '');
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('a combination that another program holds gives the standard-error line and no hotkey', async () => {
  const first = newUser();
  const second = newUser();
  // Two users on one display: the first holds Alt+E, the second cannot have it.
  const holder = await startProgram(desktop, first, { args: ['--hidden'] });
  try {
    await holder.pages();
    const program = await startProgram(desktop, second, { args: ['--hidden'] });
    try {
      await waitFor(() => program.stderr().includes('hotkey register failed'), { what: 'the hotkey failure line' });
      assert.equal(
        program.stderr(),
        'Quarvelin: hotkey register failed (Alt+E): the key combination is already grabbed by another program (X error BadAccess)',
      );
      await program.pages();
      assert.ok(program.running());
      // The press reaches the program that holds it.
      await desktop.keys('alt+e');
      await waitFor(() => holder.panelVisible(), { what: "the holder's panel" });
    } finally {
      await program.stop();
    }
  } finally {
    await holder.stop();
    first.cleanup();
    second.cleanup();
  }
});
