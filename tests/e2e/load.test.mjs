// Load in the real window: many bridge calls in flight at once, every one answered once
// with its own answer, in bounded memory; a long series of generations with the history
// at its cap, without growth of the program's memory. The sizes are modest here;
// `make bench` runs the long form (VELUMO_LOAD_CALLS, VELUMO_LOAD_GENERATIONS).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { environment, sleep, startService } from './harness.mjs';
import { memoryOf, programPids, signIn } from './hardening.mjs';

const CALLS = Number(process.env.VELUMO_LOAD_CALLS || 10000);
const GENERATIONS = Number(process.env.VELUMO_LOAD_GENERATIONS || 20);
const MiB = 1024;  // memoryOf answers in KiB
// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MiB and every
// allocation carries redzones, so the memory figures describe the sanitizer, not the
// program: they are printed, and the bounds are held by the ordinary run only.
const INSTRUMENTED = Boolean(process.env.ASAN_OPTIONS);
const withinBound = (ok, message) => {
  if (INSTRUMENTED) { if (!ok) console.log(`# not held under AddressSanitizer: ${message}`); return; }
  assert.ok(ok, message);
};

// The program and the WebKit processes it started (web content, network).
function processTree(root) {
  const children = [];
  for (const name of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === root) children.push(Number(name));
    } catch { /* gone */ }
  }
  return [root, ...children];
}
const treeMemory = (root) => processTree(root).reduce((sum, pid) => {
  try { return sum + memoryOf(pid).pss; } catch { return sum; }
}, 0);

// Samples the host's memory while `work` runs; answers {result, peak} in KiB.
async function sampled(pid, work) {
  let peak = memoryOf(pid).rss;
  let running = true;
  const sampler = (async () => {
    while (running) {
      try { peak = Math.max(peak, memoryOf(pid).rss); } catch { /* exiting */ }
      await sleep(20);
    }
  })();
  try {
    return { result: await work(), peak };
  } finally {
    running = false;
    await sampler;
  }
}

