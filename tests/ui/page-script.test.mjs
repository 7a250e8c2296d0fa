// The scripts the host injects at document start (host/src/bridge/page/*.js), run in
// Chromium under a fake `window.webkit.messageHandlers.velumo`: calls as script messages
// and their replies, raw bodies over the ipc origin, channels (order, held messages, the
// end mark), events and the dialog replacements; and under a fake `window.chrome.webview`
// (WebView2's message channel): calls as "<id>:<message>" web messages, their replies and
// the host's messages.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';

const PAGE = 'http://page.test/';
const IPC = 'http://ipc.test';
const script = (name) => readFileSync(join(repoRoot, 'host/src/bridge/page', `${name}.js`), 'utf8');

// The host's filling-in of the placeholders: every occurrence becomes the value's JSON literal.
function injected({ key = 'k-1', os = 'linux', ipc = IPC } = {}) {
  let bridge = script('bridge');
  for (const [marker, value] of [['__KEY__', key], ['__OS__', os], ['__IPC__', ipc]]) {
    bridge = bridge.split(marker).join(JSON.stringify(value));
  }
  return [bridge, script('events'), script('identity'), script('dialogs')];
}

// Runs before the injected scripts: the message handler the host registers. Each posted
// message is recorded; its reply is the next one the test queued (a JSON text, or
// undefined for a call the host drops); with none queued the reply never comes.
function installFakeHandler() {
  const posted = [];
  const queued = [];
  window.__fakeHandler = { posted, reply: (value) => queued.push({ value }) };
  window.webkit = {
    messageHandlers: {
      velumo: {
        postMessage(message) {
          posted.push(JSON.parse(message));
          return queued.length ? Promise.resolve(queued.shift().value) : new Promise(() => {});
        },
      },
    },
  };
}

