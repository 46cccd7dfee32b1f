// Quitting from the tray while an extraction runs: the program ends its 7-Zip and what it
// was writing before it exits, and leaves no partial file behind.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { browse, clickFor, clickUntil, makeZip, newUser, startProgram, useDesktop, waitFor } from './harness.mjs';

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

/** Every file and folder below the folder, as paths relative to it. */
function entriesBelow(folder) {
  return readdirSync(folder, { recursive: true }).map((name) => ({ name, folder: statSync(join(folder, name)).isDirectory() }));
}

test('Quit from the tray during an extraction ends 7-Zip and leaves no partial file', async () => {
  const user = newUser();
  const contents = Object.fromEntries([1, 2, 3, 4].map((i) => [`part-${i}.txt`, wordText(6 * 1024 * 1024)]));
  const archive = await makeZip(join(user.files, 'words.zip'), contents, { switches: ['-mm=PPMd', '-mo=16', '-mmem=32m'] });
  const destination = join(user.files, 'words');
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    await browse(desktop, panel, [archive]);
    const extract = panel.getByRole('button', { name: /Extract 4 files/ });
    await clickFor(panel.getByRole('button', { name: /Extract to named subfolders/ }), extract);
    await clickUntil(extract, async () => (await panel.locator('.brand-copy span').textContent()) !== 'Configure extract');

    // 7-Zip is extracting and has written part of the first entry, wherever it writes.
    await waitFor(() => processesNaming(archive).some(({ args }) => args.includes('x')), { what: '7-Zip extracting' });
    await waitFor(() => entriesBelow(user.files).some(({ name, folder }) => !folder && name.endsWith('.txt') && statSync(join(user.files, name)).size > 0), {
      what: 'the first bytes extracted',
    });
    assert.ok(processesNaming(archive).length > 0, 'the extraction ended before the quit: make it larger');

    await desktop.trayMenu(2);
    const exit = await Promise.race([program.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 15000))]);
    assert.deepEqual(exit, { code: 0, signal: null });

    // Nothing of the extraction outlives the program; every fault is named at once.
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
      else if (!readFileSync(join(destination, name)).equals(contents[name])) faults.push(`a partial file: ${name}`);
      else whole += 1;
    }
    assert.deepEqual(faults, []);
    assert.ok(whole < Object.keys(contents).length, 'the extraction ended before the quit: make it larger');
  } finally {
    // A 7-Zip the program left behind must not go on writing into the folder being removed.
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
});
