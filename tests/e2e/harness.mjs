// Drives the real program in a private X display, D-Bus session and keyring, through
// WebKitWebDriver. Every wait is bounded: a program that dies before the WebDriver
// session exists would otherwise hang session creation forever.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const PROGRAM = process.env.VELUMO_PROGRAM || path.join(ROOT, 'build/test/velumo');
export const CERTS = path.join(ROOT, 'build/devcerts');
const KEYRING_PASSWORD = 'velumo-e2e';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Everything started here dies with the test process, also when a test throws.
const children = new Set();
function track(child, group = false) {
  children.add({ child, group });
  return child;
}
process.on('exit', () => {
  for (const { child, group } of children) {
    try { if (group) process.kill(-child.pid, 'SIGKILL'); else child.kill('SIGKILL'); } catch { /* gone */ }
  }
});

// Xvfb picks a free display and writes its number to the given descriptor. `screen` is
// Xvfb's WIDTHxHEIGHTxDEPTH.
export async function startDisplay({ screen = '1280x900x24' } = {}) {
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  }));
  const number = await withTimeout(new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  }), 15000, 'Xvfb start');
  return { display: `:${number}`, stop: () => xvfb.kill('SIGTERM') };
}

// A Wayland compositor for the program: weston, nested in a virtual X display of its own
// (its X11 backend), so that it has a keyboard and a pointer as a desktop's compositor has
// (weston's headless backend has no seat, and GTK and WebKit's own processes then complain
// about the missing keyboard). `wayland` is the socket's absolute path (WAYLAND_DISPLAY);
// `display` the X display under it, for screenshots of the compositor's output. It draws
// with pixman: its GL renderer would run on llvmpipe here, and the Wayland suites took
// about 60 % more CPU with it (the program's surfaces are shared memory either way).
export async function startWayland() {
  const x = await startDisplay();
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-wayland-'));
  const socket = path.join(runtime, 'wayland-velumo');
  const log = [];
  const weston = track(spawn('weston', ['--backend=x11-backend.so', '--socket=wayland-velumo', '--idle-time=0',
    '--width=1280', '--height=900', '--no-config', '--use-pixman'], {
    env: { PATH: process.env.PATH, DISPLAY: x.display, XDG_RUNTIME_DIR: runtime },
    stdio: ['ignore', 'pipe', 'pipe'],
  }));
  weston.stdout.on('data', (d) => log.push(String(d)));
  weston.stderr.on('data', (d) => log.push(String(d)));
  const deadline = Date.now() + 15000;
  while (!fs.existsSync(socket)) {
    if (weston.exitCode !== null || Date.now() > deadline) throw new Error(`weston did not start:\n${log.join('')}`);
    await sleep(100);
  }
  // weston's output window gets the X keyboard focus now, before any client has a window:
  // weston takes the keys the X display sends it (see `dialogs`), and a later X focus-in
  // gives its keyboard back to the surface that had it before, not to a dialog shown since.
  await x11(x.display, 'xdotool', ['windowfocus', '--sync', await westonWindow(x.display)]);
  return {
    display: x.display,
    wayland: socket,
    stop: () => { weston.kill('SIGTERM'); x.stop(); fs.rmSync(runtime, { recursive: true, force: true }); },
  };
}

// The environment for another Wayland client on the environment's compositor.
export function waylandClientEnv(env) {
  const out = { ...process.env, WAYLAND_DISPLAY: env.wayland, XDG_RUNTIME_DIR: path.dirname(env.wayland) };
  delete out.DISPLAY;
  return out;
}

// Whether this run's real windows go to Wayland (VELUMO_E2E_WAYLAND=1, set by scripts/e2e.sh
// for a suite given as "wayland:<file>") or to X11.
export const WAYLAND = process.env.VELUMO_E2E_WAYLAND === '1';

// A temporary HOME with its own runtime folder; the keyring lives inside it.
export function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-home-'));
  const runtime = path.join(home, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  return { home, runtime, remove: () => fs.rmSync(home, { recursive: true, force: true }) };
}

const SESSION_BUS_FILE = 'session-bus-address';