describe('load in the real window', () => {
  let env;
  let service;
  let page;
  let host;
  let work;

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-load-'));
    service = await startService();
    env = await environment();
    page = await env.start();
    [host] = programPids(env.home);
    assert.ok(host, 'the program runs');
  });
  after(async () => {
    await env?.stop();
    service?.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test(`${CALLS} bridge calls in flight at once are each answered once, with their own answer`, async () => {
    const before = memoryOf(host).rss;
    const started = Date.now();
    const { result: outcome, peak } = await sampled(host, async () => {
      // Every call's expected answer is computed beside it; most carry the call's number,
      // so an answer delivered to the wrong call shows.
      await page.run((count, folder) => {
        const bridge = window.__VELUMO__;
        const kinds = [
          (i) => [bridge.invoke('closeResource', { rid: 100000 + i }), { error: `The resource id ${100000 + i} is invalid.` }],
          (i) => [bridge.invoke('getName'), { value: 'Velumo' }],
          (i) => [bridge.invoke(`noSuchOperation${i}`), { error: `Command noSuchOperation${i} not found` }],
          (i) => [bridge.invoke('setTitle', { title: String(i) }), { error: 'Command setTitle not allowed by ACL' }],
          // The configured file scope admits no path of its own: refused before the disk.
          (i) => [bridge.invoke('exists', { path: `${folder}/f${i}` }), { error: `forbidden path: ${folder}/f${i}` }],
          (i) => [bridge.invoke('closeResource', { rid: `r${i}` }),
            { error: `invalid args \`rid\` for command \`closeResource\`: invalid type: string "r${i}", expected u32` }],
          (i) => [bridge.invoke('getVersion'), { value: '1.0.1' }],
          (i) => [bridge.invoke('closeResource', {}), { error: 'command closeResource missing required key rid' }],
          // A raw body through the other transport.
          (i) => [bridge.invoke('writeBinaryFile', new Uint8Array([i & 255]), {
            headers: { path: encodeURIComponent(`${folder}/${i}.bin`), options: 'undefined' },
          }), { error: `forbidden path: ${folder}/${i}.bin` }],
        ];
        const answers = new Array(count).fill(0);
        const wrong = [];
        const pending = [];
        for (let i = 0; i < count; i++) {
          const [promise, expected] = kinds[i % kinds.length](i);
          pending.push(promise.then((value) => ({ value }), (error) => ({ error })).then((got) => {
            answers[i]++;
            if (JSON.stringify(got) !== JSON.stringify(expected)) wrong.push({ i, got, expected });
          }));
        }
        window.__load = null;
        Promise.all(pending).then(() => {
          window.__load = { answered: answers.filter((n) => n === 1).length, twice: answers.filter((n) => n > 1).length, wrong: wrong.slice(0, 5) };
        });
        return true;
      }, CALLS, work);
      return page.waitFor(() => window.__load, { what: 'every answer', timeoutMs: 300000 });
    });
    const seconds = (Date.now() - started) / 1000;
    await sleep(1000);
    const afterwards = memoryOf(host).rss;
    assert.deepEqual(outcome, { answered: CALLS, twice: 0, wrong: [] });
    const growth = (peak - before) / MiB;
    console.log(`# ${CALLS} calls in ${seconds.toFixed(1)} s; host RSS ${(before / MiB).toFixed(0)} MiB before, peak +${growth.toFixed(1)} MiB, ${((afterwards - before) / MiB).toFixed(1)} MiB after`);
    // Each call held by the host costs a few hundred bytes; 10 000 of them stay far below this.
    withinBound(growth < 64 * CALLS / 10000 + 16, `host RSS grew by ${growth.toFixed(1)} MiB`);
    assert.deepEqual(await page.run(() => window.__VELUMO__.invoke('getName')), 'Velumo');
  });

  test(`${GENERATIONS} generations with the history at its cap do not grow the program's memory`, async () => {
    await signIn(page, { remember: false });
    // One generation at a time, driven from the page (a button click each, as a user would).
    const run = (from, count) => page.run((first, n) => {
      window.__generated = null;
      (async () => {
        const button = document.getElementById('generate-btn');
        const failures = [];
        let serviceMs = 0;
        for (let i = first; i < first + n; i++) {
          document.getElementById('prompt-input').value = `zátěž ${i}`;
          button.click();
          await new Promise((resolve) => {
            const poll = () => (button.disabled ? setTimeout(poll, 5) : resolve());
            poll();
          });
          const status = document.getElementById('status').textContent;
          if (!status.startsWith('Hotovo')) failures.push(status);
          serviceMs += Number(/(\d+) ms\)$/.exec(status)?.[1] ?? 0);
        }
        window.__generated = { failures, items: document.querySelectorAll('#history-list .history-item').length, serviceMs };
      })();
      return true;
    }, from, count).then(() => page.waitFor(() => window.__generated, { what: 'generations', timeoutMs: 3600000 }));

    // Fill the history to its cap first; then measure across the rest.
    const warm = await run(0, 30);
    assert.deepEqual({ ...warm, serviceMs: 0 }, { failures: [], items: 30, serviceMs: 0 });
    await sleep(1000);
    const atCap = { host: memoryOf(host).rss, tree: treeMemory(host) };
    const started = Date.now();
    const { result, peak } = await sampled(host, () => run(30, GENERATIONS));
    const seconds = (Date.now() - started) / 1000;
    await sleep(1000);
    const end = { host: memoryOf(host).rss, tree: treeMemory(host) };
    assert.deepEqual({ ...result, serviceMs: 0 }, { failures: [], items: 30, serviceMs: 0 });
    const hostGrowth = (end.host - atCap.host) / MiB;
    const treeGrowth = (end.tree - atCap.tree) / MiB;
    console.log(`# ${GENERATIONS} generations at the cap in ${seconds.toFixed(0)} s (${(seconds * 1000 / GENERATIONS).toFixed(0)} ms each, ${(result.serviceMs / GENERATIONS).toFixed(0)} ms of it in the service); ` +
      `host RSS ${(atCap.host / MiB).toFixed(0)} → ${(end.host / MiB).toFixed(0)} MiB (peak ${(peak / MiB).toFixed(0)}), ` +
      `all processes PSS ${(atCap.tree / MiB).toFixed(0)} → ${(end.tree / MiB).toFixed(0)} MiB`);
    withinBound(hostGrowth < 16, `host RSS grew by ${hostGrowth.toFixed(1)} MiB`);
    withinBound(treeGrowth < 150, `the processes together grew by ${treeGrowth.toFixed(1)} MiB`);
  });
});
