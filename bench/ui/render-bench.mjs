// Render benchmark of the panel page in Debian's Chromium: the size of the main bundle and
// the time to render the configure view with 2,000 preview rows. Run from apps/desktop/ui
// with `npm run bench` (it builds first). Prints medians over several runs.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { DIST, emit, openPanel, settleView, startSession, waitForCall } from '../../apps/desktop/ui/tests/browser/harness.mjs';

const RUNS = Number(process.env.RUNS ?? 25);
const ROWS = 2000;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function bundleSizes() {
  const html = readFileSync(join(DIST, 'index.html'), 'utf8');
  const main = html.match(/src="\/assets\/([^"]+\.js)"/)[1];
  const file = join(DIST, 'assets', main);
  const js = readdirSync(join(DIST, 'assets')).filter((f) => f.endsWith('.js'));
  return { main, bytes: statSync(file).size, gzip: gzipSync(readFileSync(file)).length, scripts: js.length };
}

const archive = { path: 'C:\\bench\\big.zip', format: 'zip', name: 'big.zip' };
const entries = Array.from({ length: ROWS }, (_, i) => ({ path: `dir-${i % 40}/file-${i}.${['jpg', 'txt', 'pdf'][i % 3]}`, size: i }));
const summary = {
  encrypted: false,
  extensions: [
    { ext: 'jpg', count: 667 },
    { ext: 'pdf', count: 666 },
    { ext: 'txt', count: 667 },
  ],
  entryCount: ROWS,
  entries,
  truncated: false,
  fileCount: ROWS,
};

/** One measured render: from the click that arms the draft to the configure view laid out. */
async function measure(page) {
  return page.evaluate(async () => {
    const button = [...document.querySelectorAll('button.m-go')].find((b) => b.textContent.includes('named subfolders'));
    const t0 = performance.now();
    button.click();
    while (!document.querySelector('.configure-stack .v-list')) await Promise.resolve();
    void document.body.offsetHeight;
    const laidOut = performance.now() - t0;
    await new Promise((r) => requestAnimationFrame(() => r()));
    const frame = performance.now() - t0;
    return { laidOut, frame, rows: document.querySelectorAll('.configure-stack .v-list .m-row').length };
  });
}

const session = await startSession();
try {
  const { page } = await openPanel(session);
  await waitForCall(page, 'plugin:event|listen', 5);
  await emit(page, 'panel://open', [archive]);
  // A view ignores pointer clicks for a moment after it appears.
  await settleView(page);
  await page.getByRole('button', { name: /Extract to named subfolders/ }).click();
  await waitForCall(page, 'inspect_archives');
  await emit(page, 'inspect://result', { pass: 1, path: archive.path, result: summary, error: null });
  await emit(page, 'inspect://done', { pass: 1, total: 1, completed: 1, cancelled: false });
  await page.getByText(`${ROWS.toLocaleString('en-US')}`, { exact: true }).first().waitFor();

  const runs = [];
  for (let i = 0; i < RUNS; i += 1) {
    await settleView(page);
    await page.getByRole('button', { name: 'Back' }).click();
    await page.locator('.m-acts .m-go').waitFor();
    await settleView(page);
    runs.push(await measure(page));
  }
  const sizes = bundleSizes();
  const laidOut = runs.map((r) => r.laidOut);
  const frames = runs.map((r) => r.frame);
  console.log(`main bundle ${sizes.main}: ${(sizes.bytes / 1024).toFixed(1)} KiB minified (${sizes.bytes} bytes), ${(sizes.gzip / 1024).toFixed(1)} KiB gzip; ${sizes.scripts} scripts in dist`);
  console.log(`configure view with ${ROWS} preview rows, ${RUNS} runs, ${runs[0].rows} rows in the DOM:`);
  console.log(`  render + commit + layout: median ${median(laidOut).toFixed(2)} ms, first ${laidOut[0].toFixed(2)} ms, max ${Math.max(...laidOut).toFixed(2)} ms`);
  console.log(`  to the next frame:        median ${median(frames).toFixed(2)} ms, first ${frames[0].toFixed(2)} ms`);
} finally {
  await session.close();
}
