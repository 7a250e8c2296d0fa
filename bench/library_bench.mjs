// "Všechny obrázky" with 10 000 kept pictures, in headless Chromium with the page tests' fake
// bridge (the library's answers cost nothing here; what is measured is the page's own work):
// the time from the button to the first items painted, scrolling the whole grid a screen at
// a time, filtering as the user types, and the script heap and DOM size before and after.
import { launchBrowser, openApp, startServer } from '../tests/ui/harness.mjs';

const COUNT = Number(process.env.LIBRARY_COUNT ?? 10_000);
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const words = ['hrad', 'západ', 'slunce', 'les', 'moře', 'hory', 'město', 'noc', 'mlha', 'řeka'];
const pictures = Array.from({ length: COUNT }, (_, i) => ({
  id: `${2_000_000 - i}-${String(i).padStart(8, '0')}`,
  prompt: `${words[i % 10]} ${words[(i * 7) % 10]} č. ${COUNT - i}`,
  model: 'velumo-landscape-1', ts: 2_000_000 - i, mime: 'image/png', base64: PIXEL, starred: false, damaged: false,
}));

const server = await startServer();
const browser = await launchBrowser();
const app = await openApp(browser, server.url, { bridge: { token: 'tok', storage: { qov_user: 'alice' }, pictures, volatile: true } });
const { page } = app;
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
const metrics = async () => {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  const get = (name) => list.find((m) => m.name === name)?.value ?? 0;
  return { heap: get('JSHeapUsedSize') / 2 ** 20, nodes: get('Nodes') };
};
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

await cdp.send('HeapProfiler.collectGarbage');
const before = await metrics();
let t0 = Date.now();
await page.click('#library-btn');
await page.waitForFunction((n) => document.getElementById('library-count').textContent === `${n} obrázků`, COUNT);
await frame();
const show = Date.now() - t0;

// A screen at a time to the end, each step until its frame is painted.
const steps = await page.evaluate(async () => {
  const grid = document.getElementById('library-grid');
  const times = [];
  let most = 0;
  while (grid.scrollTop + grid.clientHeight < grid.scrollHeight - 1) {
    const t = performance.now();
    grid.scrollTop += grid.clientHeight;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    times.push(performance.now() - t);
    most = Math.max(most, grid.querySelectorAll('.library-item').length);
  }
  return { times, most };
});
await cdp.send('HeapProfiler.collectGarbage');
const afterScroll = await metrics();

// Typing a query a letter at a time, each letter timed in the page from the input event
// until its frame is painted.
const filter = await page.evaluate(async () => {
  const field = document.getElementById('library-filter');
  const times = [];
  for (const query of ['z', 'za', 'zap', 'zapa', 'zapad', 'zapad s', '']) {
    const t = performance.now();
    field.value = query;
    field.dispatchEvent(new Event('input'));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    times.push(performance.now() - t);
  }
  return times;
});
// Long tasks (over 50 ms) while scrolling back to the top a screen at a time.
const long = await page.evaluate(async () => {
  const grid = document.getElementById('library-grid');
  grid.scrollTop = grid.scrollHeight;
  const seen = [];
  const observer = new window.PerformanceObserver((list) => seen.push(...list.getEntries().map((e) => e.duration)));
  observer.observe({ type: 'longtask' });
  while (grid.scrollTop > 0) {
    grid.scrollTop -= grid.clientHeight;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }
  observer.disconnect();
  return seen;
});

console.log(`library of ${COUNT}: shown in ${show} ms (button → first items painted, all ${COUNT} listed)`);
console.log(`scroll: ${steps.times.length} screens to the end, a screen ${median(steps.times).toFixed(1)} ms median, ` +
  `${Math.max(...steps.times).toFixed(1)} ms at most (two frames each); at most ${steps.most} items built`);
console.log(`filter as typed over ${COUNT}: ${median(filter).toFixed(1)} ms median, ${Math.max(...filter).toFixed(1)} ms at most (a letter until its frame is painted, two frames)`);
console.log(`scrolling back up: ${long.length} long tasks (over 50 ms)${long.length ? `, the longest ${Math.max(...long).toFixed(0)} ms` : ''}`);
console.log(`script heap ${before.heap.toFixed(1)} → ${afterScroll.heap.toFixed(1)} MiB, DOM nodes ${before.nodes} → ${afterScroll.nodes} ` +
  '(the fake bridge holds the library in the page too)');
await app.close();
await browser.close();
await server.close();