// The address of the driver's (and so the program's) session bus.
export function sessionBus(home) {
  return fs.readFileSync(path.join(home, SESSION_BUS_FILE), 'utf8');
}

// WebKitWebDriver inside `dbus-run-session` with an unlocked gnome-keyring (or none).
// `extraEnv` reaches the driver and so the program (GDK_SCALE, say); `accessibility` gives
// the program its accessibility bridge (see a11y.test.mjs). On Wayland the
// program's side of the protocol goes to its standard error (WAYLAND_DEBUG=client, the
// driver's log), which is how the tests follow its native windows (see waylandWindows).
export async function startDriver({ display, wayland, home, runtime, keyring = true, accessibility = false, extraEnv = {} }) {
  const port = await freePort();
  const inner = [
    keyring ? `printf '%s' "$KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null;` : '',
    // The accessibility bus is started (activated through the session bus) before the
    // program: a program that asks for it while it is still starting, as happens on a busy
    // machine, goes without accessibility for its whole run.
    accessibility ? 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1;' : '',
    // On Wayland the program gets no X display to fall back to.
    wayland ? 'unset DISPLAY;' : 'export DISPLAY="$VELUMO_DISPLAY";',
    // The session bus the program will use, for test servers on it (see sessionBus).
    `printf '%s' "$DBUS_SESSION_BUS_ADDRESS" > "$HOME/${SESSION_BUS_FILE}";`,
    `exec WebKitWebDriver --port=${port}`,
  ].join(' ');
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    KEYRING_PASSWORD,
    VELUMO_DISPLAY: display,
    ...(wayland ? { WAYLAND_DISPLAY: wayland, GDK_BACKEND: 'wayland', WAYLAND_DEBUG: process.env.WAYLAND_DEBUG ?? 'client' } : {}),
    // Without an assistive tool the accessibility bridge is only start-up work.
    ...(accessibility ? {} : { NO_AT_BRIDGE: '1' }),
    LANG: 'C.UTF-8',
    // The sanitizer build's settings reach the program through the driver (make asan-test).
    ...Object.fromEntries(['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS'].filter((k) => process.env[k]).map((k) => [k, process.env[k]])),
    ...extraEnv,
  };
  const driver = track(spawn('dbus-run-session', ['--', 'bash', '-c', inner], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true }), true);
  const log = [];
  // The sanitizer run keeps everything the program printed in VELUMO_E2E_LOGS: reports of
  // UndefinedBehaviorSanitizer go to standard error only.
  const kept = process.env.VELUMO_E2E_LOGS
    ? fs.createWriteStream(path.join(process.env.VELUMO_E2E_LOGS, `driver-${process.pid}-${port}.log`), { flags: 'a' }) : null;
  const record = (d) => { log.push(String(d)); kept?.write(d); };
  // Decoded as streams: a character split between two reads stays whole (window titles).
  driver.stdout.setEncoding('utf8');
  driver.stderr.setEncoding('utf8');
  driver.stdout.on('data', record);
  driver.stderr.on('data', record);
  const base = `http://127.0.0.1:${port}`;
  driverHomes.set(base, home);
  const deadline = Date.now() + 15000;
  for (;;) {
    try {
      const r = await fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) });
      if (r.ok) break;
    } catch { /* not up yet */ }
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start:\n${log.join('')}`);
    await sleep(100);
  }
  return {
    base,
    log,
    stop: () => { try { process.kill(-driver.pid, 'SIGTERM'); } catch { /* gone */ } },
  };
}

const LOST_ANSWER = /: 500 \{"error":"unknown error","message":""/;

// The HOME of each driver's programs (by the driver's address). The program is one instance
// per user: started while the instance of an earlier session is still ending (closing a
// session or a SIGTERM does not wait for it; a sanitizer build on a busy machine can take
// seconds), the new one hands its start to that instance and ends, and the new session never
// comes. So a session starts only once no program of its driver's HOME runs.
const driverHomes = new Map();

// Running programs (an executable named velumo: a build, or the installed one) with this HOME.
function instancesIn(home) {
  const found = [];
  for (const name of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (path.basename(fs.readlinkSync(`/proc/${name}/exe`).replace(/ \(deleted\)$/, '')) !== 'velumo') continue;
      if (fs.readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) found.push(Number(name));
    } catch { /* gone, or not ours to read */ }
  }
  return found;
}

async function earlierInstancesGone(home, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (let left = instancesIn(home); left.length > 0; left = instancesIn(home)) {
    if (Date.now() > deadline) throw new Error(`a program of an earlier session still runs after ${timeoutMs} ms (${left.join(', ')})`);
    await sleep(50);
  }
}

// A minimal W3C WebDriver client: only what the tests use.
export class Session {
  constructor(base, id) { this.base = base; this.id = id; }

  static async create(base, { args = [], timeoutMs = 30000, binary = PROGRAM } = {}) {
    const body = {
      capabilities: {
        alwaysMatch: {
          browserName: 'Velumo',
          'webkitgtk:browserOptions': { binary, args },
        },
      },
    };
    if (driverHomes.has(base)) await earlierInstancesGone(driverHomes.get(base));
    const answer = await withTimeout(call(base, 'POST', '/session', body), timeoutMs, 'WebDriver session creation');
    return new Session(base, answer.sessionId);
  }

  cmd(method, suffix, body) { return call(this.base, method, `/session/${this.id}${suffix}`, body); }

  // Runs `fn` (a function) in the page with the given arguments; resolves with its result.
  // The function may return a promise; it is awaited in the page.
  async run(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn}).apply(null, Array.from(arguments).slice(0, -1)))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error instanceof Error ? String(error) : error }));`;
    const r = await this.cmd('POST', '/execute/async', { script, args }).catch(async (error) => {
      // WebKitWebDriver now and then loses a script's answer and reports an "unknown error"
      // without a message, while the program runs on (seen once in a full run, never
      // alone). The script is run again once, only when the program still answers; a
      // program that crashed or hung fails the probe and the test sees the first error.
      if (!LOST_ANSWER.test(error.message)) throw error;
      const alive = await this.cmd('POST', '/execute/sync', { script: 'return 1;', args: [] }).catch(() => null);
      if (alive !== 1) throw error;
      process.stderr.write(`harness: the driver lost a script's answer (${error.message}); running it again\n`);
      return this.cmd('POST', '/execute/async', { script, args });
    });
    if (!r.ok) { const e = new Error(typeof r.error === 'string' ? r.error : JSON.stringify(r.error)); e.value = r.error; throw e; }
    return r.value;
  }

  async waitFor(fn, { timeoutMs = 15000, what = 'condition' } = {}, ...args) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.run(fn, ...args).catch((error) => {
        // A program that crashed or hung ends its WebDriver session: nothing to wait for.
        if (/invalid session id/.test(error.message)) throw new Error(`waiting for ${what}: ${error.message}`);
        return undefined;
      });
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(100);
    }
  }

  // The page writes a new history entry just after the frame that shows it; this waits
  // until such a write has happened.
  afterPaint() { return this.run(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done)))); }

  async element(css) {
    const r = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return Object.values(r)[0];
  }
  async click(css) { return this.cmd('POST', `/element/${await this.element(css)}/click`, {}); }
  async type(css, text) { return this.cmd('POST', `/element/${await this.element(css)}/value`, { text }); }
  async screenshot() { return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64'); }
  async close() { await withTimeout(this.cmd('DELETE', '').catch(() => {}), 10000, 'session delete').catch(() => {}); }
}

