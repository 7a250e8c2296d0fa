// Start-up, memory and idle CPU of the program next to the floor (bench/floor_window.c: a
// bare GTK window with one web view, the program's rendering policy, dist/ from a custom
// scheme), WebKitGTK's MiniBrowser and Chromium in app mode showing the same dist/ over a
// loopback server, measured in the same run, interleaved (the order turns round every
// round). "Painted" means the sign-in card's colour is on the screen.
//   node bench/startup_bench.mjs [rounds] [contender,...]
//   (needs build/app/velumo or build/test/velumo; contenders: velumo, floor, minibrowser, chromium)
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { ROOT, makeHome, sleep, startDisplay } from '../tests/e2e/harness.mjs';

const ROUNDS = Number(process.argv[2] || 5);
const ONLY = process.argv[3] ? process.argv[3].split(',') : null;
const CARD = '1a1d24';
const PROGRAM = [path.join(ROOT, 'build/app/velumo'), path.join(ROOT, 'build/test/velumo')].find((p) => fs.existsSync(p));
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const PROBE = path.join(os.tmpdir(), 'velumo-paint-probe');
execFileSync('cc', ['-O2', '-o', PROBE, path.join(ROOT, 'bench/paint_probe.c'), '-lX11']);
const FLOOR = path.join(os.tmpdir(), 'velumo-floor-window');
const webkitFlags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
execFileSync('cc', ['-O2', '-o', FLOOR, path.join(ROOT, 'bench/floor_window.c'), ...webkitFlags]);

// dist/ over loopback for the two reference browsers.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const server = http.createServer((req, res) => {
  const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.join(ROOT, 'dist', rel === '/' ? 'index.html' : rel);
  if (!file.startsWith(path.join(ROOT, 'dist')) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  res.end(fs.readFileSync(file));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

const contenders = {
  velumo: () => [PROGRAM, []],
  floor: () => [FLOOR, [path.join(ROOT, 'dist')]],
  minibrowser: () => [MINIBROWSER, [url]],
  chromium: (home) => ['/usr/bin/chromium', [`--app=${url}`, '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--window-size=980,720', `--user-data-dir=${home}/chromium`]],
};

// Every process in the session's tree (the dbus-run-session wrapper and the bus excluded).
function tree(rootPid) {
  const children = new Map();
  for (const dir of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${dir}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(dir));
    } catch { /* gone */ }
  }
  const out = [];
  const walk = (pid) => { out.push(pid); for (const c of children.get(pid) || []) walk(c); };
  walk(rootPid);
  return out.filter((pid) => {
    try { return !/dbus-daemon|dbus-run-session|bash|xdg-/.test(fs.readFileSync(`/proc/${pid}/comm`, 'utf8')); } catch { return false; }
  });
}
const pssKiB = (pids) => pids.reduce((sum, pid) => {
  try { return sum + Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]); } catch { return sum; }
}, 0);
const cpuTicks = (pids) => pids.reduce((sum, pid) => {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').slice(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').lastIndexOf(')') + 2).split(' ');
    return sum + Number(f[11]) + Number(f[12]);
  } catch { return sum; }
}, 0);
const HZ = 100;

async function measure(name, display) {
  const home = makeHome();
  const [bin, args] = contenders[name](home.home);
  const env = { PATH: process.env.PATH, HOME: home.home, XDG_RUNTIME_DIR: home.runtime, DISPLAY: display, NO_AT_BRIDGE: '1', LANG: 'C.UTF-8' };
  const probe = spawn(PROBE, [CARD, '20000'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  // Chromium waits on desktop portals when it finds a session bus, which a private bus
  // starts on demand; it runs without one, as in the page tests.
  const child = name === 'chromium'
    ? spawn(bin, args, { env, stdio: 'ignore', detached: true })
    : spawn('dbus-run-session', ['--', bin, ...args], { env, stdio: 'ignore', detached: true });
  const painted = await new Promise((resolve) => {
    let out = '';
    probe.stdout.on('data', (d) => { out += d; });
    probe.on('exit', () => resolve(Number.parseFloat(out)));
  });
  await sleep(2000);
  const memory = pssKiB(tree(child.pid)) / 1024;
  await sleep(Math.max(0, 10000 - painted - 2000));
  const t0 = cpuTicks(tree(child.pid));
  await sleep(5000);
  const idle = ((cpuTicks(tree(child.pid)) - t0) / HZ / 5) * 100;
  try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone */ }
  await sleep(500);
  try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
  home.remove();
  return { painted, memory, idle };
}

const display = await startDisplay();
const results = Object.fromEntries(Object.keys(contenders).filter((name) => !ONLY || ONLY.includes(name)).map((name) => [name, []]));
try {
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? Object.keys(results).reverse() : Object.keys(results);
    for (const name of order) results[name].push(await measure(name, display.display));
  }
} finally {
  display.stop();
  server.close();
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const fmt = (xs, digits = 0) => `${median(xs).toFixed(digits)} (${Math.min(...xs).toFixed(digits)}–${Math.max(...xs).toFixed(digits)})`;
console.log(`start-up and memory, ${ROUNDS} interleaved rounds, medians (min–max)`);
console.log(`${'program'.padEnd(12)} ${'painted ms'.padEnd(22)} ${'tree PSS MiB'.padEnd(20)} idle CPU % (10–15 s)`);
for (const [name, rows] of Object.entries(results)) {
  console.log(`${name.padEnd(12)} ${fmt(rows.map((r) => r.painted)).padEnd(22)} ${fmt(rows.map((r) => r.memory)).padEnd(20)} ${fmt(rows.map((r) => r.idle), 1)}`);
}
const m = (name, key) => median(results[name].map((r) => r[key]));
const ratio = (key, name) => `${(m('velumo', key) / m(name, key)).toFixed(2)}x ${name}`;
const others = Object.keys(results).filter((name) => name !== 'velumo');
if (results.velumo && others.length) {
  console.log(`ratios: start-up ${others.map((name) => ratio('painted', name)).join(', ')}; ` +
    `memory ${others.map((name) => ratio('memory', name)).join(', ')}`);
}
console.log(`load average at the end: ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}`);
