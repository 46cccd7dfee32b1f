// Ending the program while an extraction runs, from the tray's Quit or by a signal from
// outside: the program ends its 7-Zip and what it was writing before it exits with 0, and
// leaves no staging folder and no partial file behind.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { browse, clickUntil, makeZip, newUser, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

const STAGING_PREFIX = '.quarvelin-staging-';

/**
 * Text of random words, which PPMd decodes slowly: four entries of 6 MiB keep 7-Zip busy
 * for several seconds while the archive stays small.
 */
function wordText(bytes) {
  const letters = randomBytes(4096 * 9);
  const words = Array.from({ length: 4096 }, (_, i) => {
    const length = 3 + (letters[i * 9] % 7);
    return Array.from({ length }, (_, j) => String.fromCharCode(97 + (letters[i * 9 + 1 + j] % 26))).join('');
  });
  const picks = randomBytes(bytes);
  const text = Buffer.alloc(bytes);
  let at = 0;
  for (let k = 0; at < bytes - 16; k += 2) at += text.write(`${words[picks.readUInt16LE(k) % 4096]} `, at);
  return text.subarray(0, at);
}

/** The processes whose command line names the path (a zombie has none). */
function processesNaming(path) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
      if (args.some((arg) => arg.includes(path))) found.push({ pid: Number(pid), args });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

const extracting = (archive) => processesNaming(archive).some(({ args }) => args.includes('x'));

/** Every file and folder below the folder, as paths relative to it. */
function entriesBelow(folder) {
  return readdirSync(folder, { recursive: true }).map((name) => ({ name, folder: statSync(join(folder, name)).isDirectory() }));
}

/** Extracts the archive of `files` entries to a named subfolder; returns once 7-Zip runs. */
async function startExtraction(program, archive, files) {
  const panel = await program.panel();
  await browse(desktop, panel, [archive]);
  // The view after it counts the files first, which takes a while for many of them.
  const subfolders = panel.getByRole('button', { name: /Extract to named subfolders/ });
  await clickUntil(subfolders, async () => !(await subfolders.isVisible()), { what: 'the next view' });
  const extract = panel.getByRole('button', { name: new RegExp(`Extract ${files} files`) });
  await extract.waitFor({ timeout: 120000 });
  await clickUntil(extract, async () => (await panel.locator('.brand-copy span').textContent()) !== 'Configure extract');
  await waitFor(() => extracting(archive), { what: '7-Zip extracting' });
}

/** How the program ended: its exit, or "still running" 15 s after it was asked to. */
function exitOf(program) {
  return Promise.race([program.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 15000))]);
}

/**
 * What outlived the program of the extraction, every fault named at once, and how many of the
 * archive's entries are in the destination whole.
 */
function leftBehind(user, archive, destination, contents) {
  const faults = [];
  for (const { pid, args } of processesNaming(archive)) faults.push(`7-Zip outlived the program: ${pid} ${args.join(' ')}`);
  const staged = (name) => name.split('/').some((part) => part.startsWith(STAGING_PREFIX));
  for (const { name, folder } of entriesBelow(user.files)) {
    if (folder && staged(name) && !staged(dirname(name))) faults.push(`a staging folder stayed: ${name}`);
  }
  // In the destination, an entry of the archive is there whole or not at all.
  let whole = 0;
  for (const { name, folder } of existsSync(destination) ? entriesBelow(destination) : []) {
    if (folder || staged(name)) continue;
    if (!(name in contents)) faults.push(`a file the archive does not hold: ${name}`);
    else if (!readFileSync(join(destination, name)).equals(Buffer.from(contents[name]))) faults.push(`a partial file: ${name}`);
    else whole += 1;
  }
  return { faults, whole };
}

/** Ends a 7-Zip the program left behind, so that it stops writing into the folder being removed. */
async function cleanUp(program, user, archive) {
  for (const { pid } of processesNaming(archive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended meanwhile
    }
  }
  await program.stop();
  user.cleanup();
}

