// History at full size: 30 entries of ~1 MB pictures. Times, in the page (headless
// WebKit through MiniBrowser and headless Chromium, the page's own modules): adding an entry to a full history (store + redraw)
// and entering the main screen (load + redraw), medians of several rounds.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

import { Session, makeHome, startDisplay, startDriver } from '../tests/e2e/harness.mjs';
import { launchBrowser, repoRoot } from '../tests/ui/harness.mjs';

const TYPES = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript' };
const server = http.createServer(async (req, res) => {
  try {
    const path = new URL(req.url, 'http://x').pathname;
    const file = normalize(join(repoRoot, path === '/' ? 'index.html' : decodeURIComponent(path)));
    if (!file.startsWith(repoRoot)) throw new Error('outside');
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch { res.writeHead(404).end(); }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
// The measurement, run inside a page of the repository's own document and modules.
async function measure() {
  const h = await import('/ui/history.js');
  const picture = (i) => `data:image/png;base64,${btoa(String.fromCharCode(i % 256)).slice(0, 2)}${'A'.repeat(1_000_000)}`;
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
  localStorage.clear();
  for (let i = 0; i < 30; i++) h.addToHistory({ prompt: `obrázek ${i}`, dataUrl: picture(i), ts: i });
  await frame();
  const add = [];
  const write = [];
  const enter = [];
  for (let round = 0; round < 7; round++) {
    let t0 = performance.now();
    h.addToHistory({ prompt: `nový ${round}`, dataUrl: picture(100 + round), ts: 100 + round });
    document.getElementById('history-list').offsetHeight;  // include layout
    add.push(performance.now() - t0);
    t0 = performance.now();
    h.flushHistory();  // what runs right after the paint
    write.push(performance.now() - t0);
    await frame();
    t0 = performance.now();
    h.loadHistory();
    h.renderHistory();
    document.getElementById('history-list').offsetHeight;
    enter.push(performance.now() - t0);
    await frame();
  }
  const stored = JSON.parse(localStorage.getItem('qov_history')).length;
  return { add, write, enter, stored };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const report = (engine, r) => console.log(`${engine.padEnd(9)} history of 30 × 1 MB: add an entry ${median(r.add).toFixed(1)} ms ` +
  `(then the storage write after the paint ${median(r.write).toFixed(1)} ms), ` +
  `enter the main screen ${median(r.enter).toFixed(1)} ms (medians of 7; ${r.stored} entries fit the storage quota)`);
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

// WebKit: MiniBrowser driven by WebKitWebDriver, the engine the program runs on.
{
  const display = await startDisplay();
  const home = makeHome();
  const driver = await startDriver({ display: display.display, home: home.home, runtime: home.runtime, keyring: false });
  try {
    const created = await fetch(`${driver.base}/session`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
        binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', args: ['--automation'] } } } }),
      signal: AbortSignal.timeout(30000),
    }).then((r) => r.json());
    const session = new Session(driver.base, created.value.sessionId);
    await session.cmd('POST', '/url', { url: pageUrl });
    await session.cmd('POST', '/timeouts', { script: 120000 });
    report('WebKit', await session.run(measure));
    await session.close();
  } finally {
    driver.stop();
    display.stop();
    home.remove();
  }
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 980, height: 720 } });
  await page.goto(pageUrl);
  report('Chromium', await page.evaluate(measure));
} finally {
  await browser.close();
  server.close();
}
