import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { DEFAULT_PREFS, emit, openPanel, settleView, shot, startSession, waitForCall } from './harness.mjs';
import { files, LOCKED, PHOTOS, progressOf, summaryOf, TAXES } from './scenes.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.close());

const many = Array.from({ length: 60 }, (_, i) =>
  i % 3 ? { ...PHOTOS, path: `C:\\in\\set-${i}.zip`, name: `set-${i}.zip` } : { ...TAXES, path: `C:\\in\\part-${i}.rar`, name: `part-${i}.rar` },
);

/** Computed colours that only a styled panel has, as [background image, text colour]. */
const paint = (page) =>
  page.locator('.panel-shell').evaluate((el) => [getComputedStyle(el).backgroundImage, getComputedStyle(el).color]);

for (const theme of ['dark', 'light']) {
  test(`every view in the ${theme} theme`, async () => {
    const { page, consoleErrors } = await openPanel(session, {
      prefs: { ...DEFAULT_PREFS, theme },
      colorScheme: theme === 'dark' ? 'light' : 'dark',
    });
    await waitForCall(page, 'plugin:event|listen', 5);
    assert.equal(await page.locator('.panel-shell').getAttribute('data-theme'), theme);
    const [gradient, color] = await paint(page);
    assert.match(gradient, /linear-gradient/);
    assert.equal(color, theme === 'dark' ? 'rgb(236, 234, 228)' : 'rgb(23, 23, 23)');
    assert.match(await page.locator('.brand-mark-img').getAttribute('src'), new RegExp(`quarvelin-mark-${theme}-96`));
    await page.evaluate(() => document.fonts.ready);
    assert.ok(await page.evaluate(() => document.fonts.check('12px Geist') && document.fonts.check('12px "Geist Mono"')));
    await shot(page, `${theme}-empty`);

    await emit(page, 'panel://open', [PHOTOS, TAXES]);
    await shot(page, `${theme}-action`);
    await emit(page, 'panel://open', many);
    await settleView(page);
    await page.getByRole('button', { name: 'Show all 60' }).click();
    await shot(page, `${theme}-action-many`);

    await emit(page, 'panel://open', [PHOTOS, TAXES]);
    await settleView(page);
    await page.getByRole('button', { name: /Extract to named subfolders/ }).click();
    await waitForCall(page, 'inspect_archives');
    await emit(page, 'inspect://result', { pass: 1, path: PHOTOS.path, result: summaryOf(files(300)), error: null });
    await emit(page, 'inspect://result', { pass: 1, path: TAXES.path, result: LOCKED, error: null });
    await emit(page, 'inspect://done', { pass: 1, total: 2, completed: 2, cancelled: false });
    await settleView(page);
    await page.getByRole('button', { name: '.jpg 120' }).click();
    await page.getByRole('button', { name: 'Extract 120 files' }).waitFor();
    await shot(page, `${theme}-configure`);
    await page.getByRole('group', { name: 'Routing' }).getByRole('button', { name: 'Custom' }).click();
    await shot(page, `${theme}-configure-custom`);
    await page.getByRole('group', { name: 'Routing' }).getByRole('button', { name: 'Each folder' }).click();

    await page.getByRole('button', { name: /Extract 120 files/ }).click();
    await waitForCall(page, 'start_extract');
    await shot(page, `${theme}-working-start`);
    await emit(page, 'extract://progress', progressOf(0, 2, 0.31, PHOTOS.path, 'photos/img-0042.jpg'));
    await page.locator('.m-display', { hasText: '31' }).waitFor();
    await shot(page, `${theme}-working`);

    const failed = [
      { archive: TAXES.path, entry: null, operation: 'extract_archive', reason: 'bad password', technical: null },
      { archive: '?', entry: null, operation: 'start', reason: '7-Zip tool not found (install 7-Zip or place 7z.exe beside 7z.dll)', technical: null },
    ];
    await emit(page, 'extract://finished', { succeeded: 1, failed, healed: 2 });
    await shot(page, `${theme}-report`);

    await emit(page, 'extract://progress', progressOf(0, 1, 1, PHOTOS.path));
    await emit(page, 'extract://finished', { succeeded: 1, failed: [], healed: 0 });
    await page.getByText('archive extracted').waitFor();
    await shot(page, `${theme}-done`);

    await page.getByRole('button', { name: 'Settings' }).click();
    await settleView(page);
    await page.getByRole('button', { name: 'Record global hotkey' }).click();
    await page.keyboard.down('Alt');
    await shot(page, `${theme}-settings-recording`);
    await page.keyboard.up('Alt');
    await page.keyboard.press('Escape');
    await shot(page, `${theme}-settings`);
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'How to use' }).click();
    await page.locator('.tutorial-layer.is-open').waitFor();
    await shot(page, `${theme}-tutorial-1`);
    await page.keyboard.press('ArrowRight');
    await shot(page, `${theme}-tutorial-2`);
    await page.keyboard.press('ArrowRight');
    await shot(page, `${theme}-tutorial-3`);
    assert.deepEqual(consoleErrors, []);
    assert.deepEqual(await page.evaluate(() => window.__host.violations), []);
  });
}

test('the system theme is followed live, and the document outside the shell stays dark and transparent', async () => {
  const { page } = await openPanel(session, { colorScheme: 'light' });
  await waitForCall(page, 'plugin:event|listen', 5);
  assert.equal(await page.locator('.panel-shell').getAttribute('data-theme'), 'light');
  const outside = await page.evaluate(() => [
    getComputedStyle(document.body).backgroundColor,
    getComputedStyle(document.documentElement).getPropertyValue('--zq-fg').trim(),
  ]);
  assert.deepEqual(outside, ['rgba(0, 0, 0, 0)', '#eceae4']);
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.locator('.panel-shell[data-theme="dark"]').waitFor();
});

test('the idle scene moves unless reduced motion is asked for, then shows its still picture', async () => {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  const still = await page.locator('.idle-cursor').evaluate((el) => [
    el.getAnimations().length,
    getComputedStyle(el).transform,
    getComputedStyle(el).opacity,
  ]);
  assert.deepEqual(still, [0, 'matrix(1, 0, 0, 1, 108, 14)', '0.7']);
  await page.emulateMedia({ reducedMotion: 'no-preference' });
  await page.waitForFunction(() => document.querySelector('.idle-cursor').getAnimations().length === 1);
  const names = await page.evaluate(() => document.getAnimations().map((a) => a.animationName).sort());
  assert.ok(names.includes('zq-cursor-pick') && names.includes('zq-select-zip') && names.includes('zq-select-rar'));
});
