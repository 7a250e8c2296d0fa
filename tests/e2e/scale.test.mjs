// A high-density screen: the program with GDK_SCALE=2 on X11. The window opens at its
// configured size in logical pixels (twice as many screen pixels), the page sees a device
// pixel ratio of 2, the minimum size holds in logical pixels, a picture is drawn one image
// pixel to one screen pixel (no scaling blur), and the window queries answer screen pixels.
// The X screen is twice the usual size, so that the doubled window fits on it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { ask, environment, mainWindow, sleep, x11 } from './harness.mjs';

const SCALE = 2;
const SIZE = { width: 980, height: 720 };      // logical, as configured
const MINIMUM = { width: 720, height: 560 };

// The colours of one row of screen pixels, [x, x + count), from a capture of the root window.
async function screenRow(display, x, y, count) {
  const text = await x11(display, 'sh', ['-c',
    `import -window root -crop ${count}x1+${x}+${y} +repage png:- | convert - txt:-`]);
  return text.split('\n').slice(1).map((line) => /#([0-9A-F]{6})/i.exec(line)[1].toLowerCase());
}

describe('a screen with scale factor 2', () => {
  let env;
  let page;
  before(async () => {
    env = await environment({ keyring: false, extraEnv: { GDK_SCALE: String(SCALE) }, screen: '2560x1800x24' });
    page = await env.start();
  });
  after(async () => { await env?.stop(); });

  test('the window is the configured size in logical pixels, and the page sees device pixel ratio 2', async () => {
    const win = await mainWindow(env.display);
    const info = await x11(env.display, 'xwininfo', ['-id', win.id]);
    const read = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)[1]);
    assert.deepEqual({ width: read('Width'), height: read('Height') }, { width: SIZE.width * SCALE, height: SIZE.height * SCALE });
    assert.deepEqual(await page.run(() => ({ ratio: window.devicePixelRatio, width: innerWidth, height: innerHeight })),
      { ratio: SCALE, ...SIZE });

    // The queries answer screen pixels, what the X server reports (README, behaviour notes).
    const cases = [
      ['scaleFactor', {}, SCALE],
      ['innerSize', {}, { width: win.width, height: win.height }],
      ['outerSize', {}, { width: win.width, height: win.height }],
      ['innerPosition', {}, { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y') }],
      ['webviewSize', {}, { width: win.width, height: win.height }],
    ];
    for (const [operation, args, expected] of cases) assert.deepEqual(await ask(page, operation, args), expected, operation);
    const [monitor] = await ask(page, 'availableMonitors');
    assert.deepEqual({ size: monitor.size, scaleFactor: monitor.scaleFactor }, { size: { width: 2560, height: 1800 }, scaleFactor: SCALE });
  });

  test('a picture is drawn one image pixel to one screen pixel: a sharp edge stays sharp', async () => {
    // 40 × 40 pixels, black on the left half, white on the right, shown 20 × 20 CSS pixels
    // large at the page's top left corner above everything.
    const png = execFileSync('/usr/bin/convert', ['-size', '20x40', 'xc:#000000', '-size', '20x40', 'xc:#ffffff', '+append', 'png:-']);
    await page.run((src) => new Promise((resolve, reject) => {
      const img = document.createElement('img');
      img.id = 'scale-probe';
      img.style.cssText = 'position:fixed;left:10px;top:10px;width:20px;height:20px;z-index:99999;margin:0;border:0';
      img.onload = () => requestAnimationFrame(() => setTimeout(resolve));
      img.onerror = reject;
      img.src = src;
      document.body.append(img);
    }), `data:image/png;base64,${png.toString('base64')}`);
    await sleep(300);
    const win = await mainWindow(env.display);
    // The picture covers screen pixels [20, 60) of the window in both directions; its edge
    // lies between 39 and 40. A row through its middle, 10 pixels either side of the edge.
    const row = await screenRow(env.display, win.x + 30, win.y + 40, 20);
    assert.deepEqual(row, [...Array(10).fill('000000'), ...Array(10).fill('ffffff')]);
    await page.run(() => document.getElementById('scale-probe').remove());
  });

  test('the minimum size holds in logical pixels', async () => {
    const { id } = await mainWindow(env.display);
    await x11(env.display, 'xdotool', ['windowsize', '--sync', id, '400', '300']).catch(() => {});
    await sleep(500);
    const win = await mainWindow(env.display);
    assert.ok(win.width >= MINIMUM.width * SCALE && win.height >= MINIMUM.height * SCALE, `${win.width}×${win.height}`);
    assert.deepEqual(await ask(page, 'innerSize'), { width: win.width, height: win.height });
  });
});
