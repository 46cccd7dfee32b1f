// Every view of the panel in both themes, on a composited screen (the panel's corners are
// transparent), as Qt's web engine draws them: the screenshots land in results/ to be looked
// at.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { clickFor, clickUntil, makeZip, newUser, startProgram, useDesktop, waitFor } from './harness.mjs';

const ARCHIVES = 'Choose ZIP or RAR archives';

const desktop = useDesktop({ composite: true });

/** A 7-Zip whose extraction waits until the gate file exists, so the progress view holds still. */
function heldSevenZip(user) {
  const gate = join(user.root, 'gate');
  const script = join(user.bin, 'held-7z');
  writeFileSync(script, `#!/bin/sh\nif [ "$1" = x ]; then\n  while [ ! -e '${gate}' ]; do sleep 0.05; done\nfi\nexec 7z "$@"\n`);
  chmodSync(script, 0o755);
  return { program: script, open: () => writeFileSync(gate, '') };
}

for (const theme of ['light', 'dark']) {
  test(`every view in the ${theme} theme`, async () => {
    const user = newUser();
    mkdirSync(dirname(user.prefsFile), { recursive: true });
    writeFileSync(
      user.prefsFile,
      JSON.stringify({ hotkey: 'Alt+E', start_with_windows: false, conflict: 'rename', multi_routing: 'each_own_subfolder', theme }, null, 2),
    );
    const files = Object.fromEntries(
      Array.from({ length: 40 }, (_, i) => [`docs/${['report', 'notes', 'photo', 'data'][i % 4]}-${i}.${['pdf', 'txt', 'jpg', 'csv'][i % 4]}`, `file ${i}`]),
    );
    const photos = await makeZip(join(user.files, 'holiday-photos-2024.zip'), files);
    const locked = await makeZip(join(user.files, 'tax-documents.zip'), { 'statement.pdf': 'numbers' }, { password: 'pw' });
    const broken = join(user.files, 'damaged.zip');
    writeFileSync(broken, 'PK\x03\x04 not really');
    const held = heldSevenZip(user);
    const program = await startProgram(desktop, user, { env: { QUARVELIN_7Z: held.program } });
    const shot = (name) => desktop.screenshot(`${theme}-${name}`);
    try {
      const panel = await program.panel();
      // The panel is sized to each view: wait for the height the page asked for.
      const settled = async () => {
        await waitFor(async () => {
          const a = await panel.evaluate(() => document.documentElement.getBoundingClientRect().height);
          await new Promise((r) => setTimeout(r, 300));
          const b = await panel.evaluate(() => document.documentElement.getBoundingClientRect().height);
          return a === b;
        }, { what: 'the panel at rest' });
        await panel.evaluate(() => document.fonts.ready);
      };
      await settled();
      await shot('1-idle');

      await clickFor(panel.getByRole('button', { name: 'How to use' }), panel.getByRole('dialog'));
      await settled();
      await shot('2-tutorial');
      await panel.keyboard.press('Escape');

      await clickFor(panel.getByRole('button', { name: 'Settings' }), panel.getByRole('group', { name: 'Appearance' }));
      await settled();
      await shot('3-settings');
      const browse = panel.getByRole('button', { name: /Browse for archives/ });
      await clickFor(panel.getByRole('button', { name: /Back/ }), browse);

      await clickUntil(browse, () => desktop.dialog(ARCHIVES));
      await desktop.answerFileDialog(ARCHIVES, [photos, locked]);
      await panel.getByText('tax-documents.zip').waitFor();
      await settled();
      await shot('4-action');

      await clickFor(panel.getByRole('button', { name: /Extract to named subfolders/ }), panel.getByPlaceholder('Password'));
      await panel.getByRole('button', { name: /Extract 41 files/ }).waitFor();
      await settled();
      await shot('5-configure');

      await panel.getByPlaceholder('Password').fill('pw');
      await panel.getByPlaceholder('Password').blur();
      await clickFor(panel.getByRole('button', { name: /Extract 41 files/ }), panel.getByText('per cent · archive 1 of 2'));
      await settled();
      await shot('6-progress');
      held.open();
      await panel.getByText('archives extracted').waitFor({ timeout: 60000 });
      await settled();
      await shot('7-done');
      await program.closePanel({ name: 'Close Esc' });

      await program.openFromTray();
      await clickUntil(browse, () => desktop.dialog(ARCHIVES));
      await desktop.answerFileDialog(ARCHIVES, [broken]);
      const extractNone = panel.getByRole('button', { name: /^Extract 0 files/ });
      await clickFor(panel.getByRole('button', { name: /Extract to named subfolders/ }), extractNone);
      await clickFor(extractNone, panel.getByText('archive needs you'), { timeout: 60000 });
      await settled();
      await shot('8-report');
      assert.equal(program.stderr(), '');
    } finally {
      await program.stop();
      user.cleanup();
    }
  });
}
