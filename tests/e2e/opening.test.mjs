// Opening the panel: every page hears "panel://open" before the panel shows, so that the
// panel never shows its previous view first.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newUser, noteOpenings, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

test('the pages get "panel://open" before the panel becomes visible', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  try {
    const pages = await program.pages();
    for (const page of pages) await noteOpenings(page);
    const order = (page) => page.evaluate(() => window.__openings);

    await program.openFromTray();
    const panel = await program.panel();
    const hidden = pages.find((page) => page !== panel);
    assert.deepEqual(await order(panel), ['open', 'visible']);
    await waitFor(async () => (await order(hidden)).length === 1, { what: 'the event in "main"' });

    // Hidden again, then opened by the hotkey.
    await program.closePanel();
    await desktop.keys('alt+e');
    await waitFor(() => program.panelVisible(), { what: 'the panel after the hotkey' });
    await waitFor(async () => (await order(hidden)).length === 2, { what: 'the second event in "main"' });
    assert.deepEqual(await order(panel), ['open', 'visible', 'hidden', 'open', 'visible']);
    assert.deepEqual(await order(hidden), ['open', 'open']);
  } finally {
    await program.stop();
    user.cleanup();
  }
});
