// Page-test harness: serves the built dist/ on 127.0.0.1, drives Debian's
// Chromium through playwright-core, injects a fake native bridge before the
// page's script runs and answers the remote service with route handlers.
import http from 'node:http';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const distDir = join(repoRoot, 'dist');

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
];

const RESET_PATH = '/__reset';
const TYPES = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript' };

export async function startServer() {
  if (!existsSync(join(distDir, 'index.html'))) {
    throw new Error('dist/index.html is missing: run "npm run build" first');
  }
  const server = http.createServer(async (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    // An empty document of the page's origin, where a reused tab's storage is cleared.
    if (path === RESET_PATH) return res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>reset</title>');
    let file = normalize(join(distDir, decodeURIComponent(path)));
    if (!file.startsWith(distDir) || path === '/' || !existsSync(file)) file = join(distDir, 'index.html');
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(500).end();
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true });
}

// ---- fake native bridge (runs inside the page before its script) ----

// config: {
//   token:   initial content of the protected token store,
//   storage: localStorage items to seed once per page (not again on reload),
//   quota:   when set, localStorage.setItem throws QuotaExceededError once the
//            origin's items (keys + values, in characters) would exceed it,
//   answers: { operation: {result} | {error} | {pending: true} }.
//   pictures: records the picture library holds at the start ({id, prompt, model, ts,
//            mime, base64, starred, damaged}), newest first.
//   volatile: nothing is recorded or kept across loads (a benchmark's large library).
// }
// The token store and the call log live in sessionStorage, so they survive
// page.reload() the way the host's store survives a program restart.
function installFakeBridge(config) {
  const STATE_KEY = '__fake_bridge_state';
  const state = JSON.parse(sessionStorage.getItem(STATE_KEY) || 'null') ?? {
    token: config.token ?? null,
    calls: [],
    seeded: false,
    pictures: config.pictures ?? [],
    nextPicture: 1,
  };
  // A state past sessionStorage's quota (a library of 10 000 in the benchmark) lives on in
  // memory for this page load.
  const save = () => {
    if (config.volatile) return;  // the benchmark's library of 10 000: nothing kept across loads
    try {
      sessionStorage.setItem(STATE_KEY, JSON.stringify(state));
    } catch {
      // kept in memory
    }
  };
  if (!state.seeded) {
    for (const [key, value] of Object.entries(config.storage ?? {})) localStorage.setItem(key, value);
    state.seeded = true;
  }
  save();

  if (config.quota) {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (this === window.localStorage) {
        key = String(key);
        value = String(value);
        let total = key.length + value.length;
        for (let i = 0; i < this.length; i++) {
          const k = this.key(i);
          if (k !== key) total += k.length + this.getItem(k).length;
        }
        if (total > config.quota) {
          throw new DOMException(`Setting the value of '${key}' exceeded the quota.`, 'QuotaExceededError');
        }
      }
      return setItem.call(this, key, value);
    };
  }

  window.addEventListener('velumo:screen-ready', () => {
    window.__screenReady = true;
  });

  class Channel {
    constructor() {
      this.onmessage = null;
    }
  }

  const answers = { ...(config.answers ?? {}) };
  const pending = {};
  const defaults = {
    rememberToken: (args) => {
      state.token = args.token;
      return null;
    },
    recallToken: () => state.token,
    forgetToken: () => {
      state.token = null;
      return null;
    },
    checkForUpdate: () => null,
    showMessageDialog: (args) => args.buttons?.OkCancelCustom?.[1] ?? 'Cancel',
    showSaveDialog: () => null,
    writeBinaryFile: () => null,
    showSavedFile: () => null,
    dragPicture: () => null,
    installUpdate: () => null,
    restartApp: () => null,
    // The picture library: records newest first, the bytes as base64 text.
    keepPicture: (bytes, options) => {
      const meta = JSON.parse(decodeURIComponent(options.headers.options));
      let base64 = '';
      for (let i = 0; i < bytes.length; i += 0x8000) base64 += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      base64 = btoa(base64);
      const same = state.pictures.find((p) => p.ts === meta.ts && p.prompt === meta.prompt && p.base64 === base64);
      if (same) return pageRecord(same);
      const record = { id: `${meta.ts}-${String(state.nextPicture++).padStart(8, '0')}`, ...meta, base64, starred: false, damaged: false };
      state.pictures.push(record);
      state.pictures.sort((a, b) => b.ts - a.ts || (a.id < b.id ? 1 : -1));
      return pageRecord(record);
    },
    listPictures: ({ offset = 0, count = 30 }) => ({ total: state.pictures.length, pictures: state.pictures.slice(offset, offset + count).map(pageRecord) }),
    readPicture: ({ id }) => {
      const record = state.pictures.find((p) => p.id === id);
      if (!record) throw `no kept picture \`${id}\``;
      return { mime: record.mime, base64: record.base64 };
    },
    removePicture: ({ id }) => {
      state.pictures = state.pictures.filter((p) => p.id !== id);
      return null;
    },
    clearPictures: () => {
      state.pictures = state.pictures.filter((p) => p.starred);
      return null;
    },
    showKeptPicture: () => null,
    setPictureStarred: ({ id, starred }) => {
      const record = state.pictures.find((p) => p.id === id);
      if (!record) throw `no kept picture \`${id}\``;
      record.starred = starred;
      return pageRecord(record);
    },
  };
  function pageRecord({ base64, ...record }) {
    return { ...record, size: atob(base64).length };
  }

  function record(operation, args, options) {
    if (config.volatile) return;
    let recorded;
    if (args instanceof Uint8Array && operation === 'keepPicture') {
      recorded = { size: args.length };  // the library holds the bytes (pictures may be large)
    } else if (args instanceof Uint8Array) {
      recorded = { bytes: Array.from(args) };
    } else {
      recorded = JSON.parse(
        JSON.stringify(args ?? null, (_k, v) => (v instanceof Channel ? { channel: true } : v === undefined ? null : v)),
      );
      if (args && typeof args === 'object' && 'options' in args) recorded.optionsFrozen = Object.isFrozen(args.options);
    }
    state.calls.push({ operation, args: recorded, options: JSON.parse(JSON.stringify(options ?? null)) });
    save();
  }

  // The arguments of each operation's last call as the page passed them (channels included).
  const lastArgs = {};
  window.__fake = {
    answers,
    pending,
    lastArgs,
    calls: () => state.calls,
    token: () => state.token,
    pictures: () => state.pictures,
    // Settles a call left pending by an answer {pending: true}.
    settle(operation, outcome) {
      const waiting = pending[operation]?.shift();
      if (!waiting) throw new Error('no pending call of ' + operation);
      if ('error' in outcome) waiting.reject(outcome.error);
      else waiting.resolve(outcome.result);
    },
  };

  window.__VELUMO__ = Object.freeze({
    Channel,
    invoke(operation, args = {}, options = {}) {
      record(operation, args, options);
      lastArgs[operation] = args;
      const answer = answers[operation];
      if (answer?.pending) {
        return new Promise((resolve, reject) => (pending[operation] ??= []).push({ resolve, reject }));
      }
      if (answer && 'error' in answer) {
        save();
        return Promise.reject(answer.error);
      }
      if (answer && 'result' in answer) return Promise.resolve(answer.result);
      const handler = defaults[operation];
      if (!handler) return Promise.reject(`Command ${operation} not found`);
      let result;
      try {
        result = handler(args, options);
      } catch (error) {
        return Promise.reject(error);
      }
      save();
      return Promise.resolve(result);
    },
  });
}