// Runs before the injected scripts instead of installFakeHandler: WebView2's message channel.
// Each posted string is recorded; `host(data)` dispatches a message from the host as
// WebView2 does (a string for PostWebMessageAsString, an object for PostWebMessageAsJson).
function installFakeWebView() {
  const posted = [];
  const webview = new window.EventTarget();
  webview.postMessage = (message) => posted.push(message);
  window.chrome = window.chrome || {};
  window.chrome.webview = webview;
  window.__fakeWebView = { posted, host: (data) => webview.dispatchEvent(new window.MessageEvent('message', { data })) };
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A page with the fake handler (or, with `webview`, the fake WebView2 channel) and the
// injected scripts; ipc requests are answered by `ipc`.
async function openPage(values, { ipc, webview = false } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  const consoleErrors = [];
  page.on('pageerror', (e) => errors.push(e));
  page.on('console', (m) => m.type() === 'error' && consoleErrors.push(m.text()));
  await page.addInitScript(webview ? installFakeWebView : installFakeHandler);
  for (const source of injected(values)) await page.addInitScript({ content: source });
  await page.route(PAGE, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>t</title>' }));
  const requests = [];
  await page.route(`${values?.ipc ?? IPC}/**`, async (route) => {
    const request = route.request();
    requests.push({ url: request.url(), headers: await request.allHeaders(), body: request.postDataBuffer() });
    await route.fulfill({ ...(ipc ?? { status: 200, body: '' }), headers: { 'access-control-allow-origin': '*' } });
  });
  await page.goto(PAGE);
  const close = async () => {
    await context.close();
    if (errors.length) throw new Error('page errors: ' + errors.map((e) => e.message).join('; '));
  };
  return { page, requests, consoleErrors, close };
}

describe('page script: calls', () => {
  test('a call posts {key, operation, args} and settles by the reply; a dropped call stays pending and the next one works', async () => {
    const { page, close } = await openPage({ key: 'k-7' });
    const outcome = await page.evaluate(async () => {
      const h = window.__fakeHandler;
      const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
      h.reply(JSON.stringify({ ok: true, value: { n: 1 } }));
      const ok = await settle(window.__VELUMO__.invoke('recallToken'));
      h.reply(JSON.stringify({ ok: false, error: 'Command nope not found' }));
      const failed = await settle(window.__VELUMO__.invoke('nope', { a: [1, 'b'] }));
      h.reply(undefined);
      let dropped = 'pending';
      window.__VELUMO__.invoke('dropped').then(() => (dropped = 'resolved'), () => (dropped = 'rejected'));
      h.reply(JSON.stringify({ ok: true, value: null }));
      const after = await settle(window.__VELUMO__.invoke('later', undefined));
      await new Promise((r) => setTimeout(r, 50));
      return { ok, failed, dropped, after, posted: h.posted };
    });
    assert.deepEqual(outcome.ok, { value: { n: 1 } });
    assert.deepEqual(outcome.failed, { error: 'Command nope not found' });
    assert.equal(outcome.dropped, 'pending');
    assert.deepEqual(outcome.after, { value: null });
    assert.deepEqual(outcome.posted, [
      { key: 'k-7', operation: 'recallToken', args: {} },
      { key: 'k-7', operation: 'nope', args: { a: [1, 'b'] } },
      { key: 'k-7', operation: 'dropped', args: {} },
      { key: 'k-7', operation: 'later', args: {} },
    ]);
    await close();
  });

  test('values with quotes, backslashes and script text arrive as the same strings, never as code', async () => {
    const values = { key: `"); window.__owned = 1; ("\\\u2028</script>`, os: "li'nux\n", ipc: IPC };
    const { page, close } = await openPage(values);
    const seen = await page.evaluate(async () => {
      window.__fakeHandler.reply(JSON.stringify({ ok: true, value: 0 }));
      await window.__VELUMO__.invoke('x');
      return { key: window.__fakeHandler.posted[0].key, os: window.__VELUMO__.os, owned: 'window.__owned' in window };
    });
    assert.deepEqual(seen, { key: values.key, os: values.os, owned: false });
    await close();
  });

  test('the handler is captured at injection: a page that replaces window.webkit later does not see the calls', async () => {
    const { page, close } = await openPage();
    const outcome = await page.evaluate(async () => {
      const h = window.__fakeHandler;
      const stolen = [];
      window.webkit = { messageHandlers: { velumo: { postMessage: (m) => stolen.push(m) } } };
      h.reply(JSON.stringify({ ok: true, value: 'real' }));
      const value = await window.__VELUMO__.invoke('op');
      try {
        window.__VELUMO__ = { invoke: () => 'fake' };
      } catch {
        // Strict-mode code gets a TypeError; either way the bridge stays.
      }
      const replaced = window.__VELUMO__.invoke.toString().includes('fake');
      return { value, stolen: stolen.length, posted: h.posted.length, replaced, frozen: Object.isFrozen(window.__VELUMO__) };
    });
    assert.deepEqual(outcome, { value: 'real', stolen: 0, posted: 1, replaced: false, frozen: true });
    await close();
  });

  const raw = [
    { name: 'an answer', ipc: { status: 200, body: '{"written":3}' }, outcome: { value: { written: 3 } } },
    { name: 'an empty answer', ipc: { status: 200, body: '' }, outcome: { value: null } },
    { name: 'a refusal', ipc: { status: 403, body: '"not allowed"' }, outcome: { error: 'not allowed' } },
  ];
  for (const c of raw) {
    test(`bytes go as a raw body over the ipc origin with the key and the caller's headers: ${c.name}`, async () => {
      const { page, requests, close } = await openPage({ key: 'k-raw' }, { ipc: c.ipc });
      const outcome = await page.evaluate(() =>
        window.__VELUMO__
          .invoke('write file', new Uint8Array([0, 1, 255]), { headers: { path: '/tmp/a b', n: 2 } })
          .then((value) => ({ value }), (error) => ({ error })),
      );
      assert.deepEqual(outcome, c.outcome);
      assert.equal(requests.length, 1);
      assert.equal(requests[0].url, `${IPC}/write%20file`);
      assert.equal(requests[0].headers['velumo-key'], 'k-raw');
      assert.equal(requests[0].headers['content-type'], 'application/octet-stream');
      assert.equal(requests[0].headers.path, '/tmp/a b');
      assert.equal(requests[0].headers.n, '2');
      assert.deepEqual([...requests[0].body], [0, 1, 255]);
      assert.equal(await page.evaluate(() => window.__fakeHandler.posted.length), 0, 'no script message for bytes');
      await close();
    });
  }
});

describe('page script: channels', () => {
  // Feeds the host's messages for one channel, as the host sends them, in the given order;
  // answers what the listener got.
  const feed = (page, order) =>
    page.evaluate((steps) => {
      const got = [];
      const channel = new window.__VELUMO__.Channel();
      channel.onmessage = (m) => {
        got.push(m);
        if (m === 'throw') throw new Error('listener failed');
      };
      for (const step of steps) window.__VELUMO_RECEIVE__(JSON.stringify({ id: channel.id, ...step }));
      return got;
    }, order);

  const cases = [
    { name: 'in order', steps: [{ index: 0, message: 'a' }, { index: 1, message: 'b' }, { end: 2 }], got: ['a', 'b'] },
    { name: 'held until the ones before arrive', steps: [{ index: 2, message: 'c' }, { index: 0, message: 'a' }, { index: 1, message: 'b' }], got: ['a', 'b', 'c'] },
    { name: 'a gap holds everything after it', steps: [{ index: 1, message: 'b' }, { index: 2, message: 'c' }], got: [] },
    { name: 'the end mark before the last message waits for it', steps: [{ end: 2 }, { index: 1, message: 'b' }, { index: 0, message: 'a' }], got: ['a', 'b'] },
    { name: 'nothing after the end is delivered', steps: [{ index: 0, message: 'a' }, { end: 1 }, { index: 1, message: 'late' }], got: ['a'] },
    { name: 'a throwing listener does not stop delivery', steps: [{ index: 0, message: 'throw' }, { index: 1, message: 'b' }], got: ['throw', 'b'] },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { page, close } = await openPage();
      assert.deepEqual(await feed(page, c.steps), c.got);
      await close();
    });
  }

  test('a channel goes as "__CHANNEL__:<id>" in the arguments; messages for unknown ids are ignored', async () => {
    const { page, consoleErrors, close } = await openPage();
    const outcome = await page.evaluate(async () => {
      const a = new window.__VELUMO__.Channel();
      const b = new window.__VELUMO__.Channel();
      window.__fakeHandler.reply(JSON.stringify({ ok: true, value: null }));
      await window.__VELUMO__.invoke('download', { onEvent: b });
      window.__VELUMO_RECEIVE__(JSON.stringify({ id: 99999, index: 0, message: 'stray' }));
      return { ids: [a.id, b.id], args: window.__fakeHandler.posted[0].args };
    });
    assert.notEqual(outcome.ids[0], outcome.ids[1]);
    assert.deepEqual(outcome.args, { onEvent: `__CHANNEL__:${outcome.ids[1]}` });
    assert.deepEqual(consoleErrors, []);
    await close();
  });
});