async function call(base, method, route, body) {
  const r = await fetch(base + route, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = await r.json().catch(() => ({}));
  if (!r.ok) throw new Error(`${method} ${route}: ${r.status} ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

// The dev service on the port the test build's page was built for.
// Other runs on this machine may hold the port for a while: retried until it is free.
export async function startService(options = {}, timeoutMs = 120000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await startServiceOnce(options);
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await sleep(1000);
    }
  }
}

async function startServiceOnce({ port = 8443, config = path.join(ROOT, 'devservice/config.json') } = {}) {
  const child = spawn('node', [path.join(ROOT, 'devservice/server.mjs'), '--config', config, '--certs', CERTS,
    '--port', String(port), '--control', '--quiet'], { stdio: ['ignore', 'pipe', 'pipe'] });
  track(child);
  await withTimeout(new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => { out += d; if (out.includes('listening on')) resolve(); });
    child.on('exit', (code) => reject(new Error(`devservice exited with ${code}`)));
  }), 15000, 'devservice start');
  const base = `https://localhost:${port}`;
  return {
    base,
    control: (body, suffix = '') => controlRequest(port, 'POST', `/__control${suffix}`, body),
    stats: () => controlRequest(port, 'GET', '/__stats'),
    stop: () => child.kill('SIGTERM'),
  };
}

async function controlRequest(port, method, route, body) {
  const https = await import('node:https');
  const ca = fs.readFileSync(path.join(CERTS, 'ca.crt'));
  return new Promise((resolve, reject) => {
    const req = https.request({ host: 'localhost', port, method, path: route, ca, headers: { 'Content-Type': 'application/json' } }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => { try { resolve(JSON.parse(text || 'null')); } catch { resolve(text); } });
    });
    req.on('error', reject);
    req.end(body ? JSON.stringify(body) : undefined);
  });
}

