import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { answer, DEFAULT_PREFS, openPanel, settleView, startSession, waitForCall } from './harness.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.close());

test('settings: record a hotkey, switch the theme, load start-at-login on demand and save', async () => {
  const { page, consoleErrors } = await openPanel(session, { auto: { 'plugin:autostart|enable': null } });
  await waitForCall(page, 'plugin:event|listen', 5);
  const scripts = [];
  page.on('request', (r) => {
    if (r.resourceType() === 'script') scripts.push(new URL(r.url()).pathname);
  });

  await page.getByRole('button', { name: 'Settings' }).click();
  await settleView(page);
  await page.getByRole('button', { name: 'Record global hotkey' }).click();
  await page.getByText('Press shortcut…').waitFor();
  await page.keyboard.down('Control');
  await page.locator('.hotkey-pill.is-ghost', { hasText: 'Ctrl' }).waitFor();
  await page.keyboard.press('Shift+KeyK');
  await page.keyboard.up('Control');
  assert.deepEqual(await page.locator('.hotkey-pill').allTextContents(), ['Ctrl', 'Shift', 'K']);

  await page.getByRole('group', { name: 'Start with Windows' }).getByRole('button', { name: 'On' }).click();
  await page.getByRole('group', { name: 'Appearance' }).getByRole('button', { name: 'Light' }).click();
  assert.deepEqual(scripts, []);
  await page.getByRole('button', { name: /Save/ }).click();

  await waitForCall(page, 'plugin:autostart|enable');
  assert.equal(scripts.length, 1, 'the start-at-login chunk is fetched when first needed');
  const saved = await waitForCall(page, 'set_preferences');
  assert.deepEqual(saved.args.prefs, { ...DEFAULT_PREFS, hotkey: 'Ctrl+Shift+K', start_with_windows: true, theme: 'light' });
  await answer(page, 'set_preferences', null);
  await page.locator('.empty-home').waitFor();
  assert.equal(await page.locator('.panel-shell').getAttribute('data-theme'), 'light');
  assert.deepEqual(await page.locator('.idle-meta kbd').allTextContents(), ['Ctrl', 'Shift', 'K']);
  assert.deepEqual(consoleErrors, []);
});

test('a failed save shows its alert and keeps the settings', async () => {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  const alerts = [];
  page.on('dialog', async (d) => {
    alerts.push(`${d.type()}: ${d.message()}`);
    await d.accept();
  });
  await page.getByRole('button', { name: 'Settings' }).click();
  await page.keyboard.press('Enter');
  const saved = await waitForCall(page, 'set_preferences');
  await page.evaluate((id) => window.__host.reply(id, false, 'io error: Access is denied. (os error 5)'), saved.id);
  await page.waitForFunction(() => !document.querySelector('.m-go')?.disabled);
  assert.deepEqual(alerts, ['alert: Could not save settings: io error: Access is denied. (os error 5)']);
  assert.equal(await page.locator('.settings-stack').count(), 1);
  await page.keyboard.press('Escape');
  await page.locator('.empty-home').waitFor();
});

test('the tutorial steps through its three cards and closes', async () => {
  const { page, consoleErrors } = await openPanel(session, { prefs: { ...DEFAULT_PREFS, hotkey: 'Win+Space' } });
  await waitForCall(page, 'plugin:event|listen', 5);
  await page.getByRole('button', { name: 'How to use' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  assert.equal(await page.locator('.tutorial-kicker').textContent(), '1 / 3');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await page.locator('.viz-key').allTextContents(), ['Win', 'SPACE']);
  await settleView(page);
  await page.getByRole('button', { name: 'Next' }).click();
  assert.equal(await page.locator('.tutorial-kicker').textContent(), '3 / 3');
  await page.getByRole('button', { name: 'Got it' }).click();
  await dialog.waitFor({ state: 'detached' });
  // The panel's own keys are back once the tutorial is gone.
  await page.keyboard.press('Enter');
  await waitForCall(page, 'plugin:dialog|open');
  assert.deepEqual(consoleErrors, []);
});
