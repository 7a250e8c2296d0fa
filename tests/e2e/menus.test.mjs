// The page's menus in the real window: a menu bar above the page and popups over it,
// driven as a user does — a click (xdotool), the keyboard, an accelerator — with the page
// receiving the "menu" events; state read back; the default menu's standard actions; and
// the bridge's texts for bad input. GTK's menus are X windows of their own: a test finds an
// open menu as the window that appeared since the click.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ROOT, ask, checkTable, environment, mainWindow, sleep, x11 } from './harness.mjs';

const WINDOW = JSON.parse(fs.readFileSync(path.join(ROOT, 'host/velumo.conf.json'), 'utf8')).windows[0];
const MIN = { width: WINDOW.minWidth, height: WINDOW.minHeight };

// The X windows mapped on the screen: id → geometry.
async function mappedWindows(display) {
  const tree = await x11(display, 'xwininfo', ['-root', '-children']);
  const out = new Map();
  for (const line of tree.split('\n')) {
    const m = /^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)$/.exec(line);
    if (m) out.set(m[1], { width: +m[2], height: +m[3], x: +m[6], y: +m[7] });
  }
  const shown = new Map();
  for (const [id, g] of out) {
    const state = await x11(display, 'xwininfo', ['-id', id]).catch(() => '');
    if (/Map State: IsViewable/.test(state)) shown.set(id, g);
  }
  return shown;
}

// The menu window that opens after `act`: the one viewable window that was not there before.
async function menuOpenedBy(display, act) {
  const before = await mappedWindows(display);
  await act();
  for (let i = 0; i < 50; i++) {
    const now = await mappedWindows(display);
    const added = [...now].filter(([id]) => !before.has(id)).map(([, g]) => g);
    if (added.length > 0) return added.sort((a, b) => b.width * b.height - a.width * a.height)[0];
    await sleep(100);
  }
  throw new Error('no menu window opened');
}

// The centre of item `index` of `count` items in an open menu window.
const itemCentre = (menu, index, count) => ({
  x: menu.x + Math.floor(menu.width / 2),
  y: menu.y + Math.floor((menu.height * (2 * index + 1)) / (2 * count)),
});

