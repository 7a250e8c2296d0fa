// The real window: size, position, the painted sign-in screen, web storage that survives
// a restart, the minimum size, and the keys the host adds or swallows.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { environment, mainWindow, screenPixels, sleep, x11 } from './harness.mjs';

describe('main window', () => {
  let env;
  let page;
  before(async () => {
    env = await environment();
    page = await env.start();
  });
  after(async () => { await env?.stop(); });

  test('opens centred at 980 × 720 with the data folder created under the identifier', async () => {
    const win = await mainWindow(env.display);
    assert.equal(win.width, 980);
    assert.equal(win.height, 720);
    assert.equal(win.x, (1280 - 980) / 2);
    assert.equal(win.y, (900 - 720) / 2);
    assert.ok(fs.statSync(path.join(env.home, '.local/share/cz.qov.velumo')).isDirectory());
  });

  test('paints the sign-in screen in the dark design', async () => {
    const box = await page.waitFor(() => {
      const card = document.querySelector('#login-screen .card').getBoundingClientRect();
      const shown = !document.getElementById('login-screen').classList.contains('hidden');
      return shown && card.width > 0 && { left: card.left, top: card.top, height: card.height, w: innerWidth, h: innerHeight };
    }, { what: 'sign-in card' });
    await sleep(300);
    const win = await mainWindow(env.display);
    const [corner, card] = await screenPixels(env.display, [
      [win.x + box.w - 2, win.y + box.h - 2],                               // farthest from the gradient's centre
      [win.x + Math.round(box.left) + 6, win.y + Math.round(box.top + box.height / 2)],  // card padding
    ]);
    assert.equal(corner, '#0f1115');
    assert.equal(card, '#1a1d24');
  });

  test('cannot be made smaller than 720 × 560', async () => {
    const { id } = await mainWindow(env.display);
    await x11(env.display, 'xdotool', ['windowsize', '--sync', id, '400', '300']).catch(() => {});
    await sleep(500);
    const win = await mainWindow(env.display);
    assert.ok(win.width >= 720 && win.height >= 560, `${win.width}×${win.height}`);
    await x11(env.display, 'xdotool', ['windowsize', id, '980', '720']);
  });

  test('web storage written by one run is found by the next', async () => {
    await page.run(() => localStorage.setItem('velumo_e2e_probe', 'kept'));
    page = await env.restart();
    assert.equal(await page.run(() => localStorage.getItem('velumo_e2e_probe')), 'kept');
    await page.run(() => localStorage.removeItem('velumo_e2e_probe'));
  });

  test('F5 reloads the page; Ctrl+wheel and Ctrl+plus do not zoom', async () => {
    await page.run(() => { window.__probe = 1; });
    const { id } = await mainWindow(env.display);
    await x11(env.display, 'xdotool', ['windowfocus', '--sync', id]);
    const widthBefore = await page.run(() => window.innerWidth);
    await x11(env.display, 'xdotool', ['key', 'ctrl+plus', 'ctrl+plus']);
    await x11(env.display, 'xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl']);
    await sleep(300);
    assert.equal(await page.run(() => window.innerWidth), widthBefore, 'zoom changes the CSS viewport width');
    await x11(env.display, 'xdotool', ['key', 'F5']);
    await page.waitFor(() => document.readyState === 'complete' && window.__probe === undefined && !!window.__VELUMO__,
      { what: 'reload' });
  });
});
