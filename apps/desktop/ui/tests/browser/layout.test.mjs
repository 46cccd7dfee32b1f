import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { DEFAULT_PREFS, emit, openPanel, settleView, startSession, waitForCall } from './harness.mjs';
import { files, LOCKED, PHOTOS, progressOf, summaryOf, TAXES } from './scenes.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.close());

/** The panel body's viewport, content height, offset and thumb. */
const body = (page) =>
  page.evaluate(() => {
    const shell = document.querySelector('.panel-body');
    const el = shell.querySelector('.overlay-scroll');
    return {
      viewport: el.clientHeight,
      content: el.scrollHeight,
      top: el.scrollTop,
      scrollable: shell.classList.contains('is-scrollable'),
      thumb: shell.querySelector('.overlay-scroll-thumb') !== null,
    };
  });

/** Waits until every entry animation has ended and the body has had two frames to measure. */
async function afterEntry(page) {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.animationName !== 'zq-fade-in' || a.playState === 'finished'),
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** Wheels over the body while the view is still entering, then checks it once it has settled. */
async function assertFits(page, view) {
  await page.mouse.move(210, 200);
  await page.mouse.wheel(0, 120);
  await afterEntry(page);
  const state = await body(page);
  assert.ok(state.content <= state.viewport + 1, `${view}: ${state.content} px of content in ${state.viewport} px`);
  assert.deepEqual([state.top, state.scrollable, state.thumb], [0, false, false], view);
}

for (const motion of ['no-preference', 'reduce']) {
  test(`views that fit neither scroll nor show a thumb (motion: ${motion})`, async () => {
    const { page } = await openPanel(session, { motion });
    await waitForCall(page, 'plugin:event|listen', 5);
    await assertFits(page, 'empty');

    await emit(page, 'panel://open', [PHOTOS, TAXES]);
    await assertFits(page, 'action');

    await settleView(page);
    await page.getByRole('button', { name: /Extract to named subfolders/ }).click();
    await page.locator('.configure-stack').waitFor();
    await assertFits(page, 'configure');

    await emit(page, 'extract://progress', progressOf(0, 1, 0.4, PHOTOS.path, 'a.txt'));
    await assertFits(page, 'working');
    await emit(page, 'extract://finished', { succeeded: 1, failed: [], healed: 0 });
    await page.getByText('archive extracted').waitFor();
    await assertFits(page, 'done');
    const failed = [{ archive: TAXES.path, entry: null, operation: 'extract_archive', reason: 'bad password', technical: null }];
    await emit(page, 'extract://finished', { succeeded: 1, failed, healed: 0 });
    await assertFits(page, 'report');

    await page.getByRole('button', { name: 'Settings' }).click();
    await assertFits(page, 'settings');
  });
}

test('content that outgrows the body becomes scrollable, even when no element changes', async () => {
  const { page } = await openPanel(session, { motion: 'no-preference' });
  await waitForCall(page, 'plugin:event|listen', 5);
  await emit(page, 'panel://open', [PHOTOS, TAXES]);
  await afterEntry(page);
  assert.equal((await body(page)).scrollable, false);

  // Only a style sheet outside the body changes: the rows grow past the body's height, and
  // shrink back.
  const tall = await page.addStyleTag({ content: '.m-row { height: 240px; }' });
  await page.waitForFunction(() => document.querySelector('.panel-body').classList.contains('is-scrollable'));
  await page.mouse.move(210, 200);
  await page.mouse.wheel(0, 120);
  await page.waitForFunction(() => document.querySelector('.panel-body .overlay-scroll').scrollTop > 0);
  assert.equal((await body(page)).thumb, true);
  await tall.evaluate((style) => style.remove());
  await page.waitForFunction(() => !document.querySelector('.panel-body').classList.contains('is-scrollable'));
  assert.equal((await body(page)).top, 0);
});

test('section rules and option blocks keep the paddings of the shared controls in every view', async () => {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  const paddings = (selector) => page.locator(selector).evaluateAll((els) => els.map((el) => getComputedStyle(el).padding));

  await emit(page, 'panel://open', [PHOTOS, TAXES]);
  assert.deepEqual(await paddings('.m-rule'), ['14px 12px 7px']);
  await settleView(page);
  await page.getByRole('button', { name: /Extract to named subfolders/ }).click();
  await waitForCall(page, 'inspect_archives');
  await emit(page, 'inspect://result', { pass: 1, path: PHOTOS.path, result: summaryOf(files(20)), error: null });
  await emit(page, 'inspect://result', { pass: 1, path: TAXES.path, result: LOCKED, error: null });
  // Passwords and Preview.
  assert.deepEqual(await paddings('.configure-stack .m-rule'), ['14px 12px 7px', '14px 12px 7px']);
  assert.deepEqual(new Set(await paddings('.configure-stack .m-opt')), new Set(['14px 12px 0px']));

  await page.getByRole('button', { name: 'Settings' }).click();
  assert.deepEqual(await paddings('.settings-stack .m-opt'), Array(4).fill('14px 12px 0px'));
});

/** The elements of `inner`, and the text of `text`, that reach outside the element `outer`. */
const escapes = (page, outer, inner, text = null) =>
  page.evaluate(
    ([o, i, t]) => {
      const box = document.querySelector(o).getBoundingClientRect();
      const outside = (r) => r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1;
      const found = [...document.querySelectorAll(i)].filter((el) => outside(el.getBoundingClientRect())).map((el) => el.textContent);
      if (t) {
        const node = [...document.querySelector(t).childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
        const range = document.createRange();
        range.selectNodeContents(node);
        if (outside(range.getBoundingClientRect())) found.push(node.textContent);
      }
      return found;
    },
    [outer, inner, text],
  );

for (const hotkey of [
  'Ctrl+Shift+Alt+Win+MediaPlayPauseLongName+AnotherVeryLongHandEditedPieceWithoutBreaks',
  `Ctrl+${'X'.repeat(90)}`,
  'Ctrl+Shift+Alt+Win+F12',
]) {
  test(`the hotkey ${hotkey.slice(0, 30)}… stays within the empty view, the tutorial and the recorder`, async () => {
    const { page } = await openPanel(session, { prefs: { ...DEFAULT_PREFS, hotkey } });
    await waitForCall(page, 'plugin:event|listen', 5);
    assert.deepEqual(await escapes(page, '.empty-home', '.idle-meta .kbd, .m-go-l, .m-k', '.idle-status'), []);
    // The selection button's label keeps its one line beside the shortened hint.
    const label = await page.locator('.m-alt .m-go-l').boundingBox();
    assert.ok(label.height < 20, `label ${label.height} px high`);

    await page.getByRole('button', { name: 'How to use' }).click();
    await page.keyboard.press('ArrowRight');
    assert.deepEqual(await escapes(page, '.tutorial-visual', '.viz-key, .viz-plus'), []);
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Settings' }).click();
    assert.deepEqual(await escapes(page, '.hotkey-capture', '.hotkey-pill, .hotkey-side'), []);
  });
}
