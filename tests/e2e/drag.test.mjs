// Dragging the picture out of the real window: xdotool presses on the picture, moves in
// steps and lets go over a GTK drop target of another process (drop_target.py) on the same
// display, which reports what it received: a file in Velumo's cache folder holding exactly
// the picture's bytes, named like the proposed save name, and the bytes themselves. A
// picture dropped back on the prompt field leaves the page as it was.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { ROOT, environment, invokeIn, mainWindow, signInAndGenerate, sleep, startService, x11 } from './harness.mjs';

// The drop target at `geometry`; `drops` fills as drops arrive.
async function startDropTarget(display, geometry) {
  const target = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/e2e/drop_target.py'), geometry], {
    env: { ...process.env, DISPLAY: display }, stdio: ['pipe', 'pipe', 'inherit'],
  });
  const drops = [];
  let ready;
  const shown = new Promise((resolve, reject) => {
    ready = resolve;
    target.on('exit', (code) => reject(new Error(`the drop target ended (${code})`)));
  });
  readline.createInterface({ input: target.stdout }).on('line', (line) => {
    const record = JSON.parse(line);
    if (record.ready) ready();
    else drops.push(record);
  });
  await shown;
  return { drops, stop: () => target.kill('SIGTERM') };
}

describe('dragging the picture out of the real window', () => {
  let env;
  let service;
  let page;
  let target;
  let picture;
  const prompt = 'Hrad na útesu';

  // Screen position of the middle of an element of the page (the web view fills the
  // window below its menu bar).
  async function screenPoint(css) {
    const win = await mainWindow(env.display);
    const box = await page.run((c) => {
      const r = document.querySelector(c).getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, w: innerWidth, h: innerHeight };
    }, css);
    return [Math.round(win.x + (win.width - box.w) + box.x), Math.round(win.y + (win.height - box.h) + box.y)];
  }
  const mouse = (...args) => x11(env.display, 'xdotool', args);
  // Presses at `from`, moves in steps to `to`, lets go there.
  async function drag(from, to) {
    await mouse('mousemove', '--sync', String(from[0]), String(from[1]));
    await mouse('mousedown', '1');
    const steps = 12;
    for (let i = 1; i <= steps; i++) {
      const x = Math.round(from[0] + ((to[0] - from[0]) * i) / steps);
      const y = Math.round(from[1] + ((to[1] - from[1]) * i) / steps);
      await mouse('mousemove', String(x), String(y));
      await sleep(60);
    }
    await sleep(300);
    await mouse('mouseup', '1');
  }

  before(async () => {
    service = await startService();
    env = await environment();
    page = await env.start();
    await signInAndGenerate(page, prompt);
    const [, mime, b64] = /^data:([^;]+);base64,(.*)$/s.exec(await page.run(() => document.getElementById('result-image').src));
    picture = { mime, bytes: Buffer.from(b64, 'base64') };
    // Over the lower left of the window (the history), clear of the picture.
    const win = await mainWindow(env.display);
    target = await startDropTarget(env.display, `200x150+${win.x + 10}+${win.y + win.height - 170}`);
  });
  after(async () => {
    target?.stop();
    await env?.stop();
    service?.stop();
  });

  test('another program gets a file of the cache folder with exactly the picture, and the picture itself', async () => {
    const win = await mainWindow(env.display);
    await drag(await screenPoint('#result-image'), [win.x + 110, win.y + win.height - 95]);
    for (let i = 0; i < 100 && target.drops.length === 0; i++) await sleep(100);
    assert.equal(target.drops.length, 1, 'one drop');
    const [dropped] = target.drops;
    assert.ok(dropped.offered.includes('text/uri-list'), dropped.offered.join(' '));
    assert.ok(dropped.offered.includes(picture.mime), dropped.offered.join(' '));
    assert.equal(dropped.uris.length, 1);
    const file = fileURLToPath(dropped.uris[0]);
    assert.equal(path.basename(file), picture.mime === 'image/jpeg' ? 'Hrad_na_tesu.jpg' : 'Hrad_na_tesu.png');
    assert.equal(path.dirname(path.dirname(file)), path.join(env.home, '.cache/cz.qov.velumo/drag'));
    assert.ok(fs.readFileSync(file).equals(picture.bytes), 'the file holds exactly the picture');
    assert.equal(dropped.picture.type, picture.mime);
    assert.ok(Buffer.from(dropped.picture.base64, 'base64').equals(picture.bytes), 'the bytes as generated');

    // Dragged again, the same picture keeps its file.
    await drag(await screenPoint('#result-image'), [win.x + 110, win.y + win.height - 95]);
    for (let i = 0; i < 100 && target.drops.length === 1; i++) await sleep(100);
    assert.deepEqual(target.drops[1]?.uris, dropped.uris);
    assert.ok(fs.existsSync(file));
  });

  test('dropped on the prompt field, the picture changes nothing on the page', async () => {
    const before = await page.run(() => ({ url: location.href, prompt: document.getElementById('prompt-input').value }));
    await drag(await screenPoint('#result-image'), await screenPoint('#prompt-input'));
    await sleep(1000);
    const now = await page.run(() => ({ url: location.href, prompt: document.getElementById('prompt-input').value }));
    assert.deepEqual(now, before);
    assert.equal(await page.run(() => !document.getElementById('main-screen').classList.contains('hidden')), true);
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' }, 'the bridge answers');
    // The page still takes clicks: the mouse is not held by a drag any more.
    await page.click('#generate-btn');
    await page.waitFor(() => document.getElementById('status').textContent.startsWith('Hotovo'), { what: 'generation after the drop', timeoutMs: 30000 });
  });
});
