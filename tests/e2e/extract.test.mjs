// The main road with real archives: browse in the file dialog, configure, type a password,
// extract, watch the progress, reach the done view, open the folder; the same road with
// compressed RAR archives; a corrupt archive's report; and archives named only by dots.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  ROOT,
  browse,
  clickFor,
  clickUntil,
  makeZip,
  newUser,
  sevenZipDecodesRar,
  startProgram,
  useDesktop,
  waitFor,
} from './harness.mjs';

const desktop = useDesktop();

/** Console errors and policy violations of the page from now on. */
async function watchPage(page) {
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluate(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
  });
  return { errors, violations: () => page.evaluate(() => window.__violations) };
}

const subtitle = (page) => page.locator('.brand-copy span').textContent();

/** Extracts to named subfolders with the one password asked for; gives the Extract button. */
async function configureWithPassword(panel, text, files) {
  const password = panel.getByPlaceholder('Password');
  await clickFor(panel.getByRole('button', { name: /Extract to named subfolders/ }), password);
  await password.fill(text);
  await password.blur();
  const extract = panel.getByRole('button', { name: new RegExp(`Extract ${files} files`) });
  await extract.waitFor({ timeout: 30000 });
  return extract;
}

test('two archives, one of them encrypted, extracted beside themselves; then one into a chosen folder, and Open folder', async () => {
  const user = newUser();
  // Enough data for the progress view to show numbers on its way.
  const album = Object.fromEntries(
    Array.from({ length: 120 }, (_, i) => [`album/${String(i).padStart(3, '0')}.jpg`, randomBytes(64 * 1024)]),
  );
  const photos = await makeZip(join(user.files, 'photos.zip'), {
    'beach.jpg': 'sand and sea',
    'album/notes.txt': 'the first summer',
    ...album,
  });
  const secret = await makeZip(join(user.files, 'secret.zip'), { 'plan.txt': 'the treasure is under the oak' }, {
    password: 'open sesame',
  });
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    const watched = await watchPage(panel);

    await browse(desktop, panel, [photos, secret]);
    await panel.getByText('secret.zip').waitFor();
    assert.equal(await subtitle(panel), '2 archives');

    // The inspection lists both with the real 7-Zip: the AES archive asks for its password.
    const extract = await configureWithPassword(panel, 'open sesame', 123);
    // What the progress view shows on the way, as it changes.
    await panel.evaluate(() => {
      window.__progress = [];
      new MutationObserver(() => {
        const shown = document.querySelector('.m-display')?.textContent;
        if (shown && shown !== window.__progress.at(-1)) window.__progress.push(shown);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await clickUntil(extract, async () => (await subtitle(panel)) !== 'Configure extract');

    await panel.getByText('archives extracted').waitFor({ timeout: 60000 });
    const progress = await panel.evaluate(() => window.__progress);
    assert.ok(progress.some((shown) => /^\d+$/.test(shown) && Number(shown) > 0), `progress seen: ${progress}`);
    assert.equal(await subtitle(panel), 'Done');
    assert.equal(readFileSync(join(user.files, 'photos', 'beach.jpg'), 'utf8'), 'sand and sea');
    assert.equal(readFileSync(join(user.files, 'photos', 'album', 'notes.txt'), 'utf8'), 'the first summer');
    assert.equal(readFileSync(join(user.files, 'secret', 'plan.txt'), 'utf8'), 'the treasure is under the oak');

    // One archive into a folder chosen in the folder dialog: the done view offers to open it.
    await program.closePanel({ name: 'Close Esc' });
    await program.openFromTray();
    await browse(desktop, panel, [photos]);
    const chosen = join(user.files, 'the chosen one');
    mkdirSync(chosen);
    await clickUntil(panel.getByRole('button', { name: /Choose a folder/ }), () => desktop.dialog('Extract to folder'));
    await desktop.answerFolderDialog('Extract to folder', chosen);
    await clickUntil(panel.getByRole('button', { name: /Extract 122 files/ }), async () => (await subtitle(panel)) !== 'Configure extract');
    await panel.getByText('archive extracted').waitFor({ timeout: 60000 });
    assert.equal(readFileSync(join(chosen, 'beach.jpg'), 'utf8'), 'sand and sea');
    await clickUntil(panel.getByRole('button', { name: /Open folder/ }), () => user.opened().length === 1, { what: 'the opener' });
    assert.deepEqual(user.opened(), [chosen]);

    assert.deepEqual(watched.errors, []);
    assert.deepEqual(await watched.violations(), []);
    assert.equal(program.stderr(), '');
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('compressed RAR archives, RAR5 and an encrypted RAR4, extracted beside themselves', async () => {
  const user = newUser();
  const copy = (name) => {
    copyFileSync(join(ROOT, 'tests', 'fixtures', 'rar', name), join(user.files, name));
    return join(user.files, name);
  };
  const rar5 = copy('test_read_format_rar5_compressed.rar');
  const rar4 = copy('test_read_format_rar_encryption_data.rar');
  const decodes = await sevenZipDecodesRar();
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    await browse(desktop, panel, [rar5, rar4]);
    await waitFor(async () => (await subtitle(panel)) === '2 archives', { what: 'both archives listed' });
    const extract = await configureWithPassword(panel, '12345678', 3);
    await clickUntil(extract, async () => (await subtitle(panel)) !== 'Configure extract');

    const rar4Out = join(user.files, 'test_read_format_rar_encryption_data');
    if (decodes) {
      await panel.getByText('archives extracted').waitFor({ timeout: 60000 });
      const bin = readFileSync(join(user.files, 'test_read_format_rar5_compressed', 'test.bin'));
      assert.equal(createHash('sha256').update(bin).digest('hex'), '588870a2dade35c2650fbb7898c9a9c7f21fce7c281198604e8d0c9737f2c375');
      assert.equal(readFileSync(join(rar4Out, 'foo.txt'), 'utf8'), 'data of foo.txt\n');
      assert.equal(readFileSync(join(rar4Out, 'bar.txt'), 'utf8'), 'data of bar.txt\n');
    } else {
      // Without the RAR decoder 7-Zip writes none of the compressed entries, and says why.
      await panel.getByText('archives need you').waitFor({ timeout: 60000 });
      const reasons = await panel.locator('.m-row .m-meta').allTextContents();
      assert.equal(reasons.length, 2);
      for (const reason of reasons) assert.match(reason, /Unsupported Method/);
    }
    assert.equal(program.stderr(), '');
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('a corrupt archive gives the report view', async () => {
  const user = newUser();
  const broken = join(user.files, 'broken.zip');
  writeFileSync(broken, Buffer.concat([Buffer.from('PK\x03\x04'), Buffer.alloc(200, 0x5a)]));
  const good = await makeZip(join(user.files, 'fine.zip'), { 'ok.txt': 'fine' });
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    await browse(desktop, panel, [broken, good]);
    const extract = panel.getByRole('button', { name: /Extract 1 file/ });
    await clickFor(panel.getByRole('button', { name: /Extract to named subfolders/ }), extract);
    await clickUntil(extract, async () => (await subtitle(panel)) !== 'Configure extract');
    await panel.getByText('archive needs you').waitFor({ timeout: 60000 });
    assert.equal(await panel.locator('.m-row .m-name').first().textContent(), 'broken.zip');
    assert.equal(readFileSync(join(user.files, 'fine', 'ok.txt'), 'utf8'), 'fine');
  } finally {
    await program.stop();
    user.cleanup();
  }
});

/**
 * Picks every archive in a folder in the panel's file dialog, the hidden ones (names that
 * begin with ".") too, as a user would: the folder typed into the file-name field, "Show
 * hidden files" from the context menu of the dialog's list, then all of the list (Ctrl+A) and
 * Open. Typing the names of hidden files does not do: the dialog lists none, and not all of
 * them come through (the first is lost).
 */
async function browseEvery(panel, folder) {
  const title = 'Choose ZIP or RAR archives';
  await clickUntil(panel.getByRole('button', { name: /Browse for archives/ }), () => desktop.dialog(title));
  const id = await desktop.dialog(title);
  await desktop.x('xdotool', ['windowfocus', '--sync', id]);
  await desktop.type(folder);
  await desktop.keys('Return');
  const { width, height } = await desktop.geometry(id);
  const inList = [String(Math.round(width * 0.6)), String(Math.round(height * 0.4))];
  const menu = async () => (await desktop.shownWindows()).find((w) => w.id !== id && w.width < 300 && w.height >= 40 && w.height < 100);
  // A click that only closes the file-name field's completion list is given again.
  await waitFor(async () => {
    await desktop.x('xdotool', ['mousemove', '--window', id, ...inList, 'click', '3']);
    return waitFor(menu, { timeout: 1500 }).catch(() => false);
  }, { what: "the context menu of the dialog's list" });
  await desktop.keys('h');
  await waitFor(async () => !(await menu()), { what: 'the context menu closed' });
  await desktop.keys('ctrl+a', 'alt+o');
  await waitFor(async () => !(await desktop.dialog(title)), { what: 'the dialog closed' });
}

test('archives named only by dots extract into new folders below their own, never over the user\'s files', async () => {
  const user = newUser();
  const projects = join(user.files, 'projects');
  const downloads = join(projects, 'downloads');
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(downloads, 'notes.txt'), 'my downloads notes');
  writeFileSync(join(projects, 'notes.txt'), 'my project notes');
  const names = ['.zip', '..zip', '...zip'];
  const archives = [];
  for (const name of names) archives.push(await makeZip(join(downloads, name), { 'notes.txt': `from ${name}` }));
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    await browseEvery(panel, downloads);
    await waitFor(async () => (await subtitle(panel)) === '3 archives', { what: 'the three archives listed' });
    const extract = panel.getByRole('button', { name: /Extract 3 files/ });
    await clickFor(panel.getByRole('button', { name: /Extract to named subfolders/ }), extract);
    const overwrite = panel.getByRole('group', { name: 'Conflicts' }).getByRole('button', { name: 'Overwrite' });
    await clickUntil(overwrite, async () => (await overwrite.getAttribute('aria-pressed')) === 'true');
    await clickUntil(extract, async () => (await subtitle(panel)) !== 'Configure extract');
    await panel.getByText('archives extracted').waitFor({ timeout: 60000 });

    assert.equal(readFileSync(join(downloads, 'notes.txt'), 'utf8'), 'my downloads notes');
    assert.equal(readFileSync(join(projects, 'notes.txt'), 'utf8'), 'my project notes');
    // Each into a folder of its own, named after the archive with its dots made "_".
    for (const name of names) {
      assert.equal(readFileSync(join(downloads, name.replaceAll('.', '_'), 'notes.txt'), 'utf8'), `from ${name}`);
    }
    assert.equal(program.stderr(), '');
  } finally {
    await program.stop();
    user.cleanup();
  }
});
