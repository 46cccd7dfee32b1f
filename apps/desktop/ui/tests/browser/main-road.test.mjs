import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { answer, emit, openPanel, settleView, startSession, waitForCall } from './harness.mjs';
import { files, LOCKED, PHOTOS, progressOf, summaryOf, TAXES } from './scenes.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.close());

const heights = (page) =>
  page.evaluate(() => window.__host.calls.filter((c) => c.command === 'set_panel_height').map((c) => c.args.height));
const subtitle = (page) => page.locator('.brand-copy span').textContent();

test('open with two archives, configure, extract, follow the progress and reach the done view', async () => {
  const { page, consoleErrors } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);

  await emit(page, 'panel://open', [PHOTOS, TAXES]);
  assert.equal(await subtitle(page), '2 archives');
  await settleView(page);
  await page.getByRole('button', { name: /Extract to named subfolders/ }).click();

  const first = await waitForCall(page, 'inspect_archives');
  assert.deepEqual(first.args, { paths: [PHOTOS.path, TAXES.path], passwords: {}, pass: 1 });
  await emit(page, 'inspect://result', { pass: 1, path: PHOTOS.path, result: summaryOf(files(2000), { fileCount: 2400 }), error: null });
  await emit(page, 'inspect://result', { pass: 1, path: TAXES.path, result: LOCKED, error: null });
  await emit(page, 'inspect://done', { pass: 1, total: 2, completed: 2, cancelled: false });
  await page.getByText('2,000 from 1 of 2 archives').waitFor();

  // The 2,000-row preview renders only the rows near its viewport, also after scrolling.
  await settleView(page);
  const preview = page.locator('.configure-stack > .v-list');
  assert.ok((await preview.locator('.m-row').count()) < 40);
  await preview.evaluate((el) => {
    el.scrollTop = el.scrollHeight;
  });
  await preview.getByText('img-1999.pdf').waitFor();
  assert.ok((await preview.locator('.m-row').count()) < 40);
  // Fewer rows pull a list scrolled to its bottom back to the new bottom.
  await page.getByRole('button', { name: '.txt 400' }).click();
  await preview.getByText('img-1998.txt').waitFor();
  const { top, bound } = await preview.evaluate((el) => ({ top: el.scrollTop, bound: el.scrollHeight - el.clientHeight }));
  assert.equal(top, bound);
  await page.getByRole('button', { name: '.txt 400' }).click();

  await page.getByPlaceholder('Password').fill('  open sesame ');
  await page.getByPlaceholder('Password').blur();
  const second = await waitForCall(page, 'inspect_archives', 2);
  assert.deepEqual(second.args.passwords, { [TAXES.path]: '  open sesame ' });
  assert.equal(second.args.pass, 2);

  await page.getByRole('button', { name: /Extract all/ }).click();
  const started = await waitForCall(page, 'start_extract');
  assert.deepEqual(started.args.plan, {
    archives: [
      { path: PHOTOS.path, format: 'zip', destination: 'C:\\Users\\ana\\Downloads\\holiday-photos-2024', password: null },
      { path: TAXES.path, format: 'rar', destination: 'C:\\Users\\ana\\Downloads\\tax-documents', password: 'open sesame' },
    ],
    conflict: 'rename',
    extensions: null,
  });
  assert.equal(await subtitle(page), 'Extracting…');
  assert.equal(await page.locator('.m-display').textContent(), '—');

  await emit(page, 'extract://progress', progressOf(1, 2, 0.625, TAXES.path, 'statements/2024-03.pdf'));
  await page.locator('.m-display', { hasText: '63' }).waitFor();
  assert.equal(await page.locator('.m-work-sub').textContent(), 'per cent · archive 2 of 2');
  assert.deepEqual(await page.locator('.v-list .m-meta').allTextContents(), ['done', 'now']);

  await emit(page, 'extract://finished', { succeeded: 2, failed: [], healed: 1 });
  await page.getByText('archives extracted').waitFor();
  assert.equal(await subtitle(page), 'Done');
  // Two archives, each into its own folder: there is no one folder to open.
  assert.equal(await page.getByRole('button', { name: /Open folder/ }).count(), 0);

  await page.keyboard.press('Escape');
  await waitForCall(page, 'hide_panel');
  assert.equal(await subtitle(page), 'Idle');
  assert.deepEqual(await heights(page), [340, 460, 660, 440, 360, 340]);
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(await page.evaluate(() => window.__host.violations), []);
});

test('a run with failures shows the report, whose Close hides the panel', async () => {
  const { page, consoleErrors } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  const failed = [
    { archive: TAXES.path, entry: null, operation: 'extract_archive', reason: 'bad password', technical: null },
  ];
  await emit(page, 'extract://finished', { succeeded: 3, failed, healed: 0 });
  await page.getByText('archive needs you').waitFor();
  assert.equal(await page.locator('.m-row .m-name').textContent(), 'tax-documents.rar');
  await settleView(page);
  await page.getByRole('button', { name: /Close/ }).last().click();
  await waitForCall(page, 'hide_panel');
  assert.deepEqual(consoleErrors, []);
});

test('the file dialog, one destination and Open folder', async () => {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  await page.keyboard.press('Enter');
  const browse = await waitForCall(page, 'plugin:dialog|open');
  assert.equal(browse.args.options.title, 'Choose ZIP or RAR archives');
  await page.evaluate((id) => window.__host.reply(id, true, ['D:\\in\\a.ZIP', 'D:\\in\\notes.txt']), browse.id);
  await page.locator('.m-row', { hasText: 'a.ZIP' }).waitFor();

  await settleView(page);
  await page.getByRole('button', { name: /Choose a folder/ }).click();
  const folder = await waitForCall(page, 'plugin:dialog|open', 2);
  assert.equal(folder.args.options.directory, true);
  await answer(page, 'plugin:dialog|open', 'E:\\Extracted');
  await page.locator('.m-opt-l', { hasText: 'Destination' }).waitFor();
  await page.keyboard.press('Enter');
  await waitForCall(page, 'start_extract');
  await emit(page, 'extract://finished', { succeeded: 1, failed: [], healed: 0 });
  await page.getByText('archive extracted').waitFor();
  await settleView(page);
  await page.getByRole('button', { name: /Open folder/ }).click();
  const opened = await waitForCall(page, 'open_path');
  assert.deepEqual(opened.args, { path: 'E:\\Extracted' });
});

test('POSIX paths keep a backslash inside their names', async () => {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  await page.keyboard.press('Enter');
  const browse = await waitForCall(page, 'plugin:dialog|open');
  await page.evaluate((id) => window.__host.reply(id, true, ['/home/u/back\\slash.zip']), browse.id);
  const row = page.locator('.m-row', { hasText: 'slash.zip' });
  await row.waitFor();
  assert.equal(await row.locator('.m-name').textContent(), 'back\\slash.zip');

  await settleView(page);
  await page.getByRole('button', { name: /Choose a folder/ }).click();
  await waitForCall(page, 'plugin:dialog|open', 2);
  await answer(page, 'plugin:dialog|open', '/home/u/back\\files/out place');
  await page.getByText('\u2026/back\\files/out place').waitFor();
});
