import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DIST } from './harness.mjs';

function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.toString('latin1', 1, 4), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

test('the build holds the page shell, one main bundle, the on-demand chunk, one stylesheet, two fonts and the marks', () => {
  const assets = readdirSync(join(DIST, 'assets')).sort();
  const byKind = (re) => assets.filter((a) => re.test(a));
  assert.equal(byKind(/^index-.*\.js$/).length, 2);
  assert.equal(byKind(/^index-.*\.css$/).length, 1);
  assert.equal(byKind(/^Geist-Variable-.*\.woff2$/).length, 1);
  assert.equal(byKind(/^GeistMono-Variable-.*\.woff2$/).length, 1);
  assert.deepEqual(
    byKind(/\.png$/).map((a) => a.replace(/-[^-]+\.png$/, '')),
    ['quarvelin-mark-dark-96', 'quarvelin-mark-light-96'],
  );
  assert.equal(assets.length, 7);
  for (const mark of byKind(/\.png$/)) assert.deepEqual(pngSize(join(DIST, 'assets', mark)), [96, 96]);
  assert.deepEqual(pngSize(join(DIST, 'favicon.png')), [32, 32]);

  const html = readFileSync(join(DIST, 'index.html'), 'utf8');
  assert.doesNotMatch(html, /<style|style=|<script(?![^>]*\bsrc=)/);
  const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'));
  const order = [
    /<meta charset="UTF-8"/,
    /<link rel="icon" type="image\/png" href="\/favicon.png"/,
    /<meta name="viewport" content="width=device-width, initial-scale=1.0"/,
    /<title>Quarvelin<\/title>/,
    /<script type="module" crossorigin src="\/assets\/index-[^"]+\.js"><\/script>/,
    /<link rel="stylesheet" crossorigin href="\/assets\/index-[^"]+\.css">/,
  ].map((re) => head.search(re));
  assert.ok(order.every((at) => at >= 0), `head items missing: ${order}`);
  assert.deepEqual([...order].sort((a, b) => a - b), order);
  assert.match(html, /<body>\s*<div id="root"><\/div>\s*<\/body>/);

  // The start-at-login chunk is the one that the shell does not reference from the page.
  const main = html.match(/src="\/assets\/(index-[^"]+\.js)"/)[1];
  const chunk = byKind(/^index-.*\.js$/).find((a) => a !== main);
  assert.ok(statSync(join(DIST, 'assets', chunk)).size < 2000);
  assert.match(readFileSync(join(DIST, 'assets', chunk), 'utf8'), /plugin:autostart\|enable/);
  assert.doesNotMatch(readFileSync(join(DIST, 'assets', main), 'utf8'), /plugin:autostart\|enable/);
});
