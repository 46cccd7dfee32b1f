// Renders the logo marks and the page icon from src/assets/brand/quarvelin-mark.svg with the
// installed Chromium. Run `npm run marks` after changing the drawing and commit the PNGs.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../tests/browser/chromium.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const svg = readFileSync(join(root, 'src/assets/brand/quarvelin-mark.svg'), 'utf8');

const outputs = [
  // [file, size, ink, accent, tile]
  ['src/assets/quarvelin-mark-light-96.png', 96, '#171717', '#9a6b14', null],
  ['src/assets/quarvelin-mark-dark-96.png', 96, '#eceae4', '#e8c07a', null],
  ['public/favicon.png', 32, '#eceae4', '#e8c07a', '#141414'],
];

const profile = mkdtempSync(join(tmpdir(), 'quarvelin-marks-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: CHROMIUM_PATH,
  headless: true,
  args: CHROMIUM_ARGS,
  viewport: { width: 128, height: 128 },
});
try {
  const page = context.pages()[0] ?? (await context.newPage());
  for (const [file, size, ink, accent, tile] of outputs) {
    const background = tile ? `background:${tile};border-radius:${size * 0.22}px;` : '';
    await page.setContent(
      `<!doctype html><html><body style="margin:0;background:transparent">
       <div id="mark" style="width:${size}px;height:${size}px;--mark-ink:${ink};--mark-accent:${accent};${background}">
       ${svg.replace('width="96" height="96"', `width="${size}" height="${size}"`)}
       </div></body></html>`,
    );
    const png = await page.locator('#mark').screenshot({ omitBackground: true });
    writeFileSync(join(root, file), png);
    console.log(`${file}: ${size} x ${size}`);
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