// One environment per test file: display, home, driver (and keyring). `start()` opens
// the program in a new WebDriver session; `restart()` closes it and starts it again.
// `extraEnv` goes to the program's environment; `screen` sizes the X11 screen (startDisplay).
export async function environment({ keyring = true, accessibility = false, wayland = WAYLAND, extraEnv = {}, screen } = {}) {
  const display = wayland ? await startWayland() : await startDisplay({ screen });
  const home = makeHome();
  const driver = await startDriver({
    display: display.display, wayland: display.wayland, home: home.home, runtime: home.runtime, keyring, accessibility, extraEnv,
  });
  let session = null;
  const env = {
    display: display.display,
    wayland: display.wayland,
    home: home.home,
    driver,
    async start(opts) {
      session = await Session.create(driver.base, opts);
      await session.waitFor(() => document.readyState === 'complete' && !!window.__VELUMO__, { what: 'page load' });
      return session;
    },
    async restart(opts) { if (session) await session.close(); return env.start(opts); },
    async stop() {
      if (session) await session.close();
      driver.stop();
      display.stop();
      home.remove();
    },
  };
  return env;
}

// Signs in as the dev service's demo user and generates one picture from `prompt`; resolves
// when the picture is shown ("Hotovo…").
export async function signInAndGenerate(page, prompt) {
  await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
  await page.type('#login-username', 'demo');
  await page.type('#login-password', 'velumo-demo');
  await page.click('#login-btn');
  await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'main screen' });
  await page.run((p) => { document.getElementById('prompt-input').value = p; }, prompt);
  await page.click('#generate-btn');
  await page.waitFor(() => document.getElementById('status').textContent.startsWith('Hotovo'), { what: 'generation', timeoutMs: 30000 });
}

// The page's invoke, from a test: resolves to {ok, value} or {ok:false, error} without throwing.
export function invokeIn(session, operation, args, options) {
  return session.run((op, a, o) => window.__VELUMO__.invoke(op, a, o).then(
    (value) => ({ ok: true, value }), (error) => ({ ok: false, error })), operation, args ?? {}, options ?? {});
}

// Runs every case [operation, args, expected] and reports the ones that differ; an
// expected {error} is a rejection with exactly that text (or a text a RegExp matches).
export async function checkTable(page, cases) {
  const wrong = [];
  for (const [operation, args, expected] of cases) {
    const got = await invokeIn(page, operation, args);
    const rejection = expected && typeof expected === 'object' && 'error' in expected;
    const fine = rejection && expected.error instanceof RegExp
      ? got.ok === false && typeof got.error === 'string' && expected.error.test(got.error)
      : (() => {
        try { assert.deepEqual(got, rejection ? { ok: false, error: expected.error } : { ok: true, value: expected }); return true; } catch { return false; }
      })();
    if (!fine) wrong.push({ operation, args, got, expected: String(rejection ? expected.error : JSON.stringify(expected)) });
  }
  assert.deepEqual(wrong, []);
}

