// Opening the panel: every page hears "panel://open" before the panel shows, so that the
// panel never shows its previous view first.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newUser, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

// Notes, in the page, each "panel://open" that reaches it over the bridge and each change of
// its visibility, in the order they happen.
function noteOpeningOrder() {
  const transport = window.qt.webChannelTransport;
  const deliver = transport.onmessage;
  window.openingOrder = [];
  transport.onmessage = (message) => {
    const data = typeof message.data === 'string' ? message.data : JSON.stringify(message.data);
    if (data.includes('panel://open')) window.openingOrder.push('open');
    return deliver.call(transport, message);
  };
  document.addEventListener('visibilitychange', () => window.openingOrder.push(document.visibilityState));
}

test('the pages get "panel://open" before the panel becomes visible', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  try {
    const pages = await program.pages();
    for (const page of pages) await page.evaluate(noteOpeningOrder);
    const order = (page) => page.evaluate(() => window.openingOrder);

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
