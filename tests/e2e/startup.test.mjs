// Start-ups that fail: the exit codes and the one line on standard error.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newUser, startProgram, useDesktop, waitFor } from './harness.mjs';

const desktop = useDesktop();

test('without a display the application cannot be built: the dialog text on standard error, exit code 1', async () => {
  const user = newUser();
  const program = await startProgram({ env: { ...process.env, DISPLAY: '' } }, user);
  try {
    assert.deepEqual(await program.exited, { code: 1, signal: null });
    assert.equal(program.stderr(), 'Quarvelin: Quarvelin could not start.\n\nTechnical detail: no display: DISPLAY is not set');
  } finally {
    user.cleanup();
  }
});

test('a web engine whose helper is missing cannot show the window "main": exit code 101, no tray icon', async () => {
  const user = newUser();
  const missing = `${user.root}/no-such/QtWebEngineProcess`;
  const program = await startProgram(desktop, user, { env: { QTWEBENGINEPROCESS_PATH: missing } });
  try {
    assert.deepEqual(await program.exited, { code: 101, signal: null });
    assert.equal(program.stderr(), `Failed to setup app: the web engine runtime is missing: ${missing} was not found`);
    assert.deepEqual(await desktop.trayIcons(), []);
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('the hand-over reaches a primary that started hidden, whatever the second start carries', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user, { args: ['--hidden'] });
  try {
    await program.pages();
    const second = await startProgram(desktop, user, { args: ['--Hidden', 'some archive.zip'] });
    assert.equal((await second.exited).code, 0);
    await waitFor(() => program.panelVisible(), { what: 'the panel' });
  } finally {
    await program.stop();
    user.cleanup();
  }
});
