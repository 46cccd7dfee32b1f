// The page's policy and the bridge's permission check, in the real web engine.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { newUser, startProgram, useDesktop } from './harness.mjs';

const desktop = useDesktop();

test('the policy comes first in the page and blocks an inline script', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    const first = await panel.evaluate(() => {
      const meta = document.head.firstElementChild;
      return { equiv: meta.getAttribute('http-equiv'), content: meta.getAttribute('content') };
    });
    assert.equal(first.equiv, 'Content-Security-Policy');
    assert.match(first.content, /^default-src 'self'; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}=' 'sha256-[A-Za-z0-9+/]{43}='; /);

    const inline = await panel.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve({ directive: e.violatedDirective, ran: !!window.__inlineRan }), {
            once: true,
          });
          const script = document.createElement('script');
          script.textContent = 'window.__inlineRan = true';
          document.head.append(script);
        }),
    );
    assert.equal(inline.ran, false);
    assert.match(inline.directive, /^script-src/);

    // Leaving the application's origin is refused.
    await assert.rejects(panel.goto('https://example.com/', { timeout: 10000 }));
    assert.equal(await panel.evaluate(() => location.href), 'quarvelin://localhost/index.html');
  } finally {
    await program.stop();
    user.cleanup();
  }
});

test('operations outside the grant, or that the program lacks, are rejected with a text that names them', async () => {
  const user = newUser();
  const program = await startProgram(desktop, user);
  try {
    const panel = await program.panel();
    // A channel of the test's own over the page's transport, as any script of the page could open.
    const answers = await panel.evaluate(
      (calls) =>
        new Promise((resolve) => {
          new window.QWebChannel(window.qt.webChannelTransport, (channel) => {
            const host = channel.objects.host;
            const got = {};
            host.reply.connect((id, ok, json) => {
              if (!(id in calls)) return;
              got[id] = { ok, text: JSON.parse(json) };
              if (Object.keys(got).length === Object.keys(calls).length) resolve(got);
            });
            for (const [id, command] of Object.entries(calls)) host.invoke(Number(id), command, '{}');
          });
        }),
      { 900001: 'plugin:window|set_size', 900002: 'plugin:window|set_focus', 900003: 'no_such_command', 900004: 'plugin:autostart|is_enabled' },
    );
    assert.equal(answers[900001].ok, false);
    assert.match(answers[900001].text, /plugin:window\|set_size/);
    assert.equal(answers[900002].ok, false);
    assert.match(answers[900002].text, /plugin:window\|set_focus is not available/);
    assert.deepEqual(answers[900003], { ok: false, text: 'command no_such_command not found' });
    assert.deepEqual(answers[900004], { ok: true, text: false });
  } finally {
    await program.stop();
    user.cleanup();
  }
});