// ---- fake remote service ----

// Answers POST /auth/login and /generate-image on any origin. Each handler
// takes the parsed request {body, headers} and returns {status, json} or
// {status, body}, or "abort" for a network failure; requests are recorded.
export class FakeService {
  constructor() {
    this.requests = [];
    this.login = () => ({ status: 200, json: { access_token: 'tok-1', token_type: 'bearer' } });
    let n = 0;
    this.generate = () => ({ status: 200, json: picture(`pic-${++n}`) });
  }

  async attach(page) {
    for (const [path, name] of [
      ['/auth/login', 'login'],
      ['/generate-image', 'generate'],
    ]) {
      await page.route(
        (url) => url.pathname === path,
        async (route) => {
          const request = route.request();
          let body;
          try {
            body = JSON.parse(request.postData() ?? 'null');
          } catch {
            body = request.postData();
          }
          const entry = { path, method: request.method(), headers: await request.allHeaders(), body };
          this.requests.push(entry);
          const answer = await this[name](entry);
          if (answer === 'abort') return route.abort('failed');
          await route.fulfill({
            status: answer.status,
            headers: { 'access-control-allow-origin': '*', 'content-type': 'application/json' },
            body: 'json' in answer ? JSON.stringify(answer.json) : answer.body,
          });
        },
      );
    }
  }

  calls(path) {
    return this.requests.filter((r) => r.path === path);
  }
}

