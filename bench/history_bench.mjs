// History at full size: 30 entries of ~1 MB pictures. Times, in the page (headless
// Chromium, the page's own modules): adding an entry to a full history (store + redraw)
// and entering the main screen (load + redraw), medians of several rounds.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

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
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 980, height: 720 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const result = await page.evaluate(async () => {
    const h = await import('/ui/history.js');
    const picture = (i) => `data:image/png;base64,${btoa(String.fromCharCode(i % 256)).slice(0, 2)}${'A'.repeat(1_000_000)}`;
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
    localStorage.clear();
    for (let i = 0; i < 30; i++) h.addToHistory({ prompt: `obrázek ${i}`, dataUrl: picture(i), ts: i });
    await frame();
    const add = [];
    const enter = [];
    for (let round = 0; round < 7; round++) {
      let t0 = performance.now();
      h.addToHistory({ prompt: `nový ${round}`, dataUrl: picture(100 + round), ts: 100 + round });
      document.getElementById('history-list').offsetHeight;  // include layout
      add.push(performance.now() - t0);
      await frame();
      t0 = performance.now();
      h.loadHistory();
      h.renderHistory();
      document.getElementById('history-list').offsetHeight;
      enter.push(performance.now() - t0);
      await frame();
    }
    const storeOnly = [];
    const renderOnly = [];
    for (let round = 0; round < 5; round++) {
      let t0 = performance.now(); h.storeHistory(); storeOnly.push(performance.now() - t0);
      t0 = performance.now(); h.renderHistory(); document.getElementById('history-list').offsetHeight; renderOnly.push(performance.now() - t0);
    }
    const stored = JSON.parse(localStorage.getItem('qov_history')).length;
    return { add, enter, stored, inMemory: h.historyEntries.length, storeOnly, renderOnly };
  });
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  console.log(`  of which: store ${median(result.storeOnly).toFixed(1)} ms, redraw ${median(result.renderOnly).toFixed(1)} ms`);
  console.log(`history of 30 × 1 MB: add an entry ${median(result.add).toFixed(1)} ms, enter the main screen ` +
    `${median(result.enter).toFixed(1)} ms (medians of 7; ${result.stored} entries fit the storage quota)`);
} finally {
  await browser.close();
  server.close();
}
