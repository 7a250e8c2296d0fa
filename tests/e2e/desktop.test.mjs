// The clipboard and desktop notices in the real window: the copied picture read back from
// the clipboard by another program (xclip on X11, wl-paste on Wayland), and notices received
// by a recording notification server on the program's own session bus, with a click on one
// bringing the window to the front. The window is sent to the background by another
// program's window taking the focus: on X11 (no window manager) xdotool moves the focus
// between the program's window and an xlogo window; on Wayland weston gives the keyboard to
// a newly shown weston-flower window and back to the program's window when it closes.
// On weston the click on a notice cannot bring the window forward (no xdg-activation there).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, describe, test } from 'node:test';

import {
  ROOT, WAYLAND, environment, mainWindow, sessionBus, sleep, startService, waylandClientEnv, x11,
} from './harness.mjs';

const status = () => document.getElementById('status').textContent;

// The recording server: its notices so far, a wait for the next, and a click.
function startNotificationServer(busAddress) {
  const server = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/e2e/notification_server.py')], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const notices = [];
  let ready;
  const started = new Promise((r) => (ready = r));
  readline.createInterface({ input: server.stdout }).on('line', (line) => {
    const record = JSON.parse(line);
    if (record.ready) ready();
    else notices.push(record);
  });
  return {
    started,
    notices,
    async next(count, what) {
      for (let i = 0; i < 150 && notices.length < count; i++) await sleep(100);
      assert.equal(notices.length, count, what);
      return notices[count - 1];
    },
    click(id, action = 'default') {
      server.stdin.write(`invoke ${id} ${action}\n`);
    },
    stop: () => server.kill('SIGTERM'),
  };
}

// The clipboard's content as `target` (a type, or TARGETS: the list of types offered), read
// by another program.
function readClipboard(env, target) {
  const options = { timeout: 10000, maxBuffer: 64 * 1024 * 1024 };
  if (!env.wayland) {
    return execFileSync('xclip', ['-selection', 'clipboard', '-t', target, '-o'], { ...options, env: { ...process.env, DISPLAY: env.display } });
  }
  // wl-paste shows a surface of its own for a moment: weston hands the clipboard only to the
  // client with the keyboard focus (it has no data-control protocol).
  const args = target === 'TARGETS' ? ['--list-types'] : ['--no-newline', '--type', target];
  return execFileSync('wl-paste', args, { ...options, env: waylandClientEnv(env) });
}

