import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { emit, openPanel, settleView, startSession, waitForCall } from './harness.mjs';
import { PHOTOS, TAXES } from './scenes.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.close());

const count = (page, command) => page.evaluate((c) => window.__host.count(c), command);

function archivesOf(n) {
  return Array.from({ length: n }, (_, i) => ({ ...PHOTOS, path: `C:\\in\\set-${i}.zip`, name: `set-${i}.zip` }));
}

async function centreOf(locator) {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The window keeps its height between the clicks, as a native window does until the program
// has resized it; `height` also stands for a screen that caps every view at that height.
for (const [archives, height, clicks] of [
  [1, 460, 'double click'],
  [2, 460, 'double click'],
  [7, 600, 'double click'],
  [2, 460, 'two clicks 250 ms apart'],
  [1, 420, 'two clicks 250 ms apart'],
  [2, 420, 'double click'],
]) {
  test(`${clicks} on Extract to named subfolders with ${archives} archive(s) at ${height} px shows the configure view`, async () => {
    const { page, consoleErrors } = await openPanel(session, { height });
    await waitForCall(page, 'plugin:event|listen', 5);
    await emit(page, 'panel://open', archivesOf(archives));
    await settleView(page);
    const at = await centreOf(page.getByRole('button', { name: /Extract to named subfolders/ }));
    if (clicks === 'double click') {
      await page.mouse.dblclick(at.x, at.y);
    } else {
      await page.mouse.click(at.x, at.y);
      await page.waitForTimeout(250);
      await page.mouse.click(at.x, at.y);
    }
    await page.locator('.configure-stack').waitFor();
    const extract = page.getByRole('button', { name: /Extract all/ });
    // The second click did land on the configure view's Extract button.
    const box = await extract.boundingBox();
    assert.ok(at.y >= box.y && at.y <= box.y + box.height, 'the Extract button lies under the pointer');
    await settleView(page);
    assert.equal(await count(page, 'start_extract'), 0);

    // Once the view has settled, a click on the same spot extracts.
    await page.mouse.click(at.x, at.y);
    await waitForCall(page, 'start_extract');
    assert.deepEqual(consoleErrors, []);
  });
}

/** Clicks the button as soon as the element `selector` is on the page, as a user whose click meets it. */
async function clickAsItAppears(page, selector, button) {
  await page.evaluate(
    (sel) =>
      new Promise((resolve) => {
        const check = () => (document.querySelector(sel) ? resolve() : requestAnimationFrame(check));
        check();
      }),
    selector,
  );
  const at = await centreOf(button);
  await page.mouse.click(at.x, at.y);
}

test('a view that arrives under the pointer ignores a press from before it and a click that comes at once', async () => {
  const { page } = await openPanel(session, { height: 460 });
  await waitForCall(page, 'plugin:event|listen', 5);
  await emit(page, 'panel://open', [PHOTOS, TAXES]);
  await settleView(page);

  // A new set of archives arrives while the extract button is held down, and the press ends
  // on the same button well after the double-click time.
  const extract = await centreOf(page.getByRole('button', { name: /Extract to named subfolders/ }));
  await page.mouse.move(extract.x, extract.y);
  await page.mouse.down();
  await emit(page, 'panel://open', [TAXES]);
  await settleView(page);
  await page.mouse.up();
  assert.equal(await page.locator('.configure-stack').count(), 0);

  // The action view arrives from the empty view, and a click comes right after.
  await emit(page, 'panel://open', null);
  await settleView(page);
  await emit(page, 'panel://open', [PHOTOS, TAXES]);
  await page.mouse.click(extract.x, extract.y);
  await settleView(page);
  assert.equal(await page.locator('.configure-stack').count(), 0);
  assert.equal(await count(page, 'inspect_archives'), 0);

  // The done view, 320 ms after a clean finish, and the report view.
  await emit(page, 'extract://progress', { archive_index: 0, archives_total: 1, current_archive: PHOTOS.path, current_entry: null, bytes_done: 0, bytes_total: null, fraction: 0.5 });
  await emit(page, 'extract://finished', { succeeded: 1, failed: [], healed: 0 });
  await clickAsItAppears(page, '.m-done', page.getByRole('button', { name: /Close/ }).last());
  const failed = [{ archive: TAXES.path, entry: null, operation: 'extract_archive', reason: 'bad password', technical: null }];
  await emit(page, 'extract://finished', { succeeded: 0, failed, healed: 0 });
  await clickAsItAppears(page, '.m-hero', page.getByRole('button', { name: /Close/ }).last());
  assert.equal(await count(page, 'hide_panel'), 0);
  await settleView(page);
  await page.getByRole('button', { name: /Close/ }).last().click();
  await waitForCall(page, 'hide_panel');
});

test('a double click on How to use opens the tutorial and leaves it open', async () => {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  await page.getByRole('button', { name: 'How to use' }).dblclick();
  await settleView(page);
  assert.equal(await page.getByRole('dialog').count(), 1);
});

test('repeated clicks send one file dialog and one selection request at a time', async () => {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  await settleView(page);

  const browse = page.getByRole('button', { name: /Browse for archives/ });
  await browse.dblclick();
  await browse.click();
  await page.keyboard.press('Enter');
  const dialog = await waitForCall(page, 'plugin:dialog|open');
  await page.waitForTimeout(100);
  assert.equal(await count(page, 'plugin:dialog|open'), 1);
  await page.evaluate((id) => window.__host.reply(id, true, null), dialog.id);
  await browse.click();
  await waitForCall(page, 'plugin:dialog|open', 2);
  const second = await page.evaluate(() => window.__host.last('plugin:dialog|open'));
  await page.evaluate((id) => window.__host.reply(id, true, null), second.id);

  const read = page.getByRole('button', { name: /Read Explorer selection/ });
  await read.dblclick();
  await read.click();
  const selection = await waitForCall(page, 'get_selection');
  await page.waitForTimeout(100);
  assert.equal(await count(page, 'get_selection'), 1);
  await page.evaluate((id) => window.__host.reply(id, false, 'no Explorer window with a usable selection'), selection.id);
  await settleView(page);
  await read.click();
  await waitForCall(page, 'get_selection', 2);
});
