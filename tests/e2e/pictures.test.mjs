// Every generated picture outlives a restart: the real window, the dev service padding its
// pictures to a real service's sizes, the web view's own storage quota, and the kept
// picture files in the data folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { WAYLAND, environment, startService } from './harness.mjs';

// A small tmpfs may be mounted only where mounts are this suite's own: as root, in the mount
// namespace scripts/e2e.sh gives each suite (and says so).
const ownMounts = process.env.VELUMO_E2E_OWN_MOUNTS === '1' && process.getuid() === 0;

const PREFIX = 'data:image/png;base64,';
// The length of a picture of `bytes` bytes as a data URL.
const dataUrlLength = (bytes) => PREFIX.length + Math.ceil(bytes / 3) * 4;

async function signIn(page) {
  await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
  await page.type('#login-username', 'demo');
  await page.type('#login-password', 'velumo-demo');
  await page.click('#login-btn');
  await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'main screen' });
}

// A restart with the session remembered («Zůstat přihlášen» is ticked at the sign-in).
async function restart(env) {
  const page = await env.restart();
  await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'),
    { what: 'the remembered session\'s main screen', timeoutMs: 30000 });
  return page;
}

async function generate(page, prompt) {
  await page.run((p) => { document.getElementById('prompt-input').value = p; }, prompt);
  await page.click('#generate-btn');
  // Done once the spinner has gone; the text may already be a failed keep's, which follows
  // "Hotovo" as soon as the host answers.
  return page.waitFor(() => {
    const status = document.getElementById('status');
    return !status.querySelector('.spinner') && !document.getElementById('generate-btn').disabled ? status.textContent : false;
  }, { what: `generation of ${prompt}`, timeoutMs: 60000 });
}

// The sidebar once it has settled: each item's prompt, its picture's data URL by length and
// a fingerprint (FNV-1a over every 61st character: the whole text would be megabytes through
// WebDriver), and whether the picture decoded.
async function sidebar(page) {
  await page.afterPaint();
  return page.run(async () => {
    const items = [...document.querySelectorAll('#history-list .history-item')];
    await Promise.all(items.map((item) => item.querySelector('img').decode().catch(() => {})));
    const fingerprint = (text) => {
      let hash = 0x811c9dc5;
      for (let i = 0; i < text.length; i += 61) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193) >>> 0;
      return hash;
    };
    return items.map((item) => {
      const img = item.querySelector('img');
      const src = img.getAttribute('src');
      return { prompt: item.querySelector('.h-prompt').textContent, length: src.length, fingerprint: fingerprint(src), decoded: img.naturalWidth === 1024 };
    });
  });
}

// Waits until the sidebar lists `count` items (pictures read back from the kept files come a
// moment after the screen shows).
async function sidebarOf(page, count) {
  await page.waitFor((n) => document.querySelectorAll('#history-list .history-item').length === n,
    { what: `${count} items in the sidebar`, timeoutMs: 30000 }, count).catch(() => {});
  return sidebar(page);
}