describe('clipboard and notices in the real window', () => {
  let env;
  let service;
  let page;
  let notifier;
  let xlogo;
  let windowId;

  let other;  // the other program's window (Wayland) while it has the focus
  // The program's window in front, or another program's.
  async function toFront() {
    if (env.wayland) {
      other?.kill('SIGTERM');
      other = null;
    } else {
      await x11(env.display, 'xdotool', ['windowfocus', '--sync', windowId]);
    }
    await page.waitFor(() => document.hasFocus(), { what: 'window focused' });
  }
  async function toBackground() {
    if (env.wayland) {
      other = spawn('weston-flower', [], { env: waylandClientEnv(env), stdio: 'ignore' });
    } else {
      const logo = (await x11(env.display, 'xdotool', ['search', '--sync', '--onlyvisible', '--class', 'xlogo'])).split('\n')[0];
      await x11(env.display, 'xdotool', ['windowfocus', '--sync', logo]);
    }
    await page.waitFor(() => !document.hasFocus(), { what: 'window in the background' });
  }
  const generate = async (prompt, ending) => {
    await page.run((p) => { document.getElementById('prompt-input').value = p; }, prompt);
    await page.click('#generate-btn');
    await page.waitFor((e) => document.getElementById('status').textContent.startsWith(e), { what: 'generation', timeoutMs: 30000 }, ending);
  };

  before(async () => {
    service = await startService();
    env = await environment();
    notifier = startNotificationServer(sessionBus(env.home));
    await notifier.started;
    page = await env.start();
    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
    await page.type('#login-username', 'demo');
    await page.type('#login-password', 'velumo-demo');
    await page.click('#login-btn');
    await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'main screen' });
    if (!env.wayland) {
      windowId = (await mainWindow(env.display)).id;
      xlogo = spawn('xlogo', ['-geometry', '100x100+1100+700'], { env: { ...process.env, DISPLAY: env.display }, stdio: 'ignore' });
    }
  });
  after(async () => {
    xlogo?.kill('SIGTERM');
    other?.kill('SIGTERM');
    notifier?.stop();
    await env?.stop();
    service?.stop();
  });

  test('Kopírovat puts exactly the picture bytes on the clipboard for other programs', async () => {
    await toFront();
    await generate('Hrad na útesu', 'Hotovo');
    const src = await page.run(() => document.getElementById('result-image').getAttribute('src'));
    const [, mime, b64] = /^data:([^;]+);base64,(.*)$/s.exec(src);
    const picture = Buffer.from(b64, 'base64');
    await page.click('#copy-btn');
    await page.waitFor(() => document.getElementById('status').textContent === 'Obrázek zkopírován do schránky.', { what: 'copy status' });
    const read = (target) => readClipboard(env, target);
    const targets = read('TARGETS').toString();
    assert.match(targets, new RegExp(`^${mime}$`, 'm'));
    assert.ok(read(mime).equals(picture), `the clipboard holds the ${mime} bytes as generated`);
    if (mime === 'image/png') assert.ok(read('image/png').equals(picture));
    else assert.match(targets, /^image\/png$/m, 'a JPEG is offered as PNG too');
  });

  test('the clipboard offers only bytes that decode as their type, and converts a JPEG within the decoder\'s limits', async () => {
    const read = (target) => readClipboard(env, target);
    const copy = (bytes, mime) => page.run((b, m) => window.__VELUMO__.invoke(
      'copyImageToClipboard', new Uint8Array(b), { headers: { mime: m } }).then(() => null, (e) => e), [...bytes], mime);
    const held = read('TARGETS').toString();
    const jpeg = execFileSync('/usr/bin/convert', ['-size', '16x8', 'xc:#3366cc', 'jpg:-']);
    // The same JPEG, its frame header claiming 20000 × 20000 pixels.
    const huge = Buffer.from(jpeg);
    const frame = huge.indexOf(Buffer.from([0xff, 0xc0]));
    assert.ok(frame > 0, 'a baseline JPEG');
    huge.writeUInt16BE(20000, frame + 5);
    huge.writeUInt16BE(20000, frame + 7);
    const cases = [
      [Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('<script>alert(1)</script>')]),
        'image/png', /^the picture cannot be copied: ./],
      [jpeg, 'image/png', /^the bytes are not a PNG picture$/],
      [huge, 'image/jpeg', /^the picture cannot be copied: image of 20000x20000 pixels is too large: at most 16384 pixels a side and 268435456 bytes$/],
    ];
    for (const [bytes, mime, error] of cases) {
      assert.match(String(await copy(bytes, mime)), error, mime);
      assert.equal(read('TARGETS').toString(), held, 'the clipboard keeps what it had');
    }

    assert.equal(await copy(jpeg, 'image/jpeg'), null);
    assert.ok(read('image/jpeg').equals(jpeg));
    const png = read('image/png');
    assert.ok(png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), 'pasted as PNG');
    assert.equal(execFileSync('/usr/bin/identify', ['-format', '%wx%h', 'png:-'], { input: png }).toString(), '16x8');
  });

  test('with the window in front no notice is sent', async () => {
    await toFront();
    const before = notifier.notices.length;
    await generate('Pes v parku', 'Hotovo');
    await sleep(1000);
    assert.equal(notifier.notices.length, before);
  });

  let ready;  // the notice for the picture, sent in the background
  test('in the background: a notice for a picture and for a failure', async () => {
    await toBackground();
    const count = notifier.notices.length;
    await generate('Západ   slunce <nad> mořem & lodí, olejomalba s teplými barvami a jemným světlem', 'Hotovo');
    ready = await notifier.next(count + 1, 'a notice for the picture');
    assert.equal(ready.app, 'Velumo');
    assert.equal(ready.icon, 'velumo');
    // The desktop entry is named by the application id, as the window is.
    assert.match(ready.hints['desktop-entry'], /^'?cz\.qov\.velumo'?$/);
    assert.equal(ready.summary, 'Obrázek je hotový');
    assert.equal(ready.body, 'Západ slunce &lt;nad&gt; mořem &amp; lodí, olejomalba s teplými…');
    assert.deepEqual(ready.actions.slice(0, 1), ['default']);

    await service.control({ faults: { '/generate-image': { kind: '4xx', status: 422 } } });
    await generate('Pes', 'Chyba');
    const failed = await notifier.next(count + 2, 'a notice for the failure');
    assert.equal(failed.summary, 'Generování selhalo');
    assert.equal(failed.body, 'Pes');
  });

  // weston (10) offers no xdg-activation: no Wayland client there can take the focus itself.
  const NO_ACTIVATION = WAYLAND && 'weston has no xdg-activation protocol: a Wayland window cannot bring itself forward there';
  test('a click on our notice brings the window forward; another program\'s notice id is ignored', { skip: NO_ACTIVATION }, async () => {
    assert.ok(ready, 'the notice of the test before');
    notifier.click(9999);
    await sleep(500);
    assert.equal(await page.run(() => document.hasFocus()), false);
    notifier.click(ready.id);
    await page.waitFor(() => document.hasFocus(), { what: 'the window presented after the click', timeoutMs: 10000 });
    assert.equal(await page.run(status), 'Chyba: Nevhodný popis obrázku.');
  });
});
