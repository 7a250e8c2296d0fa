// Who the window says it is, on both display servers, and a clean start: the application id
// (the desktop entry's name) is the X11 WM_CLASS and the Wayland app id, so desktops match the
// window to its launcher; GTK, GDK and GLib print no critical or warning line while the
// sign-in screen comes up; on Wayland the compositor shows the painted page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { environment, mainWindow, sleep, x11 } from './harness.mjs';

const ID = 'cz.qov.velumo';
const COMPLAINT = /\b(Gdk|Gtk|GLib|GLib-GObject|GLib-GIO|WebKit)-(CRITICAL|WARNING)\b/;

async function signInScreen(page) {
  await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
  await page.afterPaint();
}

for (const wayland of [false, true]) {
  describe(`identity and a clean start on ${wayland ? 'Wayland' : 'X11'}`, () => {
    let env;
    let page;
    const saved = process.env.WAYLAND_DEBUG;
    before(async () => {
      // The program's side of the Wayland protocol goes to its standard error (the driver's log).
      if (wayland) process.env.WAYLAND_DEBUG = 'client';
      env = await environment({ wayland });
      page = await env.start();
      await signInScreen(page);
    });
    after(async () => {
      await env?.stop();
      if (saved === undefined) delete process.env.WAYLAND_DEBUG; else process.env.WAYLAND_DEBUG = saved;
    });

    test('no toolkit complaint on standard error while the sign-in screen comes up', () => {
      const lines = env.driver.log.join('').split('\n').filter((l) => COMPLAINT.test(l));
      assert.deepEqual(lines, []);
    });

    if (!wayland) {
      test('the X11 window class is the application id', async () => {
        const { id } = await mainWindow(env.display);
        assert.equal(await x11(env.display, 'xprop', ['-id', id, 'WM_CLASS']), `WM_CLASS(STRING) = "${ID}", "${ID}"`);
      });
      return;
    }

    test('the Wayland app id is the application id', () => {
      const ids = [...env.driver.log.join('').matchAll(/xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/g)].map((m) => m[1]);
      assert.ok(ids.length > 0, 'the window set an app id');
      assert.deepEqual([...new Set(ids)], [ID]);
    });

    test('the compositor shows the painted sign-in screen', async () => {
      // weston draws its output into the X display under it: the sign-in card's colour (as in
      // the X11 window test) covers a large part of it once the page is painted.
      const file = path.join(os.tmpdir(), `velumo-wayland-${process.pid}.txt`);
      const cardPixels = async () => {
        await x11(env.display, 'sh', ['-c', `import -window root png:- | convert - -sample 25% txt:- > ${file}`]);
        return (fs.readFileSync(file, 'utf8').match(/#1A1D24/g) ?? []).length;
      };
      let card = 0;
      for (let i = 0; i < 20 && card < 1000; i++) {
        if (i > 0) await sleep(250);
        card = await cardPixels();
      }
      fs.rmSync(file, { force: true });
      assert.ok(card >= 1000, `the sign-in card is on the compositor's output (${card} pixels of a quarter-size shot)`);
    });
  });
}