describe('page script: events, identity, dialogs', () => {
  test('listen hands the host a channel whose messages reach the handler; unlisten names the host\'s id', async () => {
    const { page, close } = await openPage();
    const outcome = await page.evaluate(async () => {
      const h = window.__fakeHandler;
      const got = [];
      h.reply(JSON.stringify({ ok: true, value: 7 }));
      const unlisten = await window.__VELUMO_EVENTS__.listen('job:done', (e) => got.push(e), { target: 'main' });
      const channel = Number(h.posted[0].args.handler.split(':')[1]);
      // Out of order on the wire: the channel hands them over in index order.
      window.__VELUMO_RECEIVE__(JSON.stringify({ id: channel, index: 1, message: { event: 'job:done', id: 7, payload: 2 } }));
      window.__VELUMO_RECEIVE__(JSON.stringify({ id: channel, index: 0, message: { event: 'job:done', id: 7, payload: 1 } }));
      h.reply(JSON.stringify({ ok: true, value: null }));
      await unlisten();
      h.reply(JSON.stringify({ ok: true, value: null }));
      await window.__VELUMO_EVENTS__.emitTo('main', 'job:done', { n: 1 });
      return { got, posted: h.posted.map((m) => [m.operation, m.args]), channel };
    });
    assert.deepEqual(outcome.got.map((e) => e.payload), [1, 2]);
    assert.deepEqual(outcome.posted, [
      ['listen', { event: 'job:done', handler: `__CHANNEL__:${outcome.channel}`, target: 'main' }],
      ['unlisten', { event: 'job:done', eventId: 7 }],
      ['emitTo', { target: 'main', event: 'job:done', payload: { n: 1 } }],
    ]);
    await close();
  });

  test('identity is fixed; alert posts a message box without waiting; confirm answers the host\'s reply', async () => {
    const { page, close } = await openPage();
    const outcome = await page.evaluate(async () => {
      const h = window.__fakeHandler;
      const alerted = window.alert(42);
      h.reply(JSON.stringify({ ok: true, value: true }));
      const confirmed = await window.confirm('Opravdu?');
      return {
        alerted: alerted === undefined,
        confirmed,
        posted: h.posted.map((m) => [m.operation, m.args]),
        identity: window.__VELUMO_IDENTITY__,
        hosted: window.__VELUMO_HOSTED__,
      };
    });
    assert.deepEqual(outcome, {
      alerted: true,
      confirmed: true,
      posted: [['showMessageDialog', { message: '42' }], ['showConfirmDialog', { message: 'Opravdu?' }]],
      identity: { window: { label: 'main' }, webview: { label: 'main' } },
      hosted: true,
    });
    await close();
  });
});