// The page's invoke that must succeed: its value, or the test fails with the error text.
export async function ask(page, operation, args) {
  const r = await invokeIn(page, operation, args);
  assert.ok(r.ok, `${operation}: ${JSON.stringify(r.error)}`);
  return r.value;
}

// X11 helpers on the harness's display (no window manager runs there).
export async function x11(display, command, args) {
  const { execFile } = await import('node:child_process');
  return new Promise((resolve, reject) => {
    execFile(command, args, { env: { ...process.env, DISPLAY: display }, timeout: 20000 }, (error, stdout, stderr) => {
      if (error) reject(new Error(`${command} ${args.join(' ')}: ${stderr || error.message}`));
      else resolve(stdout.trim());
    });
  });
}

// The main window's id and geometry.
export async function mainWindow(display) {
  const id = (await x11(display, 'xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Velumo$'])).split('\n')[0];
  const info = await x11(display, 'xdotool', ['getwindowgeometry', '--shell', id]);
  const g = Object.fromEntries(info.split('\n').map((l) => l.split('=')));
  return { id, x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) };
}

// Colours of screen pixels ("#rrggbb"), read from a capture of the whole X screen.
export async function screenPixels(display, points) {
  const file = path.join(os.tmpdir(), `velumo-shot-${process.pid}-${Date.now()}.png`);
  await x11(display, 'import', ['-window', 'root', file]);
  try {
    const out = [];
    for (const [x, y] of points) {
      const text = await x11(display, '/usr/bin/convert', [file, '-format', `%[hex:p{${x},${y}}]`, 'info:']);
      out.push(`#${text.slice(0, 6).toLowerCase()}`);
    }
    return out;
  } finally {
    fs.rmSync(file, { force: true });
  }
}

// A wrapper that starts the program and writes its exit status to a file when it ends, so
// a test can check the status of a program that WebDriver launched. Pass `binary` to
// `env.start`/`Session.create`; `exitStatus()` waits (bounded) for the status text.
let wrappers = 0;
export function exitRecorder(dir, program = PROGRAM) {
  const n = ++wrappers;
  const status = path.join(dir, `exit-status-${process.pid}-${n}`);
  const binary = path.join(dir, `velumo-recorded-${process.pid}-${n}.sh`);
  fs.writeFileSync(binary, [
    '#!/bin/bash',
    `"${program}" "$@" &`,
    'child=$!',
    "trap 'kill -TERM $child 2>/dev/null' TERM INT HUP",
    'while :; do wait $child; rc=$?; kill -0 $child 2>/dev/null || break; done',
    `echo $rc > "${status}.tmp" && mv "${status}.tmp" "${status}"`,
    '',
  ].join('\n'), { mode: 0o755 });
  return {
    binary,
    ended: () => fs.existsSync(status),
    async exitStatus(timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      while (!fs.existsSync(status)) {
        if (Date.now() > deadline) throw new Error(`the program did not end within ${timeoutMs} ms`);
        await sleep(50);
      }
      return fs.readFileSync(status, 'utf8').trim();
    },
  };
}

// The program's toplevel windows on Wayland, read from its side of the protocol in the
// driver's log (WAYLAND_DEBUG=client): each xdg_toplevel with its wl_surface and title, and
// the surface that has the keyboard. A Wayland client cannot see other clients' windows, and
// weston offers no tool that lists them; the program's own protocol stream names them exactly.
class WaylandWindows {
  constructor(log) {
    this.log = log;
    this.read = 0;
    this.rest = '';
    this.xdgSurfaces = new Map();  // xdg_surface id → wl_surface id
    this.toplevels = new Map();    // xdg_toplevel id → { surface, title }
    this.keyboard = null;          // the wl_surface id with the keyboard focus
  }

  update() {
    while (this.read < this.log.length) this.rest += this.log[this.read++];
    const lines = this.rest.split('\n');
    this.rest = lines.pop();
    for (const line of lines) this.line(line);
  }

