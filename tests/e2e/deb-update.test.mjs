// The Linux update road for real: two Debian packages of the program, version A (the
// configured version) and the newer B; A installed with apt-get; the installed program
// offered B by the dev service (signed with the dev key, static manifest with the Linux
// keys); the native question accepted; apt-get (run by the program, as root here) puts B
// in place; the program ends with status 0 and its restart runs the installed B.
//
// Runs only as root (CI is): it installs and removes the package "velumo" on this
// machine. It is skipped, saying why, when not root or when "velumo" is installed already.
//
// The two packages come from one automation-enabled release build (the test-only variant:
// dev service, dev key, WebDriver allowed, package tool run for real, kind "deb"). B is the
// same build again with only the version changed (VELUMO_VERSION_OVERRIDE and a UI bundle
// of that version): the second pass recompiles the two files that read the version and the
// bundle table, then links. The release package (`make package`) stays without automation.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { CERTS, ROOT, Session, dialogs, environment, exitRecorder, invokeIn, mainWindow, sleep, startService, x11 } from './harness.mjs';

const INSTALLED = '/usr/bin/velumo';
const BUILD = path.join(ROOT, 'build/deb-e2e');
const conf = JSON.parse(fs.readFileSync(path.join(ROOT, 'host/velumo.conf.json'), 'utf8'));
const A = conf.version;
const B = A.replace(/\d+$/, (patch) => String(Number(patch) + 1));
const JOBS = process.env.JOBS || '2';

function installedVersion() {
  const r = spawnSync('dpkg-query', ['-W', '-f=${db:Status-Abbrev}${Version}', 'velumo'], { encoding: 'utf8' });
  return r.status === 0 && r.stdout.startsWith('ii') ? r.stdout.slice(2).trim() : null;
}

