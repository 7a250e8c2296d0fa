// Tray icons in the real window, seen from the outside: a small tray host (tray_watcher.py)
// on the program's own session bus owns org.kde.StatusNotifierWatcher only when told to,
// reads the icon's StatusNotifierItem properties and its dbusmenu layout, and clicks the
// icon and its menu items as a tray would. The page side goes through the page's invoke.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { environment, invokeIn, sessionBus, sleep } from './harness.mjs';
import { startWatcher } from './tray_host.mjs';

describe('tray icons in the real window', () => {
  let env;
  let page;
  let watcher;
  let service;  // the bus name of the first icon

  // The page's listeners of `event`; their messages collect in window.__events[event].
  const listen = (event) => page.run((e) => {
    window.__events ??= {};
    window.__events[e] = [];
    const channel = new window.__VELUMO__.Channel();
    channel.onmessage = (m) => window.__events[e].push(m.payload);
    return window.__VELUMO__.invoke('listen', { event: e, handler: channel });
  }, event);
  const received = (event, count) => page.waitFor((e, n) => window.__events[e].length >= n && window.__events[e],
    { what: `${count} "${event}" events` }, event, count);
  const call = async (operation, args) => {
    const got = await invokeIn(page, operation, args);
    assert.ok(got.ok, `${operation}: ${got.error}`);
    return got.value;
  };
  const props = async (name = service) => (await watcher.ask('props', { service: name })).props;

  before(async () => {
    env = await environment({ keyring: false });
    watcher = startWatcher(sessionBus(env.home));
    await watcher.started;
    page = await env.start();
  });
  after(async () => {
    watcher?.stop();
    await env?.stop();
  });

  test('an icon made before any tray host appears when one comes, with its properties', async () => {
    const rid = await call('trayNew', { id: 'hlavní', icon: 'mail-unread', tooltip: 'Velumo běží', title: 'Velumo' });
    assert.ok(Number.isInteger(rid));
    await sleep(300);
    assert.deepEqual(watcher.registered, []);
    assert.equal((await watcher.ask('own')).owned, true);
    service = await watcher.until('the registration', () => watcher.registered[0]);
    assert.match(service, /^org\.kde\.StatusNotifierItem-\d+-1$/);
    const shown = await props();
    assert.equal(shown.Category, 'ApplicationStatus');
    assert.equal(shown.Id, 'hlavní');
    assert.equal(shown.Title, 'Velumo');
    assert.equal(shown.Status, 'Active');
    assert.equal(shown.IconName, 'mail-unread');
    assert.deepEqual(shown.IconPixmap, []);
    assert.deepEqual(shown.ToolTip, ['', [], 'Velumo běží', '']);
    assert.equal(shown.ItemIsMenu, false);
    assert.equal(shown.Menu, '/MenuBar');
    assert.equal(await call('trayGetById', { id: 'hlavní' }), rid);

    // A second icon, with a host already there, registers at once under a name of its own.
    const second = await call('trayNew', {});
    await watcher.until('the second registration', () => watcher.registered.length === 2);
    assert.match(watcher.registered[1], /-2$/);
    assert.equal((await props(watcher.registered[1])).Id, 'tray-1');
    // An icon without one shows the program's own 32 × 32 window icon, as pixels: no theme
    // icon is installed in a test build.
    const own = await props(watcher.registered[1]);
    assert.equal(own.IconName, '');
    assert.deepEqual(own.IconPixmap.map(([w, h, argb]) => [w, h, argb.length, argb.some((b) => b !== 0)]), [[32, 32, 4096, true]]);
    await call('closeResource', { rid: second });
    await watcher.until('the second icon gone', async () => !(await watcher.ask('exists', { service: watcher.registered[1] })).exists);
  });

  test('the properties follow the setters, each change announced', async () => {
    const rid = await call('trayGetById', { id: 'hlavní' });
    const image = await call('imageNew', { rgba: [255, 0, 0, 255, 0, 0, 255, 128], width: 2, height: 1 });
    const from = watcher.signals.length;
    await call('traySetTitle', { rid, title: 'Nový titulek' });
    await call('traySetTooltip', { rid, tooltip: null });
    await call('traySetVisible', { rid, visible: false });
    await call('traySetIcon', { rid, icon: image });
    const shown = await props();
    assert.equal(shown.Title, 'Nový titulek');
    assert.deepEqual(shown.ToolTip, ['', [], '', '']);
    assert.equal(shown.Status, 'Passive');
    assert.equal(shown.IconName, '');
    assert.deepEqual(shown.IconPixmap, [[2, 1, [255, 255, 0, 0, 128, 0, 0, 255]]]);
    const names = await watcher.until('four signals', () => {
      const mine = watcher.signals.slice(from).filter((s) => s.interface === 'org.kde.StatusNotifierItem');
      return mine.length >= 4 && mine;
    });
    assert.deepEqual(names.map((s) => [s.signal, s.args]),
      [['NewTitle', []], ['NewToolTip', []], ['NewStatus', ['Passive']], ['NewIcon', []]]);
    await call('traySetVisible', { rid, visible: true });
    await call('traySetIcon', { rid, icon: 'mail-read' });
    assert.equal((await props()).Status, 'Active');
    assert.equal((await props()).IconName, 'mail-read');
  });

  test('a click on the icon reaches the page\'s "tray" listeners', async () => {
    await listen('tray');
    assert.equal((await watcher.ask('activate', { service, x: 12, y: 34 })).error, undefined);
    assert.equal((await watcher.ask('secondary', { service, x: -3, y: 0 })).error, undefined);
    assert.deepEqual(await received('tray', 2), [
      { id: 'hlavní', action: 'activate', x: 12, y: 34 },
      { id: 'hlavní', action: 'secondaryActivate', x: -3, y: 0 },
    ]);
  });

  test('without a menu the icon exports an empty one; unknown menu ids are refused', async () => {
    const { layout, revision } = await watcher.ask('layout', { service, path: '/MenuBar' });
    assert.ok(revision >= 1);
    assert.deepEqual(layout, { id: 0, props: { 'children-display': 'submenu' }, children: [] });
    const clicked = await watcher.ask('event', { service, path: '/MenuBar', id: 4242, event: 'clicked' });
    assert.equal(clicked.error, 'GDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: unknown menu item id 4242');
  });

  // The menu's items, made through the menu operations: [check item, plain item] in a menu.
  const makeMenu = async () => {
    const menu = await invokeIn(page, 'menuNew', {});
    if (!menu.ok) return null;
    const check = await call('menuItemNew', { kind: 'check', id: 'tmavý', text: '_Tmavý režim' });
    const plain = await call('menuItemNew', { id: 'konec', text: '_Ukončit' });
    await call('menuAppend', { rid: menu.value, item: check });
    await call('menuAppend', { rid: menu.value, item: plain });
    return menu.value;
  };

  test('a click on a menu item reaches the page\'s "menu" listeners, a check item toggled first', async (t) => {
    const menu = await makeMenu();
    if (menu === null) return t.skip('the menu operations are not built');
    const rid = await call('trayGetById', { id: 'hlavní' });
    const from = watcher.signals.length;
    await call('traySetMenu', { rid, menu });
    await watcher.until('LayoutUpdated', () => watcher.signals.slice(from).some((s) => s.signal === 'LayoutUpdated'));
    const before = (await watcher.ask('layout', { service, path: '/MenuBar' })).layout;
    assert.deepEqual(before.children.map((c) => c.props), [
      { label: '_Tmavý režim', 'toggle-type': 'checkmark', 'toggle-state': 0 },
      { label: '_Ukončit' },
    ]);
    await listen('menu');
    const [check, plain] = before.children.map((c) => c.id);
    assert.equal((await watcher.ask('event', { service, path: '/MenuBar', id: check, event: 'clicked' })).error, undefined);
    assert.equal((await watcher.ask('event', { service, path: '/MenuBar', id: plain, event: 'clicked' })).error, undefined);
    assert.deepEqual(await received('menu', 2), [{ id: 'tmavý', checked: true }, { id: 'konec' }]);
    const after = (await watcher.ask('layout', { service, path: '/MenuBar' })).layout;
    assert.equal(after.children[0].props['toggle-state'], 1);
    assert.equal(after.children[0].id, check, 'ids stay');
  });

  test('bad input gets the bridge\'s texts; a removed icon leaves the bus', async () => {
    const rid = await call('trayGetById', { id: 'hlavní' });
    const image = await call('imageNew', { rgba: [0, 0, 0, 0], width: 1, height: 1 });
    const cases = [
      ['traySetTitle', { rid: 999999, title: 'x' }, 'The resource id 999999 is invalid.'],
      ['traySetMenu', { rid, menu: image }, `The resource id ${image} is invalid.`],
      ['traySetTitle', { rid: image, title: 'x' }, `The resource id ${image} is invalid.`],
      ['traySetVisible', { rid }, 'command traySetVisible missing required key visible'],
      ['trayNew', { id: 'hlavní' }, 'a tray icon with the id `hlavní` already exists'],
      ['trayNew', { icon: true },
        'invalid args `icon` for command `trayNew`: invalid type: boolean `true`, expected an image handle or an icon name'],
    ];
    for (const [operation, args, error] of cases) assert.deepEqual(await invokeIn(page, operation, args), { ok: false, error }, operation);
    assert.equal((await props()).Title, 'Nový titulek', 'nothing changed');

    assert.equal(await call('trayRemoveById', { id: 'hlavní' }), null);
    await watcher.until('the icon gone from the bus', async () => !(await watcher.ask('exists', { service })).exists);
    assert.equal(await call('trayGetById', { id: 'hlavní' }), null);
    assert.deepEqual(await invokeIn(page, 'traySetTitle', { rid, title: 'x' }),
      { ok: false, error: `The resource id ${rid} is invalid.` });
    assert.equal(await call('trayRemoveById', { id: 'hlavní' }), null, 'an unknown id succeeds');
  });

  test('a reload of the page takes its icons off the desktop', async () => {
    await call('trayNew', { id: 'znovu' });
    const name = await watcher.until('the registration', () => watcher.registered.find((n) => /-3$/.test(n)));
    await page.run(() => location.reload());
    await page.waitFor(() => document.readyState === 'complete' && !!window.__VELUMO__, { what: 'page load' });
    await watcher.until('the icon gone', async () => !(await watcher.ask('exists', { service: name })).exists);
    assert.equal(await call('trayGetById', { id: 'znovu' }), null);
  });
});