  line(text) {
    let m;
    if ((m = /get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)/.exec(text))) this.xdgSurfaces.set(m[1], m[2]);
    else if ((m = /xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)/.exec(text)))
      this.toplevels.set(m[2], { surface: this.xdgSurfaces.get(m[1]), title: '' });
    else if ((m = /xdg_toplevel@(\d+)\.set_title\("(.*)"\)\s*$/.exec(text))) {
      const toplevel = this.toplevels.get(m[1]);
      if (toplevel) toplevel.title = m[2];
    } else if ((m = /xdg_toplevel@(\d+)\.destroy\(\)/.exec(text))) this.toplevels.delete(m[1]);
    else if ((m = /xdg_surface@(\d+)\.destroy\(\)/.exec(text))) this.xdgSurfaces.delete(m[1]);
    else if ((m = /wl_keyboard@\d+\.enter\(\d+, wl_surface@(\d+),/.exec(text))) this.keyboard = m[1];
    else if (/wl_keyboard@\d+\.leave\(/.test(text)) this.keyboard = null;
  }

  // The ids of the shown toplevels with this title, and whether one of them has the keyboard.
  find(title) {
    this.update();
    const found = [...this.toplevels].filter(([, t]) => t.title === title);
    return { ids: found.map(([id]) => id), focused: found.some(([, t]) => t.surface === this.keyboard) };
  }
}
const waylandWindowsByLog = new WeakMap();
export function waylandWindows(driver) {
  if (!waylandWindowsByLog.has(driver.log)) waylandWindowsByLog.set(driver.log, new WaylandWindows(driver.log));
  return waylandWindowsByLog.get(driver.log);
}

// weston's output: the one window in the X display under it (weston's X11 backend).
export async function westonWindow(display) {
  return (await x11(display, 'xdotool', ['search', '--sync', '--onlyvisible', '--class', '^Weston Compositor$'])).split('\n')[0];
}

// Native dialogs of the program, found by title. `target` is an environment (X11 or Wayland)
// or, for X11, just its display.
// - X11: there is no window manager, so a window is found with xdotool and focused with
//   `windowfocus --sync` before any key.
// - Wayland: a window is found in the program's protocol stream (waylandWindows), and weston's
//   desktop shell gives a newly shown window the keyboard; `focus` waits until the dialog
//   has it. Keys are X key events: weston's X11 backend turns the key presses its output
//   window receives into keys of the focused Wayland client, capitals and Ctrl included. They
//   are sent with XTEST to that window, which has the X focus from the start (startWayland);
//   `xdotool --window` with weston's window reaches it as well.
// A character outside the X keymap (á, ž…) is typed as GTK's Unicode entry: Ctrl+Shift+U,
// hex digits, space. xdotool's own way (mapping it to a spare key for a moment) does not reach
// weston, which compiles its keymap once at its start, and on a busy X11 display it loses the
// character when the program reads the key after the mapping was taken back. The entry waits a
// second before it: a file chooser's name field completes a folder typed so far once it has
// read it, and a completion that arrives in the middle of the entry throws the entry away
// (seen on a busy machine: "obrázky" became "obr zky").
const onTarget = (target) => (typeof target === 'string' ? { display: target } : target);
export const dialogs = {
  async focus(target, title, timeoutMs = 20000) {
    const { display, wayland, driver } = onTarget(target);
    if (!wayland) {
      const id = (await x11(display, 'xdotool', ['search', '--sync', '--onlyvisible', '--name', `^${title}$`])).split('\n')[0];
      await x11(display, 'xdotool', ['windowfocus', '--sync', id]);
      return id;
    }
    const windows = waylandWindows(driver);
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const { ids, focused } = windows.find(title);
      if (focused) return ids[0];
      if (Date.now() > deadline) throw new Error(`window "${title}" ${ids.length ? 'did not get the keyboard' : 'did not show'}`);
      await sleep(100);
    }
  },
  async visible(target, title) {
    const { display, wayland, driver } = onTarget(target);
    if (wayland) return waylandWindows(driver).find(title).ids;
    return x11(display, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).then(
      (out) => out.split('\n').filter(Boolean), () => []);  // xdotool exits with 1 when nothing matches
  },
  async waitGone(target, title, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    while ((await dialogs.visible(target, title)).length > 0) {
      if (Date.now() > deadline) throw new Error(`window "${title}" did not close`);
      await sleep(100);
    }
  },
  key: (target, ...keys) => x11(onTarget(target).display, 'xdotool', ['key', '--clearmodifiers', ...keys]),
  // A file chooser's name: the window `title` focused, its name field's text replaced by
  // `text`, a moment for the field's completion to settle, then Return.
  async enterName(target, title, text) {
    await dialogs.focus(target, title);
    await dialogs.key(target, 'ctrl+a');
    await dialogs.type(target, text);
    await sleep(300);
    await dialogs.key(target, 'Return');
  },
  async type(target, text) {
    const { display } = onTarget(target);
    for (const run of text.match(/[\x20-\x7e]+|[^\x20-\x7e]/gu) ?? []) {
      if (/^[\x20-\x7e]/.test(run)) await x11(display, 'xdotool', ['type', '--delay', '15', '--clearmodifiers', run]);
      else {
        await sleep(1000);
        await x11(display, 'xdotool', ['key', '--delay', '15', '--clearmodifiers', 'ctrl+shift+u',
          ...run.codePointAt(0).toString(16).split(''), 'space']);
      }
    }
    return '';
  },
};