function skipReason() {
  if (process.getuid() !== 0) return 'needs root: it installs the package "velumo" with apt-get (CI runs as root)';
  if (spawnSync('dpkg-query', ['-W', 'velumo'], { stdio: 'ignore' }).status === 0) {
    return 'the package "velumo" is installed on this machine already; the test would replace it';
  }
  return false;
}

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...options });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} (${r.status ?? r.signal}):\n${(r.stdout ?? '').slice(-4000)}${(r.stderr ?? '').slice(-4000)}`);
  return r.stdout;
}

// The test-only package of `version`: its UI bundle, the build (incremental after the first),
// CPack. Returns the .deb's path.
function buildPackage(version) {
  const overlay = path.join(BUILD, `overlay-${version}.json`);
  const dist = path.join(BUILD, `dist-${version}`);
  const dev = JSON.parse(fs.readFileSync(path.join(ROOT, 'host/velumo.dev.conf.json'), 'utf8'));
  fs.writeFileSync(overlay, JSON.stringify({ ...dev, version }));
  run('npm', ['run', '--silent', 'build', '--', '--outDir', dist], { cwd: ROOT, env: { ...process.env, VELUMO_CONF_OVERLAY: overlay } });
  run('cmake', ['-S', path.join(ROOT, 'host'), '-B', BUILD, '-DCMAKE_BUILD_TYPE=Release', '-DVELUMO_BUILD_TESTS=OFF',
    '-DVELUMO_AUTOMATION=ON', '-DVELUMO_RECORD_INSTALLERS=OFF', '-DVELUMO_INSTALLER_KIND=deb',
    `-DVELUMO_CONF_OVERLAY=${path.join(ROOT, 'host/velumo.dev.conf.json')}`, `-DVELUMO_DEV_PUBKEY_FILE=${path.join(CERTS, 'update.pub')}`,
    `-DVELUMO_DIST_DIR=${dist}`, `-DVELUMO_VERSION_OVERRIDE=${version}`]);
  run('nice', ['-n', '10', 'cmake', '--build', BUILD, `-j${JOBS}`]);
  run('cpack', ['-G', 'DEB'], { cwd: BUILD });
  const deb = path.join(BUILD, `velumo-test-${version}.deb`);
  fs.renameSync(path.join(BUILD, `velumo_${version}_amd64.deb`), deb);
  return deb;
}

// Processes running the installed program.
function installedInstances() {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) === INSTALLED) found.push(Number(pid));
    } catch { /* gone, or not ours to read */ }
  }
  return found;
}

const reason = skipReason();

describe('the Linux update road with the real package manager', { skip: reason }, () => {
  let work;
  let service;
  let env;
  let debA;
  let debB;
  let installed = false;
  const sessions = [];
  const strays = new Set();

  before(async () => {
    fs.mkdirSync(BUILD, { recursive: true });
    debA = buildPackage(A);
    debB = buildPackage(B);
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-deb-'));
    service = await startService();
    const packages = path.join(work, 'packages');
    run('bash', [path.join(ROOT, 'devservice/make-packages.sh'), packages, CERTS, B, debB],
      { env: { ...process.env, BASE: `${service.base}/packages` } });
    const manifest = JSON.parse(fs.readFileSync(path.join(packages, 'manifest-linux.json'), 'utf8'));
    await service.control({ packagesDir: packages, release: { manifest } });
    installed = true;
    run('apt-get', ['install', '-y', '--no-install-recommends', debA], { env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
    assert.equal(installedVersion(), A);
    env = await environment();
  }, { timeout: 45 * 60 * 1000 });

  after(async () => {
    for (const page of sessions) await page.close().catch(() => {});
    for (const pid of [...strays, ...installedInstances()]) try { process.kill(pid, 'SIGTERM'); } catch { /* gone */ }
    await env?.stop();
    service?.stop();
    if (installed) spawnSync('apt-get', ['purge', '-y', 'velumo'], { stdio: 'ignore', env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' } });
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test(`A (${A}) installs B (${B}) when the question is accepted and restarts into it`, { timeout: 5 * 60 * 1000 }, async (t) => {
    const program = exitRecorder(work, INSTALLED);
    const page = await Session.create(env.driver.base, { binary: program.binary });
    sessions.push(page);
    await page.waitFor(() => document.readyState === 'complete' && !!window.__VELUMO__, { what: 'page load' });
    assert.deepEqual(await invokeIn(page, 'getVersion'), { ok: true, value: A });
    assert.deepEqual(await invokeIn(page, 'getInstallerKind'), { ok: true, value: 'deb' });
    const [old] = installedInstances();
    assert.ok(old, 'the installed program runs');

    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
    await page.type('#login-username', 'demo');
    await page.type('#login-password', 'velumo-demo');
    await page.click('#login-btn');
    await dialogs.focus(env.display, 'Aktualizace Velumo');
    const accepted = Date.now();
    await dialogs.key(env.display, 'space');  // "Aktualizovat", the first button ("Později" is the second)

    assert.equal(await program.exitStatus(120000), '0', 'the old program ended with status 0');
    assert.equal(installedVersion(), B, 'dpkg knows B as installed');
    // The restart: a new process from the installed path, now B's file.
    let fresh = [];
    for (const deadline = Date.now() + 30000; fresh.length === 0 && Date.now() < deadline; await sleep(100)) {
      fresh = installedInstances().filter((pid) => pid !== old);
    }
    fresh.forEach((pid) => strays.add(pid));
    assert.equal(fresh.length, 1, 'one new instance of the installed program');

    // Its window painted: the page background and the sign-in card (as the package test).
    const win = await mainWindow(env.display);
    const shot = path.join(work, 'screen.png');
    let seen;
    for (const deadline = Date.now() + 30000; Date.now() < deadline; await sleep(100)) {
      await x11(env.display, 'import', ['-window', 'root', shot]);
      const card = Number(await x11(env.display, 'convert', [shot, '-crop', `${win.width}x${win.height}+${win.x}+${win.y}`,
        '+repage', '-fill', 'black', '+opaque', '#1a1d24', '-fill', 'white', '-opaque', '#1a1d24',
        '-format', '%[fx:round(mean*w*h)]', 'info:']));
      seen = card;
      if (card > 40000) break;
    }
    const painted = Date.now();
    assert.ok(seen > 40000, `the new version's window is painted (${seen} pixels of the card)`);
    t.diagnostic(`accepting the question → the new version's window painted: ${painted - accepted} ms ` +
      `(package ${fs.statSync(debB).size} bytes)`);
    for (const pid of fresh) try { process.kill(pid, 'SIGTERM'); } catch { /* gone */ }
    await page.close().catch(() => {});

    // The installed program is B: started from the installed path, it reports B.
    const next = await Session.create(env.driver.base, { binary: INSTALLED });
    sessions.push(next);
    await next.waitFor(() => document.readyState === 'complete' && !!window.__VELUMO__, { what: 'page load' });
    assert.deepEqual(await invokeIn(next, 'getVersion'), { ok: true, value: B });
    assert.equal(await next.run(() => document.getElementById('version-badge').textContent), `v${B}`);
    assert.equal(fs.realpathSync(`/proc/${installedInstances()[0]}/exe`), INSTALLED);
  });
});