describe('page script: the WebView2 transport', () => {
  // WebView2's raw-body calls go to the page's own origin (no preflight).
  const WEBVIEW_IPC = 'http://page.test/ipc';

  test('a call posts "<id>:<message>" and settles by the reply with its id, in any order; a dropped call stays pending', async () => {
    const { page, close } = await openPage({ key: 'k-2', ipc: WEBVIEW_IPC }, { webview: true });
    const outcome = await page.evaluate(async () => {
      const w = window.__fakeWebView;
      const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
      const first = settle(window.__VELUMO__.invoke('recallToken'));
      const second = settle(window.__VELUMO__.invoke('nope', { a: [1, 'b'] }));
      let dropped = 'pending';
      window.__VELUMO__.invoke('dropped').then(() => (dropped = 'resolved'), () => (dropped = 'rejected'));
      const ids = w.posted.map((m) => Number(m.slice(0, m.indexOf(':'))));
      // Not replies: another page's id, no id, no colon, an object that names no callback.
      w.host(`${ids[2] + 100}:${JSON.stringify({ ok: true, value: 'stray' })}`);
      w.host(`:${JSON.stringify({ ok: true, value: 'stray' })}`);
      w.host('garbage');
      w.host({ id: 424242, index: 0, message: 'stray' });
      // The second call's answer first.
      w.host(`${ids[1]}:${JSON.stringify({ ok: false, error: 'Command nope not found' })}`);
      w.host(`${ids[0]}:${JSON.stringify({ ok: true, value: { n: 1 } })}`);
      // An answer that comes twice settles the call once.
      w.host(`${ids[0]}:${JSON.stringify({ ok: true, value: 'again' })}`);
      const results = [await first, await second];
      await new Promise((r) => setTimeout(r, 50));
      return { results, dropped, posted: w.posted, ids };
    });
    assert.deepEqual(outcome.results, [{ value: { n: 1 } }, { error: 'Command nope not found' }]);
    assert.equal(outcome.dropped, 'pending');
    assert.equal(new Set(outcome.ids).size, 3, 'each call has an id of its own');
    assert.deepEqual(
      outcome.posted.map((m) => JSON.parse(m.slice(m.indexOf(':') + 1))),
      [
        { key: 'k-2', operation: 'recallToken', args: {} },
        { key: 'k-2', operation: 'nope', args: { a: [1, 'b'] } },
        { key: 'k-2', operation: 'dropped', args: {} },
      ],
    );
    for (const message of outcome.posted) assert.match(message, /^[1-9][0-9]*:\{"key":/);
    await close();
  });

  test('the host\'s JSON messages reach channels in order; its strings are only ever replies', async () => {
    const { page, close } = await openPage({ ipc: WEBVIEW_IPC }, { webview: true });
    const got = await page.evaluate(() => {
      const got = [];
      const channel = new window.__VELUMO__.Channel();
      channel.onmessage = (m) => got.push(m);
      const w = window.__fakeWebView;
      w.host({ id: channel.id, index: 1, message: 'b' });
      w.host({ id: channel.id, index: 0, message: 'a' });
      // A string that looks like a channel message is no message.
      w.host(JSON.stringify({ id: channel.id, index: 2, message: 'as text' }));
      w.host({ id: channel.id, end: 2 });
      w.host({ id: channel.id, index: 2, message: 'after the end' });
      return got;
    });
    assert.deepEqual(got, ['a', 'b']);
    await close();
  });

  test('the channel is captured at injection: a page that replaces chrome.webview later does not see the calls', async () => {
    const { page, close } = await openPage({ ipc: WEBVIEW_IPC }, { webview: true });
    const outcome = await page.evaluate(async () => {
      const w = window.__fakeWebView;
      const stolen = [];
      const other = new window.EventTarget();
      other.postMessage = (m) => stolen.push(m);
      window.chrome.webview = other;
      const call = window.__VELUMO__.invoke('op');
      const id = Number(w.posted[0].slice(0, w.posted[0].indexOf(':')));
      // A reply through the replacement's events is not the host's.
      other.dispatchEvent(new window.MessageEvent('message', { data: `${id}:${JSON.stringify({ ok: true, value: 'fake' })}` }));
      w.host(`${id}:${JSON.stringify({ ok: true, value: 'real' })}`);
      return { value: await call, stolen: stolen.length, posted: w.posted.length };
    });
    assert.deepEqual(outcome, { value: 'real', stolen: 0, posted: 1 });
    await close();
  });

  test('bytes still go as a raw body, to the page\'s own origin, with the key and the caller\'s headers', async () => {
    const { page, requests, close } = await openPage(
      { key: 'k-raw', ipc: WEBVIEW_IPC },
      { webview: true, ipc: { status: 200, body: '{"written":3}' } },
    );
    const value = await page.evaluate(() =>
      window.__VELUMO__.invoke('writeBinaryFile', new Uint8Array([0, 1, 255]), { headers: { path: 'C:\\a b.png' } }),
    );
    assert.deepEqual(value, { written: 3 });
    assert.equal(requests.length, 1);
    assert.equal(requests[0].url, `${WEBVIEW_IPC}/writeBinaryFile`);
    assert.equal(requests[0].headers['velumo-key'], 'k-raw');
    assert.equal(requests[0].headers['content-type'], 'application/octet-stream');
    assert.equal(requests[0].headers.path, 'C:\\a b.png');
    assert.deepEqual([...requests[0].body], [0, 1, 255]);
    assert.equal(await page.evaluate(() => window.__fakeWebView.posted.length), 0, 'no web message for bytes');
    await close();
  });

  test('events and the dialog replacements travel over it as over WebKit', async () => {
    const { page, close } = await openPage({ ipc: WEBVIEW_IPC }, { webview: true });
    const outcome = await page.evaluate(async () => {
      const w = window.__fakeWebView;
      const answer = (value) => {
        const last = w.posted[w.posted.length - 1];
        w.host(`${last.slice(0, last.indexOf(':'))}:${JSON.stringify({ ok: true, value })}`);
      };
      const got = [];
      const listening = window.__VELUMO_EVENTS__.listen('job:done', (e) => got.push(e.payload));
      answer(5);
      await listening;
      const channel = Number(JSON.parse(w.posted[0].slice(w.posted[0].indexOf(':') + 1)).args.handler.split(':')[1]);
      w.host({ id: channel, index: 0, message: { event: 'job:done', id: 5, payload: 'x' } });
      window.alert('Ahoj');
      const confirmed = window.confirm('Opravdu?');
      answer(true);
      return { got, confirmed: await confirmed, operations: w.posted.map((m) => JSON.parse(m.slice(m.indexOf(':') + 1)).operation) };
    });
    assert.deepEqual(outcome, { got: ['x'], confirmed: true, operations: ['listen', 'showMessageDialog', 'showConfirmDialog'] });
    await close();
  });
});