describe('kept pictures in the real window', () => {
  let env;
  let service;
  let page;
  before(async () => {
    service = await startService();
    env = await environment();
    page = await env.start();
    await signIn(page);
  });
  after(async () => {
    await service?.control({ pictureBytes: 0 }).catch(() => {});
    await env?.stop();
    service?.stop();
  });

  // Picture size × pictures generated → what the sidebar shows after a restart: the newest
  // 30 (at most), each whole, newest first, whatever web storage could hold.
  const table = [
    { bytes: 1_200_000, count: 12 },
    { bytes: 0, count: 12 },  // the dev service's own size, about 100 KB
    { bytes: 1_200_000, count: 31 },
    { bytes: 6_000_000, count: 2 },
  ];
  // On Wayland the first row shows the same road; the others add nothing of the display's.
  if (WAYLAND) table.splice(1);
  for (const row of table) {
    test(`${row.count} pictures of ${row.bytes || 'about 100 000'} bytes: after a restart the sidebar shows the newest ${Math.min(row.count, 30)} whole`, async () => {
      await page.click('#clear-history');
      await service.control({ pictureBytes: row.bytes });
      const prompts = [];
      for (let i = 1; i <= row.count; i++) {
        const prompt = `obrázek ${row.bytes || 'malý'} č. ${i}`;
        assert.match(await generate(page, prompt), /^Hotovo/, prompt);
        prompts.unshift(prompt);
      }
      const before = await sidebar(page);
      const storedInWebStorage = await page.run(() => JSON.parse(localStorage.getItem('qov_history') ?? '[]').length);

      page = await restart(env);
      const expected = before.slice(0, 30);
      assert.deepEqual(expected.map((item) => item.prompt), prompts.slice(0, 30), 'before the restart');
      assert.ok(expected.every((item) => item.decoded && (row.bytes === 0 || item.length === dataUrlLength(row.bytes))));
      const after = await sidebarOf(page, expected.length);
      console.log(`# ${row.count} × ${row.bytes || 'about 100 000'} B: web storage held ${storedInWebStorage}, the sidebar shows ${after.length} after a restart`);
      assert.deepEqual(after, expected, 'the same pictures, whole, in the same order');
    });
  }

  test('Všechny obrázky lists the kept pictures with their thumbnails, filters as typed and opens one at full size', async () => {
    await page.click('#clear-history');
    await service.control({ pictureBytes: 0 });
    for (const prompt of ['Západ nad hradem', 'Les v mlze', 'západ u moře']) assert.match(await generate(page, prompt), /^Hotovo/);
    await page.click('#library-btn');
    const items = () => page.run(() => [...document.querySelectorAll('#library-grid .library-item')]
      .sort((a, b) => a.getAttribute('aria-posinset') - b.getAttribute('aria-posinset'))
      .map((item) => ({ prompt: item.querySelector('.h-prompt').textContent, decoded: item.querySelector('img').naturalWidth === 1024 })));
    await page.waitFor(() => [...document.querySelectorAll('#library-grid .library-item img')].filter((img) => img.naturalWidth > 0).length === 3,
      { what: 'three thumbnails', timeoutMs: 30000 });
    assert.deepEqual(await items(), ['západ u moře', 'Les v mlze', 'Západ nad hradem'].map((prompt) => ({ prompt, decoded: true })));
    assert.equal(await page.run(() => document.getElementById('library-count').textContent), '3 obrázky');
    await page.type('#library-filter', 'ZAPAD');
    assert.deepEqual((await items()).map((item) => item.prompt), ['západ u moře', 'Západ nad hradem']);
    await page.run(() => document.querySelector('.library-item[tabindex="0"]').focus());
    await page.run(() => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true })));
    await page.run(() => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    await page.waitFor(() => !document.getElementById('viewer').classList.contains('hidden'), { what: 'the full-size view' });
    const opened = await page.run(() => ({
      prompt: document.getElementById('prompt-input').value,
      shown: document.getElementById('viewer-image').naturalWidth,
      main: !document.getElementById('main-screen').classList.contains('hidden'),
    }));
    assert.deepEqual(opened, { prompt: 'Západ nad hradem', shown: 1024, main: true });
    await page.click('#viewer-close');
  });

  test('a history written before pictures were kept is taken over on the first start, then survives without web storage', async () => {
    await service.control({ pictureBytes: 0 });
    await page.click('#clear-history');
    for (let i = 1; i <= 3; i++) await generate(page, `dřívější ${i}`);
    await page.afterPaint();
    // An earlier version kept no files: the history is only what web storage holds.
    const stored = await page.run(() => localStorage.getItem('qov_history'));
    page = await restart(env);
    const folder = path.join(env.home, '.local/share/cz.qov.velumo/pictures');
    fs.rmSync(folder, { recursive: true, force: true });
    await page.run((value) => localStorage.setItem('qov_history', value), stored);

    page = await restart(env);
    const taken = await sidebarOf(page, 3);
    assert.deepEqual(taken.map((item) => item.prompt), ['dřívější 3', 'dřívější 2', 'dřívější 1']);
    assert.ok(taken.every((item) => item.decoded));
    // Web storage lost (the quota, a damaged profile): the kept pictures bring the sidebar back.
    await page.run(() => localStorage.removeItem('qov_history'));
    page = await restart(env);
    const back = await sidebarOf(page, 3);
    assert.deepEqual(back, taken);
  });

  test('a full disk: the picture that does not fit is said in the status line, no half file is left, the earlier ones stay whole', { skip: !ownMounts && 'needs root and a mount namespace of its own (scripts/e2e.sh)' }, async () => {
    const bytes = 1_200_000;
    await page.click('#clear-history');
    await service.control({ pictureBytes: bytes });
    const folder = path.join(env.home, '.local/share/cz.qov.velumo/pictures');
    fs.mkdirSync(folder, { recursive: true });
    // Room for two pictures and their records, not three.
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=3m', 'velumo-e2e-full', folder]);
    try {
      for (const i of [1, 2]) assert.match(await generate(page, `plný disk ${i}`), /^Hotovo/);
      // Keeping runs beside the page: both records are there before the third picture.
      for (let waited = 0; fs.readdirSync(folder).filter((f) => f.endsWith('.json')).length < 2; waited += 100) {
        assert.ok(waited < 30000, 'the first two pictures kept');
        await new Promise((done) => setTimeout(done, 100));
      }
      await generate(page, 'plný disk 3');
      const status = await page.waitFor(() => {
        const s = document.getElementById('status');
        return s.textContent.startsWith('Obrázek') ? { text: s.textContent, error: s.classList.contains('error') } : false;
      }, { what: 'the failed keep in the status line', timeoutMs: 30000 });
      assert.match(status.text, /^Obrázek se nepodařilo uložit do knihovny: failed to write .*\/pictures\/\d+-[0-9a-f]{8}\.png: No space left on device$/);
      assert.equal(status.error, true);
      const files = fs.readdirSync(folder).sort();
      assert.equal(files.filter((f) => f.endsWith('.png')).length, 2, files.join(' '));
      assert.equal(files.filter((f) => f.endsWith('.json')).length, 2, files.join(' '));
      assert.deepEqual(files.filter((f) => f.startsWith('.')), [], 'no temporary file left');
      for (const f of files.filter((name) => name.endsWith('.png'))) assert.equal(fs.statSync(path.join(folder, f)).size, bytes, f);
      assert.deepEqual((await sidebar(page)).map((item) => item.prompt), ['plný disk 3', 'plný disk 2', 'plný disk 1'],
        'the sidebar keeps the picture that could not be kept');
    } finally {
      execFileSync('umount', ['-l', folder]);
    }
  });
});
