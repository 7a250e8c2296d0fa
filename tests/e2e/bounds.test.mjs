// The hostile-input bounds held in the real window: the worst menus, tray menus, image sets,
// event fan-outs and clipboard conversions a page can ask for are replayed against the real
// program. After each input the answer is the stated refusal (or success where the input
// fits the bound), the program still answers a trivial call, and its peak resident memory
// (VmHWM, reset before each input) stays below BOUND_MIB (SECURITY.md, third round).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { PNG_SIGNATURE, chunk } from '../../devservice/png.mjs';
import { ask, environment, invokeIn, sessionBus, sleep } from './harness.mjs';
import { programPids } from './hardening.mjs';
import { startWatcher } from './tray_host.mjs';

// The host's peak resident memory may not reach this after any input below: about 180 MiB
// of its own, 512 MiB of the page's live images, and beside them one decode (its decoder's
// buffer and the image made from it, at most 512 MiB) or one imageRgba answer (about
// 700 MiB while its JSON is built and sent), with margin for what the allocator keeps of
// memory already freed. The highest peak measured is 1 430 MiB (SECURITY.md, third round).
const BOUND_MIB = 1792;
// Under AddressSanitizer freed memory waits in a quarantine and every allocation carries
// redzones: the peaks are printed there, and the bound is held by the ordinary build.
const INSTRUMENTED = Boolean(process.env.ASAN_OPTIONS);
const MiB = 1 << 20;

const peakKiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
// Writing 5 to clear_refs sets the peak back to the present resident size (Linux 4.0 on).
function resetPeak(pid) {
  try { fs.writeFileSync(`/proc/${pid}/clear_refs`, '5'); return true; } catch { return false; }
}

// A PNG of one colour, RGBA, `side` × `side`: every row after the first is filtered "Up"
// and so all zeros, which deflate packs into a few hundred KiB even at 8192 × 8192.
function solidPng(side, rgba = [0x33, 0x66, 0xcc, 0xff]) {
  const stride = side * 4 + 1;
  const raw = Buffer.alloc(stride * side);
  for (let x = 0; x < side; x++) raw.set(rgba, 1 + x * 4);
  for (let y = 1; y < side; y++) raw[y * stride] = 2;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;  // truecolour with alpha
  return Buffer.concat([PNG_SIGNATURE, ...chunk('IHDR', ihdr), ...chunk('IDAT', zlib.deflateSync(raw)), ...chunk('IEND', Buffer.alloc(0))]);
}

const entriesText = (id) => `menu \`${id}\` is too large to show: more than 4096 entries (a submenu counts again at every place it sits)`;
const textBytesText = (id) => `menu \`${id}\` is too large to show: more than 262144 bytes of item text`;
const longText = (n) => `menu item text is too long: at most 4096 bytes, got ${n}`;

