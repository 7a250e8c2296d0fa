// The window and web-view queries and the application events in the real window, checked
// against what the display server reports. The harness's Xvfb runs no window manager: there
// is no frame (outer = inner), and maximise requests go unanswered. On Wayland (weston) a
// client is never told where its window is on the screen, nor where the pointer is outside
// its own windows: those queries answer the values the README names, and the rest is checked
// against weston's output and what weston answered the program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  WAYLAND, ask, dialogs, environment, exitRecorder, invokeIn, mainWindow, requestClose, sleep, startService, x11,
} from './harness.mjs';

const X11_ONLY = WAYLAND && 'no program outside a Wayland client can move or resize its window, or read where it is';

// The root window's size, as `xwininfo -root` reports it.
async function screenSize(display) {
  const info = await x11(display, 'xwininfo', ['-root']);
  const read = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(info)[1]);
  return { width: read('Width'), height: read('Height') };
}

describe('window queries', () => {
  let env;
  let page;
  before(async () => {
    env = await environment();
    page = await env.start();
  });
  after(async () => { await env?.stop(); });

  test('every query answers what the X server reports', { skip: X11_ONLY }, async () => {
    const win = await mainWindow(env.display);
    const screen = await screenSize(env.display);
    await x11(env.display, 'xdotool', ['windowfocus', '--sync', win.id]);
    await x11(env.display, 'xdotool', ['mousemove', '--sync', '321', '123']);
    const mouse = Object.fromEntries((await x11(env.display, 'xdotool', ['getmouselocation', '--shell']))
      .split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
    const name = await x11(env.display, 'xdotool', ['getwindowname', win.id]);
    const viewport = await page.run(() => ({ width: window.innerWidth, height: window.innerHeight }));
    const monitor = {
      position: { x: 0, y: 0 },
      size: screen,
      scaleFactor: 1,
      workArea: { position: { x: 0, y: 0 }, size: screen },
    };
    const cases = [
      ['getAllWindows', {}, ['main']],
      ['getAllWebviews', {}, [{ label: 'main', windowLabel: 'main' }]],
      ['scaleFactor', {}, 1],
      ['innerPosition', {}, { x: win.x, y: win.y }],
      ['outerPosition', { label: 'main' }, { x: win.x, y: win.y }],
      ['innerSize', {}, { width: win.width, height: win.height }],
      ['outerSize', {}, { width: win.width, height: win.height }],
      ['title', {}, name],
      ['theme', {}, 'light'],  // a fresh home: GTK's default theme, Adwaita
      ['isFullscreen', {}, false],
      ['isMinimized', {}, false],
      ['isMaximized', {}, false],
      ['isFocused', {}, true],
      ['isDecorated', {}, true],
      ['isResizable', {}, true],
      ['isMaximizable', {}, true],
      ['isMinimizable', {}, true],
      ['isClosable', {}, true],
      ['isVisible', {}, true],
      ['isEnabled', {}, true],
      ['isAlwaysOnTop', {}, false],
      ['cursorPosition', {}, { x: mouse.X, y: mouse.Y }],
      ['webviewPosition', {}, { x: 0, y: 0 }],  // the find bar is closed
      ['webviewSize', {}, viewport],
      ['monitorFromPoint', { x: screen.width + 10, y: 5 }, null],
      ['toggleDevtools', {}, null],
    ];
    for (const [operation, args, expected] of cases) assert.deepEqual(await ask(page, operation, args), expected, operation);

    // Xvfb's one screen is the one monitor; its model name is whatever the server reports.
    const strip = (m) => m && { ...m, name: undefined };
    const all = await ask(page, 'availableMonitors');
    assert.equal(all.length, 1);
    assert.equal(typeof all[0].name, 'string');
    assert.deepEqual(strip(all[0]), { ...monitor, name: undefined });
    assert.deepEqual(strip(await ask(page, 'currentMonitor')), { ...monitor, name: undefined });
    assert.deepEqual(strip(await ask(page, 'monitorFromPoint', { x: 10, y: screen.height - 1 })), { ...monitor, name: undefined });
    const primary = await ask(page, 'primaryMonitor');
    assert.ok(primary === null || primary.name === all[0].name, JSON.stringify(primary));
  });

  test('a label other than main and missing arguments are errors', async () => {
    const cases = [
      ['innerSize', { label: 'settings' }, 'window `settings` not found: the program has only the window `main`'],
      ['webviewSize', { label: 'x' }, 'webview `x` not found: the program has only the webview `main`'],
      ['monitorFromPoint', { x: 1 }, 'command monitorFromPoint missing required key y'],
      ['registerAppListener', { event: 'click', handler: '__CHANNEL__:1' },
        'unknown app event `click`: focus, resized, moved, themeChanged and exitRequested exist'],
    ];
    for (const [operation, args, error] of cases)
      assert.deepEqual(await invokeIn(page, operation, args), { ok: false, error }, operation);
  });

  test('toggleMaximize asks for maximise; without a window manager nothing answers it', { skip: X11_ONLY }, async () => {
    const before = await mainWindow(env.display);
    assert.equal(await ask(page, 'toggleMaximize'), null);
    await sleep(300);
    // No window manager: the request is not granted, the window keeps its geometry and says so.
    assert.equal(await ask(page, 'isMaximized'), false);
    assert.deepEqual(await mainWindow(env.display), before);
  });

  test('resized and moved events follow xdotool; a removed listener hears no more', { skip: X11_ONLY }, async () => {
    const win = await mainWindow(env.display);
    const ids = await page.run(async () => {
      window.__events = [];
      const listen = (event) => {
        const channel = new window.__VELUMO__.Channel();
        channel.onmessage = (m) => window.__events.push(m);
        return window.__VELUMO__.invoke('registerAppListener', { event, handler: channel });
      };
      return { resized: await listen('resized'), moved: await listen('moved') };
    });
    assert.ok(Number.isInteger(ids.resized) && ids.moved !== ids.resized, JSON.stringify(ids));

    await x11(env.display, 'xdotool', ['windowsize', '--sync', win.id, String(win.width + 40), String(win.height + 20)]);
    const resized = await page.waitFor(() => window.__events.find((e) => e.event === 'resized'), { what: 'resized event' });
    assert.deepEqual(resized, { event: 'resized', id: ids.resized, payload: { width: win.width + 40, height: win.height + 20 } });
    await x11(env.display, 'xdotool', ['windowmove', '--sync', win.id, '30', '40']);
    const moved = await page.waitFor(() => window.__events.find((e) => e.event === 'moved'), { what: 'moved event' });
    assert.deepEqual(moved, { event: 'moved', id: ids.moved, payload: { x: 30, y: 40 } });
    assert.deepEqual(await ask(page, 'innerPosition'), { x: 30, y: 40 });

    assert.equal(await ask(page, 'removeAppListener', { event: 'resized', eventId: ids.resized }), null);
    assert.equal(await ask(page, 'removeAppListener', { event: 'resized', id: 4242 }), null);
    await page.run(() => { window.__events = []; });
    await x11(env.display, 'xdotool', ['windowsize', '--sync', win.id, String(win.width), String(win.height)]);
    await x11(env.display, 'xdotool', ['windowmove', '--sync', win.id, String(win.x), String(win.y)]);
    await page.waitFor(() => window.__events.some((e) => e.event === 'moved'), { what: 'moved back' });
    await sleep(300);
    assert.deepEqual(await page.run(() => window.__events.filter((e) => e.event === 'resized')), []);
  });

  test('on Wayland: positions answer 0, 0; the rest what weston told the program', { skip: !WAYLAND && 'Wayland only' }, async () => {
    const output = { width: 1280, height: 900 };  // weston's output (startWayland)
    const monitor = { position: { x: 0, y: 0 }, size: output, scaleFactor: 1, workArea: { position: { x: 0, y: 0 }, size: output } };
    const viewport = await page.run(() => ({ width: window.innerWidth, height: window.innerHeight }));
    const cases = [
      ['getAllWindows', {}, ['main']],
      ['scaleFactor', {}, 1],
      ['innerPosition', {}, { x: 0, y: 0 }],
      ['outerPosition', {}, { x: 0, y: 0 }],
      ['title', {}, 'Velumo'],
      ['isFocused', {}, true],
      ['isMaximized', {}, false],
      ['isVisible', {}, true],
      ['webviewSize', {}, viewport],
      ['monitorFromPoint', { x: output.width + 10, y: 5 }, null],
    ];
    for (const [operation, args, expected] of cases) assert.deepEqual(await ask(page, operation, args), expected, operation);
    assert.deepEqual(await ask(page, 'innerSize'), viewport, 'the window is its page: the configured 980 × 720');
    // The outer size is the surface with GTK's own title bar and shadow (weston draws no frame).
    const outer = await ask(page, 'outerSize');
    assert.ok(outer.width > viewport.width && outer.height > viewport.height, JSON.stringify(outer));
    // The pointer is known only over the window: relative to its surface, else 0, 0.
    const cursor = await ask(page, 'cursorPosition');
    assert.ok(Number.isInteger(cursor.x) && Number.isInteger(cursor.y) && cursor.x >= 0 && cursor.y >= 0
      && cursor.x < outer.width && cursor.y < outer.height, JSON.stringify(cursor));
    const strip = (m) => m && { ...m, name: undefined };
    const all = await ask(page, 'availableMonitors');
    assert.deepEqual(all.map(strip), [{ ...monitor, name: undefined }]);
    assert.deepEqual(strip(await ask(page, 'currentMonitor')), { ...monitor, name: undefined });
  });

  test('on Wayland: toggleMaximize is granted by weston and sends resized; again restores the size', { skip: !WAYLAND && 'Wayland only' }, async () => {
    const before = await ask(page, 'innerSize');
    await page.run(async () => {
      window.__events = [];
      const channel = new window.__VELUMO__.Channel();
      channel.onmessage = (m) => window.__events.push(m);
      await window.__VELUMO__.invoke('registerAppListener', { event: 'resized', handler: channel });
    });
    assert.equal(await ask(page, 'toggleMaximize'), null);
    const resized = await page.waitFor(() => window.__events.find((e) => e.event === 'resized'), { what: 'resized event' });
    assert.equal(await ask(page, 'isMaximized'), true);
    assert.deepEqual(resized.payload, await ask(page, 'innerSize'));
    assert.ok(resized.payload.width > before.width && resized.payload.height > before.height, JSON.stringify(resized.payload));
    assert.equal(await ask(page, 'toggleMaximize'), null);
    await page.waitFor(() => window.__VELUMO__.invoke('isMaximized').then((m) => !m), { what: 'unmaximised' });
    await page.waitFor((w) => window.__VELUMO__.invoke('innerSize').then((s) => s.width === w), { what: 'size restored' }, before.width);
    assert.deepEqual(await ask(page, 'innerSize'), before);
  });
});

// Closing the window by a WM_DELETE_WINDOW request, as a window manager's close button does
// (on Wayland by Ctrl+Q of the default menu).
// What the page's listeners did is seen from outside: each posts to the dev service, whose
// request counts the test reads.
describe('exitRequested when the user closes the window', () => {
  let env;
  let service;
  let work;
  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-exit-'));
    service = await startService();
    env = await environment();
  });
  after(async () => {
    await env?.stop();
    service?.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  // Starts the program with listeners for exitRequested made from `listeners` (page
  // functions of (message, base)), closes its window and answers the exit status, the
  // milliseconds it took to end, and the service's request counts.
  async function closeWith(listeners) {
    const program = exitRecorder(work);
    const page = await env.restart({ binary: program.binary });
    await service.control(undefined, '/reset-stats');
    await page.run(async (sources, base) => {
      for (const source of sources) {
        const listener = new Function('message', 'base', `return (${source})(message, base);`);
        const channel = new window.__VELUMO__.Channel();
        channel.onmessage = (message) => listener(message, base);
        await window.__VELUMO__.invoke('registerAppListener', { event: 'exitRequested', handler: channel });
      }
    }, listeners.map(String), service.base);
    let start;
    if (env.wayland) {
      // Nothing outside a Wayland client can ask its window to close: Ctrl+Q of the default
      // menu does, as the window's close button does.
      await ask(page, 'menuSetAsWindowMenu', { rid: await ask(page, 'menuDefault') });
      await dialogs.focus(env, 'Velumo');
      start = Date.now();
      await dialogs.key(env, 'ctrl+q');
    } else {
      const { id } = await mainWindow(env.display);
      start = Date.now();
      await requestClose(env.display, id);
    }
    const status = await program.exitStatus();
    return { status, took: Date.now() - start, paths: (await service.stats()).paths };
  }

  test('every listener runs, and the work it returns finishes, before the program ends with status 0', async () => {
    const { status, paths } = await closeWith([
      (message, base) => fetch(`${base}/heard/${message.event}/at-once`, { method: 'POST', mode: 'no-cors' }),
      async (message, base) => {
        await new Promise((resolve) => setTimeout(resolve, 300));
        await fetch(`${base}/heard/${message.event}/later`, { method: 'POST', mode: 'no-cors' });
      },
    ]);
    assert.equal(status, '0');
    assert.deepEqual(
      Object.fromEntries(Object.entries(paths).filter(([p]) => p.startsWith('/heard/'))),
      { '/heard/exitRequested/at-once': 1, '/heard/exitRequested/later': 1 });
  });

  test('a listener whose work never ends holds the close for its bound only', async () => {
    const { status, took, paths } = await closeWith([
      (message, base) => {
        fetch(`${base}/heard/${message.event}`, { method: 'POST', mode: 'no-cors' });
        return new Promise(() => {});
      },
    ]);
    assert.equal(status, '0');
    assert.equal(paths['/heard/exitRequested'], 1);
    // The bound is one second; the rest is the program's own ending on a busy machine.
    assert.ok(took < 6000, `the program took ${took} ms to end`);
  });
});