describe('menus in the real window', () => {
  let env;
  let page;
  let win;
  const click = async (x, y) => x11(env.display, 'xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '1']);
  const keys = async (...k) => {
    await x11(env.display, 'xdotool', ['windowfocus', '--sync', win.id]);
    for (const key of k) {
      await x11(env.display, 'xdotool', ['key', key]);
      await sleep(150);
    }
  };
  const events = () => page.run(() => window.__menuEvents);
  const nextEvent = (count) => page.waitFor((n) => window.__menuEvents.length >= n && window.__menuEvents[n - 1],
    { what: `menu event ${count}` }, count);
  const listen = () => page.run(() => {
    window.__menuEvents = [];
    const channel = new window.__VELUMO__.Channel();
    channel.onmessage = (m) => window.__menuEvents.push(m.payload);
    return window.__VELUMO__.invoke('listen', { event: 'menu', handler: channel });
  });

  before(async () => {
    env = await environment({ keyring: false });
    page = await env.start();
    win = await mainWindow(env.display);
    await listen();
  });
  after(async () => { await env?.stop(); });

  test('a menu bar above the page: the page keeps its size; click, keyboard and accelerator reach the page', async () => {
    const pageSize = await ask(page, 'webviewSize');
    const innerBefore = await ask(page, 'innerSize');
    const save = await ask(page, 'menuItemNew', { id: 'save', text: '_Uložit', accelerator: 'Ctrl+Shift+S' });
    const grid = await ask(page, 'menuItemNew', { id: 'grid', text: '_Mřížka', kind: 'check' });
    const deep = await ask(page, 'menuItemNew', { id: 'deep', text: '_Hluboko' });
    const more = await ask(page, 'menuNew', { id: 'more', text: '_Další', items: [deep] });
    const file = await ask(page, 'menuNew', { id: 'file', text: '_Soubor', items: [save, grid, more] });
    const bar = await ask(page, 'menuNew', { items: [file] });
    await ask(page, 'menuSetAsWindowMenu', { rid: bar });
    await page.waitFor(() => true, { what: 'a turn of the page' });
    await sleep(300);
    const inner = await ask(page, 'innerSize');
    assert.deepEqual(await ask(page, 'webviewSize'), pageSize, 'the page area keeps its size');
    assert.ok(inner.height > innerBefore.height && inner.width === innerBefore.width, JSON.stringify(inner));
    const barHeight = inner.height - innerBefore.height;

    // The accelerator, with the focus in the page.
    await keys('ctrl+shift+s');
    assert.deepEqual(await nextEvent(1), { id: 'save' });

    // A click on "Soubor", then on "Mřížka": the check item toggles before the event.
    win = await mainWindow(env.display);
    const menu = await menuOpenedBy(env.display, () => click(win.x + 20, win.y + Math.floor(barHeight / 2)));
    const at = itemCentre(menu, 1, 3);
    await click(at.x, at.y);
    assert.deepEqual(await nextEvent(2), { id: 'grid', checked: true });
    assert.equal(await ask(page, 'menuItemIsChecked', { rid: grid }), true);

    // The keyboard: F10 opens the bar, arrows walk into the submenu, Enter activates.
    await keys('F10', 'Down', 'Down', 'Down', 'Right', 'Return');
    assert.deepEqual(await nextEvent(3), { id: 'deep' });

    // A disabled item's accelerator does nothing; relabelled and enabled again, it works.
    await ask(page, 'menuItemSetEnabled', { rid: save, enabled: false });
    await sleep(200);
    await keys('ctrl+shift+s');
    await ask(page, 'menuItemSetEnabled', { rid: save, enabled: true });
    await ask(page, 'menuItemSetAccelerator', { rid: save, accelerator: 'Ctrl+Alt+U' });
    await sleep(200);
    await keys('ctrl+alt+u');
    assert.deepEqual(await nextEvent(4), { id: 'save' });
    assert.equal((await events()).length, 4);

    // The page area keeps the window's minimum size below the bar.
    await x11(env.display, 'xdotool', ['windowsize', '--sync', win.id, '300', '200']).catch(() => {});
    await sleep(300);
    const smallest = await ask(page, 'webviewSize');
    assert.deepEqual(smallest, { width: MIN.width, height: MIN.height }, 'the page area at its minimum');
    await x11(env.display, 'xdotool', ['windowsize', '--sync', win.id, String(inner.width), String(inner.height)]);
    await sleep(300);

    // Removed, the bar goes and the window gives its height back.
    await ask(page, 'menuSetAsWindowMenu', {});
    await sleep(300);
    assert.deepEqual(await ask(page, 'webviewSize'), pageSize);
  });

  test('menu bars set many times at once, then none: the window gives back exactly what it grew by', async () => {
    const pageSize = await ask(page, 'webviewSize');
    const innerBefore = await ask(page, 'innerSize');
    const item = await ask(page, 'menuItemNew', { id: 'burst', text: '_Dávka' });
    const file = await ask(page, 'menuNew', { id: 'burst-file', text: '_Soubor', items: [item] });
    const bars = [];
    for (let i = 0; i < 30; i++) bars.push(await ask(page, 'menuNew', { items: [file] }));
    // Thirty bars in one burst, each answered before the window system confirms a size.
    const setAll = (rids) => page.run((list) => Promise.all(list.map((rid) => window.__VELUMO__.invoke('menuSetAsWindowMenu', rid ? { rid } : {}))), rids);
    await setAll(bars);
    await sleep(500);
    const withBar = await ask(page, 'innerSize');
    assert.deepEqual(await ask(page, 'webviewSize'), pageSize, 'the page area keeps its size under the bar');
    assert.ok(withBar.height > innerBefore.height && withBar.height - innerBefore.height < 60, JSON.stringify(withBar));
    await ask(page, 'menuSetAsWindowMenu', {});
    await sleep(500);
    assert.deepEqual(await ask(page, 'webviewSize'), pageSize, 'the page area after the bar went');
    assert.deepEqual(await ask(page, 'innerSize'), innerBefore);

    // Set and taken away again within one burst.
    await setAll([...bars.slice(0, 10), null, ...bars.slice(10, 20), null]);
    await sleep(500);
    assert.deepEqual(await ask(page, 'webviewSize'), pageSize, 'the page area after a burst ending without a bar');
    assert.deepEqual(await ask(page, 'innerSize'), innerBefore);
  });

  test('a popup opens at a page point or at the pointer; its items reach the page, Escape sends nothing', async () => {
    const count = (await events()).length;
    const copy = await ask(page, 'menuItemNew', { id: 'copy-link', text: 'Kopírovat _odkaz', icon: 'edit-copy' });
    const red = await ask(page, 'imageNew', { rgba: [255, 0, 0, 255, 255, 0, 0, 255], width: 2, height: 1 });
    const open = await ask(page, 'menuItemNew', { id: 'open', text: '_Otevřít', icon: red });
    const menu = await ask(page, 'menuNew', { items: [copy, open] });
    win = await mainWindow(env.display);
    const origin = await ask(page, 'webviewPosition');
    const shown = await menuOpenedBy(env.display, () => ask(page, 'menuPopup', { rid: menu, position: { x: 200, y: 150 } }));
    assert.ok(Math.abs(shown.x - (win.x + origin.x + 200)) <= 2 && Math.abs(shown.y - (win.y + origin.y + 150)) <= 2,
      `popup at ${JSON.stringify(shown)}, window at ${JSON.stringify(win)}`);
    const at = itemCentre(shown, 1, 2);
    await click(at.x, at.y);
    assert.deepEqual(await nextEvent(count + 1), { id: 'open' });

    await x11(env.display, 'xdotool', ['mousemove', '--sync', String(win.x + 300), String(win.y + 260)]);
    const atPointer = await menuOpenedBy(env.display, () => ask(page, 'menuPopup', { rid: menu }));
    assert.ok(Math.abs(atPointer.x - (win.x + 300)) <= 2 && Math.abs(atPointer.y - (win.y + 260)) <= 2, JSON.stringify(atPointer));
    await x11(env.display, 'xdotool', ['key', 'Escape']);
    await sleep(300);
    assert.equal((await events()).length, count + 1);
  });

  test('state reads back; bad input gets the bridge\'s texts and changes nothing', async () => {
    const item = await ask(page, 'menuItemNew', { id: 'x', text: 'X', kind: 'check' });
    const sep = await ask(page, 'menuItemNew', { kind: 'separator' });
    const menu = await ask(page, 'menuNew', { id: 'm', items: [item, sep] });
    const closed = await ask(page, 'menuItemNew', { id: 'closed' });
    await ask(page, 'closeResource', { rid: closed });
    const image = await ask(page, 'imageNew', { rgba: [0, 0, 0, 255], width: 1, height: 1 });
    await checkTable(page, [
      ['menuItemSetText', { rid: item, text: 'Nový _název' }, null],
      ['menuItemText', { rid: item }, 'Nový _název'],
      ['menuItemSetChecked', { rid: item, checked: true }, null],
      ['menuItemIsChecked', { rid: item }, true],
      ['menuItemSetEnabled', { rid: item, enabled: false }, null],
      ['menuItemIsEnabled', { rid: item }, false],
      ['menuItemSetIcon', { rid: item, icon: image }, null],
      ['menuItemSetIcon', { rid: item, icon: null }, null],
      ['menuItems', { rid: menu }, [{ rid: item, kind: 'check', id: 'x', text: 'Nový _název' }, { rid: sep, kind: 'separator', id: '', text: '' }]],
      ['menuGet', { rid: menu, id: 'x' }, item],
      ['menuAppend', { rid: 4242, item }, { error: 'The resource id 4242 is invalid.' }],
      ['menuAppend', { rid: image, item }, { error: `The resource id ${image} is invalid.` }],
      ['menuAppend', { rid: menu, item: closed }, { error: `The resource id ${closed} is invalid.` }],
      ['menuAppend', { rid: item, item: sep }, { error: 'menu item `x` is not a menu' }],
      ['menuAppend', { rid: menu, item: menu }, { error: 'menu `m` cannot contain itself' }],
      ['menuRemoveAt', { rid: menu, position: 2 }, { error: 'position 2 is out of range: menu `m` has 2 items' }],
      ['menuItemSetAccelerator', { rid: item, accelerator: 'Ctrl+Shift' }, { error: 'invalid accelerator `Ctrl+Shift`: it has no key' }],
      ['menuItemSetAccelerator', { rid: item, accelerator: 'Shift+A' }, { error: 'invalid accelerator `Shift+A`: a key without Ctrl, Alt or Super would be taken from every text field of the page (only F1 to F24 may go without them)' }],
      ['menuItemSetText', { rid: sep, text: 'y' }, { error: 'menu item `(no id)` is a separator' }],
      ['menuItemNew', { kind: 'radio' }, { error: 'unknown menu item kind `radio`: normal, check and separator exist' }],
      ['menuPopup', { rid: menu, position: { x: 'a', y: 1 } }, { error: 'invalid args `position` for command `menuPopup`: expected {x, y} with finite numbers' }],
      ['menuSetAsWindowMenu', { rid: item }, { error: 'menu item `x` is not a menu' }],
    ]);
    assert.deepEqual((await ask(page, 'menuItems', { rid: menu })).map((i) => i.id), ['x', '']);
  });

  test('the default menu acts on the page and the window; a reload takes the page\'s menu bar away', async () => {
    const pageSize = await ask(page, 'webviewSize');
    const bar = await ask(page, 'menuDefault');
    const edit = await ask(page, 'menuGet', { rid: bar, id: 'edit' });
    assert.deepEqual((await ask(page, 'menuItems', { rid: edit })).map((i) => i.id),
      ['undo', 'redo', '', 'cut', 'copy', 'paste', '', 'selectAll']);
    await ask(page, 'menuSetAsWindowMenu', { rid: bar });
    await sleep(300);
    await page.run(() => { window.getSelection().removeAllRanges(); window.__marker = true; });
    // Úpravy → Vybrat vše, by mouse: the page's text gets selected.
    win = await mainWindow(env.display);
    const barHeight = (await ask(page, 'innerSize')).height - pageSize.height;
    const soubor = 20;
    const upravy = await menuOpenedBy(env.display, () => click(win.x + soubor + 60, win.y + Math.floor(barHeight / 2)));
    assert.ok(upravy.height > 150, `the Úpravy menu, not Soubor: ${JSON.stringify(upravy)}`);
    // Eight rows, two of them separators a third as tall: "Vybrat vše" is the last.
    await click(upravy.x + 40, upravy.y + upravy.height - 14);
    await page.waitFor(() => window.getSelection().toString().length > 0, { what: 'the page selected by Vybrat vše' });

    // A reload (Ctrl+R) takes the page's menu bar away with the page.
    await keys('ctrl+r');
    await page.waitFor(() => window.__marker === undefined && document.readyState === 'complete', { what: 'reload' });
    await sleep(300);
    assert.deepEqual(await ask(page, 'webviewSize'), pageSize);
    assert.deepEqual(await ask(page, 'innerSize'), pageSize);
  });
});