describe('hostile-input bounds in the real window', () => {
  let env;
  let page;
  let host;
  let watcher;
  const peaks = [];

  // Runs one hostile input; then the program must answer a trivial call (a liveness check
  // with a generous limit, not a timing) and its peak memory since the input began must stay
  // below the bound. Answers what `work` answered.
  async function replay(what, work) {
    const reset = resetPeak(host);
    const result = await work();
    let timer;
    const alive = await Promise.race([
      invokeIn(page, 'getName'),
      new Promise((resolve) => { timer = setTimeout(() => resolve('no answer within 20 s'), 20000); }),
    ]).finally(() => clearTimeout(timer));
    assert.deepEqual(alive, { ok: true, value: 'Velumo' }, `${what}: the program still answers`);
    const peak = Math.round(peakKiB(host) / 1024);
    peaks.push({ what, peak, reset });
    console.log(`# ${what}: host peak ${peak} MiB${reset ? '' : ' (over the whole run: the peak could not be reset)'}`);
    const held = peak < BOUND_MIB;
    if (INSTRUMENTED) { if (!held) console.log(`# not held under AddressSanitizer: ${what}`); } else {
      assert.ok(held, `${what}: host peak ${peak} MiB, bound ${BOUND_MIB} MiB`);
    }
    return result;
  }

  // Replays every row [what, operation, args, expected] (expected: an error text, or {value}).
  async function replayRows(rows) {
    const wrong = [];
    for (const [what, operation, args, expected] of rows) {
      // An accepted change to a shown menu is rebuilt when the main loop is next idle.
      const got = await replay(what, async () => {
        const answer = await invokeIn(page, operation, args);
        if (answer.ok) await sleep(300);
        return answer;
      });
      const want = typeof expected === 'string' ? { ok: false, error: expected } : { ok: true, value: expected.value };
      try { assert.deepEqual(got, want); } catch { wrong.push({ what, got: JSON.stringify(got).slice(0, 300), want }); }
    }
    assert.deepEqual(wrong, []);
  }

  before(async () => {
    env = await environment({ keyring: false });
    watcher = startWatcher(sessionBus(env.home));
    await watcher.started;
    page = await env.start();
    [host] = programPids(env.home);
    assert.ok(host, 'the program runs');
  });
  after(async () => {
    console.log(`# peaks (MiB): ${peaks.map(({ what, peak }) => `${what} ${peak}`).join('; ')}`);
    watcher?.stop();
    await env?.stop();
  });

  test('menus, popups and tray menus past the view budget are refused where shown; a shown menu that grows is cut', async () => {
    const leaf = await ask(page, 'menuItemNew', { id: 'leaf', text: 'x' });
    const wide = await ask(page, 'menuNew', { id: 'wide', items: Array(100000).fill(leaf) });
    const diamond = async (name, copies, levels) => {
      let menu = await ask(page, 'menuNew', { id: `${name}-0`, text: 'd', items: [leaf] });
      for (let level = 1; level <= levels; level++) {
        menu = await ask(page, 'menuNew', { id: `${name}-${level}`, text: 'd', items: Array(copies).fill(menu) });
      }
      return menu;
    };
    const twice = await diamond('twice', 2, 20);
    const thrice = await diamond('thrice', 3, 16);
    const label = await ask(page, 'menuItemNew', { id: 'label', text: 'l'.repeat(4096) });
    const labels = await ask(page, 'menuNew', { id: 'labels', items: Array(5000).fill(label) });
    const huge = 'x'.repeat(4 * MiB);

    const rows = [
      ['item of 4 MiB', 'menuItemNew', { text: huge }, longText(4 * MiB)],
      ['item text set to 4 MiB', 'menuItemSetText', { rid: leaf, text: huge }, longText(4 * MiB)],
      ['menu label of 4 MiB', 'menuNew', { text: huge }, longText(4 * MiB)],
      ['tray label of 256 KiB', 'menuItemNew', { text: 'y'.repeat(256 * 1024) }, longText(256 * 1024)],
    ];
    const hostile = [
      ['one item in 100 000 places', wide, entriesText('wide')],
      ['a submenu twice at each of 20 levels', twice, entriesText('twice-20')],
      ['a submenu three times over 16 levels', thrice, entriesText('thrice-16')],
      ['5 000 labels of 4 KiB', labels, textBytesText('labels')],
    ];
    for (const [what, rid, error] of hostile) {
      rows.push([`window menu: ${what}`, 'menuSetAsWindowMenu', { rid }, error]);
      rows.push([`popup: ${what}`, 'menuPopup', { rid, position: { x: 40, y: 40 } }, error]);
      rows.push([`tray: ${what}`, 'trayNew', { menu: rid }, error]);
    }
    await replayRows(rows);

    // The most a view may show: 64 submenus of 63 items, 4096 entries, 236 KiB of text.
    const item = await ask(page, 'menuItemNew', { id: 'item', text: 'i'.repeat(60) });
    const subs = [];
    for (let n = 0; n < 64; n++) subs.push(await ask(page, 'menuNew', { id: `sub-${n}`, text: 's', items: Array(63).fill(item) }));
    const full = await ask(page, 'menuNew', { id: 'full', items: subs });
    await replayRows([
      ['window menu at the budget', 'menuSetAsWindowMenu', { rid: full }, { value: null }],
      // Only showing checks the budget: a shown menu may grow, and its views are cut; a new
      // view of the grown menu is refused.
      ['shown window menu grown by 2^20 entries', 'menuAppend', { rid: subs[0], item: twice }, { value: null }],
      ['popup of the grown menu', 'menuPopup', { rid: full, position: { x: 40, y: 40 } }, entriesText('full')],
      ['tray with the grown menu', 'trayNew', { menu: full }, entriesText('full')],
      ['window menu removed', 'menuSetAsWindowMenu', {}, { value: null }],
      ['diamond taken out again', 'menuRemove', { rid: subs[0], item: twice }, { value: null }],
    ]);

    // The tray host asks for the whole layout, at the budget and after the menu grew.
    const tray = await replay('tray at the budget', () => ask(page, 'trayNew', { id: 'bounds', menu: full }));
    assert.equal((await watcher.ask('own')).owned, true);
    const service = await watcher.until('the registration', () => watcher.registered[0]);
    const entries = (node) => node.children.reduce((sum, child) => sum + 1 + entries(child), 0);
    const layout = async () => {
      const answer = await watcher.ask('layout', { service, path: '/MenuBar' });
      assert.equal(answer.error, undefined, answer.error);
      return entries(answer.layout);
    };
    assert.equal(await replay('tray layout at the budget', layout), 4096);
    await replayRows([
      ['shown tray menu grown by 2^20 entries', 'menuAppend', { rid: subs[0], item: twice }, { value: null }],
      ['tray menu set to 100 000 places', 'traySetMenu', { rid: tray, menu: wide }, entriesText('wide')],
      ['tray menu set to 5 000 labels', 'traySetMenu', { rid: tray, menu: labels }, textBytesText('labels')],
    ]);
    assert.equal(await replay('tray layout of the grown menu', layout), 4096);
    await ask(page, 'closeResource', { rid: tray });
  });

  test('images share 512 MiB of pixels, one decode at a time; imageRgba answers at most 16 MiB', async () => {
    const big = solidPng(8192).toString('base64');
    const held = (n) => `the page's images may hold at most 536870912 bytes of pixels together: ${n} are held and this image needs 268435456; close images the page no longer needs (closeResource)`;
    // Twelve at once, as a page would: two fit, ten are refused after their decode. The
    // twelve decodes one after another may take longer than one script may run (30 s under
    // the sanitizers): the page keeps the answers and the test polls for them.
    const answers = await replay('twelve PNGs of 8192 × 8192', async () => {
      await page.run((b64) => {
        const bytes = Array.from(atob(b64), (c) => c.charCodeAt(0));
        window.__images = null;
        Promise.all(Array.from({ length: 12 }, () => window.__VELUMO__.invoke('imageFromBytes', { bytes })
          .then((rid) => ({ rid }), (error) => ({ error })))).then((all) => { window.__images = all; });
      }, big);
      return page.waitFor(() => window.__images, { what: 'twelve image answers', timeoutMs: 180000 });
    });
    const made = answers.filter((a) => 'rid' in a).map((a) => a.rid);
    assert.equal(made.length, 2, JSON.stringify(answers));
    assert.deepEqual(answers.filter((a) => 'error' in a).map((a) => a.error), Array(10).fill(held(536870912)));

    const small = solidPng(2048).toString('base64');
    await ask(page, 'closeResource', { rid: made.pop() });
    const most = await replay('a PNG of 2048 × 2048 beside one of 8192 × 8192', () => page.run((b64) => window.__VELUMO__.invoke(
      'imageFromBytes', { bytes: Array.from(atob(b64), (c) => c.charCodeAt(0)) }), small));
    await replayRows([
      ['imageRgba of 8192 × 8192', 'imageRgba', { rid: made[0] }, 'imageRgba answers at most 16777216 bytes of pixels: the image is 8192x8192'],
    ]);
    const rgba = await replay('imageRgba of 2048 × 2048 (16 MiB)', () => page.run((rid) => window.__VELUMO__.invoke('imageRgba', { rid })
      .then((bytes) => ({ length: bytes.length, first: bytes.slice(0, 4) })), most));
    assert.deepEqual(rgba, { length: 16 * MiB, first: [0x33, 0x66, 0xcc, 0xff] });

    // Closed images give their pixels back: two large ones fit again.
    for (const rid of [...made, most]) await ask(page, 'closeResource', { rid });
    const again = await replay('two PNGs of 8192 × 8192 after closing', () => page.run((b64) => {
      const bytes = Array.from(atob(b64), (c) => c.charCodeAt(0));
      return Promise.all([1, 2].map(() => window.__VELUMO__.invoke('imageFromBytes', { bytes })));
    }, big));
    for (const rid of again) await ask(page, 'closeResource', { rid });
  });

  // Each imageRgba answer of 16 MiB costs the host about 700 MiB while it is built and sent
  // (a JSON number per byte): four asked for at once are answered one after another.
  test('four imageRgba answers of 16 MiB asked for at once stay below the bound', async () => {
    const rid = await page.run((b64) => window.__VELUMO__.invoke('imageFromBytes', {
      bytes: Array.from(atob(b64), (c) => c.charCodeAt(0)) }), solidPng(2048).toString('base64'));
    try {
      const four = await replay('four imageRgba of 2048 × 2048 at once', () => page.run((r) => Promise.all(Array.from({ length: 4 }, 
        () => window.__VELUMO__.invoke('imageRgba', { rid: r }).then((bytes) => bytes.length))), rid));
      assert.deepEqual(four, Array(4).fill(16 * MiB));
    } finally {
      await ask(page, 'closeResource', { rid });
    }
  });

  test('an event takes 256 listeners and an emit sends at most 16 MiB: 1 MiB to 1 000 listeners is refused', async () => {
    const listened = await replay('1 000 listeners of one event', () => page.run(() => {
      window.__flood = [];
      return Promise.all(Array.from({ length: 1000 }, () => {
        const channel = new window.__VELUMO__.Channel();
        channel.onmessage = (m) => window.__flood.push(m.payload.length);
        return window.__VELUMO__.invoke('listen', { event: 'flood', handler: channel }).then((id) => ({ id }), (error) => ({ error }));
      }));
    }));
    const ids = listened.filter((a) => 'id' in a).map((a) => a.id);
    assert.equal(ids.length, 256);
    assert.deepEqual([...new Set(listened.filter((a) => 'error' in a).map((a) => a.error))],
      ['event `flood` has 256 listeners already: at most 256 listeners an event']);
    const payload = 1 * MiB + 2;  // the text with its quotes
    const emit = () => page.run((n) => window.__VELUMO__.invoke('emit', { event: 'flood', payload: 'e'.repeat(n) })
      .then(() => ({ ok: true, value: null }), (error) => ({ ok: false, error })), 1 * MiB);
    assert.deepEqual(await replay('1 MiB emit to 256 listeners', emit), {
      ok: false,
      error: `emit of \`flood\` would send the page ${256 * payload} bytes (256 listeners × ${payload} bytes of payload): at most 16777216 bytes an emit`,
    });
    // Fifteen listeners take the most one emit of 1 MiB may send (15 MiB).
    await page.run((gone) => Promise.all(gone.map((eventId) => window.__VELUMO__.invoke('unlisten', { event: 'flood', eventId }))),
      ids.slice(15));
    assert.deepEqual(await replay('1 MiB emit to 15 listeners', async () => {
      const answer = await emit();
      await page.waitFor(() => window.__flood.length >= 15, { what: 'fifteen messages' });
      return answer;
    }), { ok: true, value: null });
    await sleep(300);
    assert.deepEqual(await page.run(() => window.__flood), Array(15).fill(1 * MiB));
  });

  test('the clipboard converts at most what the decoder allows: a JPEG of 20000 × 20000 is refused at the copy', async () => {
    const read = (target) => execFileSync('xclip', ['-selection', 'clipboard', '-t', target, '-o'], {
      env: { ...process.env, DISPLAY: env.display }, timeout: 60000, maxBuffer: 256 * MiB,
    });
    const copy = (bytes, mime) => page.run((b64, m) => window.__VELUMO__.invoke('copyImageToClipboard',
      Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), { headers: { mime: m } })
      .then(() => ({ ok: true, value: null }), (error) => ({ ok: false, error })), bytes.toString('base64'), mime);
    // The largest picture the decoder takes (8192 × 8192), and a small JPEG whose frame
    // header claims 20000 × 20000.
    const largest = execFileSync('/usr/bin/python3', ['-c', [
      'import sys, gi',
      'gi.require_version("GdkPixbuf", "2.0")',
      'from gi.repository import GdkPixbuf',
      'p = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 8192, 8192)',
      'p.fill(0x3366ccff)',
      'sys.stdout.buffer.write(p.save_to_bufferv("jpeg", ["quality"], ["50"])[1])',
    ].join('\n')], { maxBuffer: 64 * MiB, timeout: 120000 });
    const huge = execFileSync('/usr/bin/convert', ['-size', '16x8', 'xc:#3366cc', 'jpg:-']);
    const frame = huge.indexOf(Buffer.from([0xff, 0xc0]));
    assert.ok(frame > 0, 'a baseline JPEG');
    huge.writeUInt16BE(20000, frame + 5);
    huge.writeUInt16BE(20000, frame + 7);

    assert.deepEqual(await replay('copy of a JPEG of 8192 × 8192', () => copy(largest, 'image/jpeg')), { ok: true, value: null });
    assert.deepEqual(await replay('copy of a JPEG of 20000 × 20000', () => copy(huge, 'image/jpeg')), {
      ok: false,
      error: 'the picture cannot be copied: image of 20000x20000 pixels is too large: at most 16384 pixels a side and 268435456 bytes',
    });
    // Another program pastes as PNG: it gets the picture the clipboard kept, converted.
    const png = await replay('paste as PNG by another program', () => read('image/png'));
    assert.ok(png.subarray(0, 8).equals(PNG_SIGNATURE), 'a PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [8192, 8192]);
  });
});