// Asks a window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// client message (xdotool has no such command; `windowclose` destroys the window instead).
// Speaks just enough of the X11 protocol over the display's local socket file (each suite
// has its own folder of them: see scripts/e2e.sh).
export async function requestClose(display, windowId) {
  const socketPath = `/tmp/.X11-unix/X${display.replace(/^:/, '').split('.')[0]}`;
  const socket = net.createConnection(socketPath);
  let buffer = Buffer.alloc(0);
  let waiting = null;
  socket.on('data', (d) => { buffer = Buffer.concat([buffer, d]); waiting?.(); });
  const read = (n) => withTimeout(new Promise((resolve, reject) => {
    const check = () => {
      if (buffer.length >= n) { const out = buffer.subarray(0, n); buffer = buffer.subarray(n); waiting = null; resolve(out); }
    };
    waiting = check;
    socket.once('error', reject);
    check();
  }), 5000, 'X server reply');
  try {
    await withTimeout(new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); }), 5000, 'X connect');
    const setup = Buffer.alloc(12);
    setup.write('l', 0); setup.writeUInt16LE(11, 2);  // little-endian client, protocol 11.0, no authorisation
    socket.write(setup);
    const head = await read(8);
    if (head[0] !== 1) throw new Error('the X server refused the connection');
    await read(head.readUInt16LE(6) * 4);
    const atom = async (name) => {
      const padded = Math.ceil(name.length / 4) * 4;
      const req = Buffer.alloc(8 + padded);
      req[0] = 16;  // InternAtom
      req.writeUInt16LE(2 + padded / 4, 2); req.writeUInt16LE(name.length, 4); req.write(name, 8, 'latin1');
      socket.write(req);
      const reply = await read(32);
      if (reply[0] !== 1) throw new Error(`InternAtom ${name} failed`);
      return reply.readUInt32LE(8);
    };
    const protocols = await atom('WM_PROTOCOLS');
    const deleteWindow = await atom('WM_DELETE_WINDOW');
    const req = Buffer.alloc(44);
    req[0] = 25;  // SendEvent, no propagation, empty event mask: delivered to the window's owner
    req.writeUInt16LE(11, 2); req.writeUInt32LE(Number(windowId), 4);
    req[12] = 33; req[13] = 32;  // ClientMessage, format 32
    req.writeUInt32LE(Number(windowId), 16); req.writeUInt32LE(protocols, 20); req.writeUInt32LE(deleteWindow, 24);
    socket.write(req);
    const sync = Buffer.alloc(4); sync[0] = 43; sync.writeUInt16LE(1, 2);  // GetInputFocus: a round trip
    socket.write(sync);
    const reply = await read(32);
    if (reply[0] !== 1) throw new Error(`SendEvent failed (X error ${reply[1]})`);
  } finally {
    socket.destroy();
  }
}
