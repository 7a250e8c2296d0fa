// The granted operations of the events, path and image services, called through the
// page's invoke in the real window: answers checked against the program's scratch HOME
// and XDG folders, real PNG bytes, a file granted through the real open dialog, and the
// bridge's texts for bad input.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { ROOT, checkTable, environment, invokeIn, sleep } from './harness.mjs';

const IDENTIFIER = JSON.parse(fs.readFileSync(path.join(ROOT, 'host/velumo.conf.json'), 'utf8')).identifier;

// A real PNG of `width`×`height` RGBA pixels (8-bit, no interlace), encoded here.
function png(width, height, rgba) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) rows.push(Buffer.from([0]), Buffer.from(rgba.slice(y * width * 4, (y + 1) * width * 4)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0)),
  ]);
}
const PIXELS = [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0];  // 3×1: red, half-green, clear blue
const PNG = png(3, 1, PIXELS);

describe('granted operations in the real window', () => {
  let env;
  let page;
  before(async () => {
    env = await environment({ keyring: false });
    page = await env.start();
  });
  after(async () => { await env?.stop(); });

  describe('events', () => {
    // Listens in the page; the messages collect in window.__events[key].
    const listen = (key, event, target) => page.run((k, e, t) => {
      window.__events ??= {};
      window.__events[k] = [];
      const channel = new window.__VELUMO__.Channel();
      channel.onmessage = (m) => window.__events[k].push(m);
      return window.__VELUMO__.invoke('listen', { event: e, handler: channel, ...(t ? { target: t } : {}) });
    }, key, event, target ?? null);
    const received = (key, count) => page.waitFor((k, n) => window.__events[k].length >= n && window.__events[k],
      { what: `${count} events for ${key}` }, key, count);

    test('emit and emitTo reach the listeners of the event in order, as {event, id, payload}', async () => {
      const a = await listen('a', 'job:done');
      const b = await listen('b', 'job:done', 'main');
      const other = await listen('other', 'job/progress');
      assert.equal(new Set([a, b, other]).size, 3);
      for (const id of [a, b, other]) assert.ok(Number.isInteger(id) && id > 0);

      await checkTable(page, [
        ['emit', { event: 'job:done', payload: { n: 1, text: 'ž' } }, null],
        ['emit', { event: 'job:done' }, null],
        ['emitTo', { target: 'main', event: 'job:done', payload: [3] }, null],
      ]);
      const payloads = [{ n: 1, text: 'ž' }, null, [3]];
      assert.deepEqual(await received('a', 3), payloads.map((payload) => ({ event: 'job:done', id: a, payload })));
      assert.deepEqual(await received('b', 3), payloads.map((payload) => ({ event: 'job:done', id: b, payload })));
      await sleep(200);
      assert.deepEqual(await page.run(() => window.__events.other), []);
    });

    test('a listener added after an emit misses it; unlisten stops delivery, an unknown id is fine', async () => {
      const first = await listen('first', 'tick');
      await invokeIn(page, 'emit', { event: 'tick', payload: 1 });
      await listen('late', 'tick');
      await checkTable(page, [
        ['emit', { event: 'tick', payload: 2 }, null],
        ['unlisten', { event: 'tick', eventId: first }, null],
        ['unlisten', { event: 'tick', eventId: 4000000000 }, null],
        ['emit', { event: 'tick', payload: 3 }, null],
      ]);
      assert.deepEqual((await received('late', 2)).map((m) => m.payload), [2, 3]);
      assert.deepEqual((await page.run(() => window.__events.first)).map((m) => m.payload), [1, 2]);
    });

    test('bad input is refused with clear texts', async () => {
      const badName = ': event names must be non-empty and contain only alphanumeric characters, `-`, `/`, `:` and `_`';
      await checkTable(page, [
        ['emit', { event: 'a b' }, { error: `invalid args \`event\` for command \`emit\`${badName}` }],
        ['emit', { event: '' }, { error: `invalid args \`event\` for command \`emit\`${badName}` }],
        ['emitTo', { target: 'settings', event: 'tick' }, { error: 'no window or web view is labelled `settings`' }],
        ['listen', { event: 'tick', handler: 'nope' },
          { error: 'invalid args `handler` for command `listen`: invalid value: string "nope", expected a channel reference' }],
        ['listen', { event: 'tick' }, { error: 'command listen missing required key handler' }],
        ['unlisten', { event: 'tick', eventId: 'x' },
          { error: 'invalid args `eventId` for command `unlisten`: invalid type: string "x", expected u32' }],
      ]);
    });
  });

  describe('paths', () => {
    test('folders of the scratch HOME and the path functions', async () => {
      const home = env.home;
      await checkTable(page, [
        ['resolveDirectory', { directory: 'home' }, home],
        ['resolveDirectory', { directory: 'config' }, path.join(home, '.config')],
        ['resolveDirectory', { directory: 'appConfig' }, path.join(home, '.config', IDENTIFIER)],
        ['resolveDirectory', { directory: 'appCache' }, path.join(home, '.cache', IDENTIFIER)],
        ['resolveDirectory', { directory: 'appData' }, path.join(home, '.local/share', IDENTIFIER)],
        ['resolveDirectory', { directory: 'runtime' }, path.join(home, 'run')],
        ['resolveDirectory', { directory: 'desktop' }, { error: 'the desktop folder is not available on this system' }],
        ['resolveDirectory', { directory: 'Downloads' }, {
          error: /^invalid args `directory` for command `resolveDirectory`: unknown variant `Downloads`, expected one of `home`/,
        }],
        ['resolvePath', { directory: 'home', path: 'a/./b/../c.png' }, path.join(home, 'a/c.png')],
        ['resolvePath', { directory: 'home', path: 'a/../..' }, { error: 'path `a/../..` leaves the home folder' }],
        ['resolvePath', { directory: 'home' }, { error: 'command resolvePath missing required key path' }],
        ['joinPath', { paths: ['/a', 'b', '../c.png'] }, '/a/c.png'],
        ['joinPath', { paths: [] }, { error: 'paths is empty' }],
        ['normalizePath', { path: '/a/../b/' }, '/b'],
        ['basename', { path: '/a/b.png', ext: '.png' }, 'b'],
        ['basename', { path: '/a/b.png' }, 'b.png'],
        ['dirname', { path: '/a/b.png' }, '/a'],
        ['extname', { path: '/a/b.tar.gz' }, '.gz'],
        ['isAbsolute', { path: '/x' }, true],
        ['isAbsolute', { path: 'x' }, false],
        ['isAbsolute', {}, { error: 'command isAbsolute missing required key path' }],
      ]);

      // A user folder counts once it is on disk (the fallback ~/Desktop here).
      fs.mkdirSync(path.join(home, 'Desktop'));
      assert.deepEqual(await invokeIn(page, 'resolveDirectory', { directory: 'desktop' }), { ok: true, value: path.join(home, 'Desktop') });
    });
  });

  describe('images', () => {
    const rid = (answer) => { assert.equal(answer.ok, true, JSON.stringify(answer)); return answer.value; };

    test('from PNG bytes and from RGBA: size, pixels, and closeResource releasing them', async () => {
      const decoded = rid(await invokeIn(page, 'imageFromBytes', { bytes: [...PNG] }));
      const made = rid(await invokeIn(page, 'imageNew', { rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 1, height: 2 }));
      await checkTable(page, [
        ['imageSize', { rid: decoded }, { width: 3, height: 1 }],
        ['imageRgba', { rid: decoded }, PIXELS],
        ['imageSize', { rid: made }, { width: 1, height: 2 }],
        ['imageRgba', { rid: made }, [1, 2, 3, 4, 5, 6, 7, 8]],
        ['closeResource', { rid: decoded }, null],
        ['imageSize', { rid: decoded }, { error: `The resource id ${decoded} is invalid.` }],
        ['imageRgba', { rid: made }, [1, 2, 3, 4, 5, 6, 7, 8]],
      ]);
    });

    test('bad bytes, bad sizes and paths outside the scope are refused', async () => {
      const outside = path.join(env.home, 'mimo.png');
      fs.writeFileSync(outside, PNG);
      await checkTable(page, [
        ['imageFromBytes', { bytes: [1, 2, 3] }, { error: 'unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP' }],
        ['imageFromBytes', { bytes: [] }, { error: 'image data is empty' }],
        // Truncated data: gdk-pixbuf's own text.
        ['imageFromBytes', { bytes: [...PNG.subarray(0, 40)] }, { error: /\S/ }],
        ['imageFromBytes', { bytes: [256] }, { error: 'invalid args `bytes` for command `imageFromBytes`: invalid value: integer `256`, expected u8' }],
        ['imageNew', { rgba: [1, 2, 3], width: 1, height: 1 }, { error: 'RGBA data of a 1x1 image must be 4 bytes, got 3' }],
        ['imageNew', { rgba: [], width: 0, height: 1 }, { error: 'image width and height must be greater than 0, got 0x1' }],
        ['imageSize', { rid: 999999 }, { error: 'The resource id 999999 is invalid.' }],
        ['imageFromPath', { path: outside }, { error: `forbidden path: ${outside}` }],
        ['imageFromPath', {}, { error: 'command imageFromPath missing required key path' }],
      ]);
    });

    test('from a file the user chose in the open dialog', async () => {
      // ASCII names: xdotool types other characters through a remapped key, which drops one now and then.
      const dir = path.join(env.home, 'obrazky');
      fs.mkdirSync(dir, { recursive: true });
      const chosen = path.join(dir, 'maly.png');
      fs.writeFileSync(chosen, PNG);
      const beside = path.join(dir, 'vedle.png');
      fs.writeFileSync(beside, PNG);

      const title = 'Vybrat obrázek';
      await page.run((t) => {
        window.__opened = window.__VELUMO__.invoke('showOpenDialog', { options: { title: t } });
        return true;
      }, title);
      const xdo = (args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: env.display }, timeout: 20000 }).toString().trim();
      const id = xdo(['search', '--sync', '--onlyvisible', '--name', `^${title}$`]).split('\n')[0];
      xdo(['windowfocus', '--sync', id]);
      xdo(['key', '--clearmodifiers', 'ctrl+l']);
      xdo(['type', '--delay', '15', '--clearmodifiers', chosen]);
      await sleep(300);
      xdo(['key', '--clearmodifiers', 'Return']);
      assert.equal(await page.run(() => window.__opened), chosen);

      const image = rid(await invokeIn(page, 'imageFromPath', { path: chosen }));
      await checkTable(page, [
        ['imageSize', { rid: image }, { width: 3, height: 1 }],
        ['imageRgba', { rid: image }, PIXELS],
        ['imageFromPath', { path: beside }, { error: `forbidden path: ${beside}` }],
      ]);
    });
  });
});