// A tiny "picture" answer; base64 of a short text is enough for the page.
export function picture(text, extra = {}) {
  return {
    mime_type: 'image/png',
    base64: Buffer.from(text).toString('base64'),
    model: 'test-model',
    response_ms: 1234,
    ...extra,
  };
}

export function dataUrlOf(text, mime = 'image/png') {
  return `data:${mime};base64,${Buffer.from(text).toString('base64')}`;
}

// Opens the app with the fake bridge and service: in a fresh context, or in the tab a
// finished test of the same file gave back to `pool` (see pageSuite), reset first.
export async function openApp(browser, appUrl, { bridge = {}, viewport, service = new FakeService() } = {}, pool = null) {
  const size = viewport ?? { width: 980, height: 720 };
  let context;
  let page;
  if (pool?.idle) {
    ({ context, page } = pool.idle);
    pool.idle = null;
    await page.setViewportSize(size);
  } else {
    context = await browser.newContext({ viewport: size });
    page = await context.newPage();
  }
  const warnings = [];
  const pageErrors = [];
  const onConsole = (m) => {
    if (m.type() === 'warning') warnings.push(m.text());
  };
  const onError = (e) => pageErrors.push(e);
  page.on('console', onConsole);
  page.on('pageerror', onError);
  const initScript = await page.addInitScript(installFakeBridge, bridge);
  await service.attach(page);
  await gotoApp(page, appUrl);
  // Closing also checks that the page threw nothing (unhandled rejections included).
  const close = async () => {
    page.off('console', onConsole);
    page.off('pageerror', onError);
    if (pool && !pool.idle && !page.isClosed()) {
      await initScript.dispose();
      await leave(page, appUrl);
      pool.idle = { context, page };
    } else {
      await context.close();
    }
    if (pageErrors.length) throw new Error('page errors: ' + pageErrors.map((e) => e.message).join('; '));
  };
  return { context, page, service, warnings, pageErrors, close };
}

// Leaves a test's page so that the next test finds what a fresh context has: no routes, the
// app unloaded (its last writes on leaving included), the origin's local and session
// storage empty, the pointer in the corner.
async function leave(page, appUrl) {
  // A test may leave a request held for ever (a service that never answers): not waited for.
  await page.unrouteAll({ behavior: 'ignoreErrors' });
  await page.goto(new URL(RESET_PATH, appUrl).href);
  await page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  await page.mouse.move(0, 0);
}

// The set-up every page-test file shares: one server of dist/ and one browser for all of
// the file's tests, started before the first and closed after the last. `open(options)`
// opens the app (see openApp). A new context costs a renderer process of its own, about a
// second of CPU here, more than most tests; so a test that closed its app gives its tab
// back for the next one, reset (see leave). A test that ended without closing keeps its
// tab, and the next one starts in a fresh context.
export function pageSuite() {
  let server;
  let browser;
  const pool = { idle: null };
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return { open: (options) => openApp(browser, server.url, options, pool) };
}

// Loads (or reloads) the app and waits until its start-up routine is done.
export async function gotoApp(page, appUrl) {
  await page.goto(appUrl);
  await waitForStartUp(page);
}

export async function reloadApp(page) {
  await page.reload();
  await waitForStartUp(page);
}

// One round trip that resolves on the page's own event (a waitForFunction polls on every
// animation frame, and cost about a third of a page load's CPU here); a start-up that never
// ends fails after 30 s, as the waitForFunction did.
function waitForStartUp(page) {
  return page.evaluate(() => window.__screenReady === true || new Promise((ready, fail) => {
    window.addEventListener('velumo:screen-ready', () => ready(true), { once: true });
    setTimeout(() => fail(new Error('the page did not finish its start-up within 30 s')), 30000);
  }));
}

// The page writes a new history entry just after the frame that shows it; this waits
// until such a write has happened.
export const afterPaint = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done))));

export const bridgeCalls = (page, operation) =>
  page.evaluate((op) => window.__fake.calls().filter((c) => !op || c.operation === op), operation);

export const text = (page, selector) => page.locator(selector).textContent();
export const isHidden = (page, id) => page.evaluate((i) => document.getElementById(i).classList.contains('hidden'), id);

export async function signInAs(page, user = 'alice', password = 'secret', { remember = true } = {}) {
  await page.fill('#login-username', user);
  await page.fill('#login-password', password);
  if ((await page.isChecked('#remember-me')) !== remember) await page.click('#remember-me');
  await page.click('#login-btn');
  await page.waitForFunction(() => !document.getElementById('login-btn').disabled);
}