/**
 * The ways a user or the system ends the program, each during an extraction: the tray's
 * Quit; SIGTERM (a log-out, a service manager, kill); SIGINT; SIGHUP (the terminal closed);
 * and SIGINT to the program's whole process group, which is what Ctrl+C in a terminal sends.
 */
const endings = [
  { name: 'Quit from the tray', end: () => desktop.trayMenu(2) },
  ...['SIGTERM', 'SIGINT', 'SIGHUP'].map((signal) => ({ name: signal, end: (program) => program.child.kill(signal) })),
  { name: 'SIGINT to its process group', ownGroup: true, end: (program) => process.kill(-program.pid, 'SIGINT') },
];

for (const { name, end, ownGroup } of endings) {
  test(`${name} during an extraction ends 7-Zip and leaves no staging folder or partial file`, async () => {
    const user = newUser();
    const contents = Object.fromEntries([1, 2, 3, 4].map((i) => [`part-${i}.txt`, wordText(6 * 1024 * 1024)]));
    const archive = await makeZip(join(user.files, 'words.zip'), contents, { switches: ['-mm=PPMd', '-mo=16', '-mmem=32m'] });
    const program = await startProgram(desktop, user, { ownGroup });
    try {
      await startExtraction(program, archive, 4);
      // 7-Zip has written part of the first entry, wherever it writes.
      await waitFor(() => entriesBelow(user.files).some(({ name, folder }) => !folder && name.endsWith('.txt') && statSync(join(user.files, name)).size > 0), {
        what: 'the first bytes extracted',
      });
      assert.ok(extracting(archive), 'the extraction ended before the quit: make it larger');

      await end(program);
      assert.deepEqual(await exitOf(program), { code: 0, signal: null });
      const { faults, whole } = leftBehind(user, archive, join(user.files, 'words'), contents);
      assert.deepEqual(faults, []);
      assert.ok(whole < Object.keys(contents).length, 'the extraction ended before the quit: make it larger');
    } finally {
      await cleanUp(program, user, archive);
    }
  });
}

/**
 * A stored ZIP of the files (name → content) at its top level, made by 7-Zip from a folder that
 * holds them alone: more names than a command line takes.
 */
async function zipFolderOf(archive, files) {
  const source = mkdtempSync(join(tmpdir(), 'quarvelin-zip-'));
  try {
    for (const [name, content] of Object.entries(files)) writeFileSync(join(source, name), content);
    await promisify(execFile)('7z', ['a', '-tzip', '-bd', '-y', '-mx=0', archive, '*'], { cwd: source });
  } finally {
    rmSync(source, { recursive: true, force: true });
  }
  return archive;
}

test('Quit while 100,000 files are being placed leaves no staging folder', async () => {
  const user = newUser();
  // At the archive's top level, each one is moved into place by a rename of its own.
  const contents = Object.fromEntries(Array.from({ length: 100000 }, (_, i) => [`file-${String(i).padStart(6, '0')}.txt`, `${i}\n`]));
  const archive = await zipFolderOf(join(user.files, 'many.zip'), contents);
  const program = await startProgram(desktop, user);
  try {
    await startExtraction(program, archive, '100,000');
    // Quit is picked in the menu while 7-Zip still runs, and chosen the moment it has ended,
    // when its files are being placed.
    await desktop.openTrayMenu();
    await desktop.keys('Down', 'Down');
    await waitFor(() => !extracting(archive), { what: '7-Zip done', timeout: 120000, interval: 10 });
    await desktop.keys('Return');

    assert.deepEqual(await exitOf(program), { code: 0, signal: null });
    const { faults, whole } = leftBehind(user, archive, join(user.files, 'many'), contents);
    assert.deepEqual(faults.slice(0, 5), []);
    assert.ok(whole < Object.keys(contents).length, 'the placing ended before the quit');
  } finally {
    await cleanUp(program, user, archive);
  }
});
