import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { DEFAULT_PREFS, emit, openPanel, settleView, startSession, waitForCall } from './harness.mjs';
import { PHOTOS, TAXES } from './scenes.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.close());

const texts = (page, selector) => page.locator(selector).allTextContents();

// Each case sends something of the wrong shape and checks what the panel shows instead.
const cases = [
  {
    name: 'a report without its succeeded count',
    async run(page) {
      await emit(page, 'extract://finished', { failed: [{ archive: TAXES.path, reason: 'bad password' }] });
      assert.deepEqual(await texts(page, '.m-brk i'), ['0 done']);
      assert.deepEqual(await texts(page, '.m-row .m-name'), ['tax-documents.rar']);
    },
  },
  {
    name: 'archives without a name, a format or a path',
    async run(page) {
      await emit(page, 'panel://open', [{ path: 'C:\\in\\x.rar' }, { name: 'nowhere.zip' }, 'junk', null, { ...PHOTOS, format: 7 }]);
      assert.deepEqual(await texts(page, '.m-row .m-name'), ['x.rar', PHOTOS.name]);
      assert.deepEqual(await texts(page, '.m-row .m-tag'), ['R', 'Z']);
    },
  },
  {
    name: 'progress with an entry and a fraction that are no text and no number',
    async run(page) {
      await emit(page, 'extract://progress', { current_archive: PHOTOS.path, current_entry: 42, fraction: '0.5' });
      assert.equal(await page.locator('.m-display').textContent(), '0');
      assert.equal(await page.locator('.m-work-name').textContent(), PHOTOS.name);
    },
  },
  {
    name: 'an inspection result with unnamed extensions and entries',
    async run(page) {
      await emit(page, 'panel://open', [PHOTOS, TAXES]);
      await settleView(page);
      await page.getByRole('button', { name: /Extract to named subfolders/ }).click();
      await waitForCall(page, 'inspect_archives');
      const result = { encrypted: false, extensions: [{ count: 3 }, { ext: 'jpg', count: 2 }], entries: [{ size: 1 }, { path: 'a.jpg' }], fileCount: 5 };
      await emit(page, 'inspect://result', { pass: 1, path: PHOTOS.path, result, error: null });
      await emit(page, 'inspect://done', { pass: 1 });
      assert.deepEqual(await texts(page, '.m-chip'), ['.jpg 2']);
      assert.deepEqual(await texts(page, '.v-list .m-name'), ['a.jpg']);
    },
  },
  {
    name: 'preferences whose hotkey is a number',
    prefs: { ...DEFAULT_PREFS, hotkey: 5, conflict: 'sideways' },
    async run(page) {
      assert.deepEqual(await texts(page, '.idle-meta kbd'), ['Alt', 'E']);
    },
  },
];

for (const { name, prefs, run } of cases) {
  test(`the panel reads ${name}`, async () => {
    const { page, consoleErrors } = await openPanel(session, prefs ? { prefs } : {});
    await waitForCall(page, 'plugin:event|listen', 5);
    await run(page);
    assert.equal(await page.locator('.panel-shell').count(), 1);
    assert.deepEqual(consoleErrors, []);
  });
}
