// Updating in the real window against the dev service: the offered update in the banner
// and the native question, signature and download failures, and a verified Debian package
// that reaches the package tool, after which the page restarts the program.
//
// The test build does not run the package tool: its launcher appends each command to
// installer-launches.jsonl beside the program and answers as a successful install (the
// real package tool runs in deb-update.test.mjs).
// Each program start goes through a small wrapper script that writes the program's exit
// status to a file, so the status itself is checked.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { CERTS, PROGRAM, ROOT, Session, dialogs, environment, exitRecorder, invokeIn, sleep, startService } from './harness.mjs';

const RECORD = path.join(path.dirname(PROGRAM), 'installer-launches.jsonl');
const VERSION = '1.0.2';
const pkg = (name) => `velumo-${VERSION}-${name}`;

const readRecord = () => (fs.existsSync(RECORD) ? fs.readFileSync(RECORD, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
const updaterFolders = () => new Set(fs.readdirSync(os.tmpdir()).filter((n) => n.startsWith(`Velumo-${VERSION}-updater-`)));

describe('updating in the real window', () => {
  let env;
  let service;
  let work;
  let packages;
  let open = [];  // sessions to close after each test, even a failed one
  const foldersBefore = updaterFolders();

  // Starts the program through a wrapper that records its exit status.
  async function startProgram(args = []) {
    const recorder = exitRecorder(work);
    const page = await Session.create(env.driver.base, { args, binary: recorder.binary });
    open.push(page);
    await page.waitFor(() => document.readyState === 'complete' && !!window.__VELUMO__, { what: 'page load' });
    return { page, exitStatus: () => recorder.exitStatus() };
  }

  const offer = (release) => service.control({ release });
  const check = async (page) => {
    const r = await invokeIn(page, 'checkForUpdate', {});
    assert.ok(r.ok, JSON.stringify(r));
    return r.value;
  };
  // installUpdate with a channel whose messages the page keeps.
  const install = (page, rid) => page.run(async (id) => {
    const channel = new window.__VELUMO__.Channel();
    const events = [];
    channel.onmessage = (m) => events.push(m);
    const result = await window.__VELUMO__.invoke('installUpdate', { rid: id, onEvent: channel }).then(
      (value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    await new Promise((r) => setTimeout(r, 200));  // let the last messages arrive
    return { ...result, events };
  }, rid);

  async function signIn(page) {
    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
    await page.run(() => { for (const id of ['login-username', 'login-password']) document.getElementById(id).value = ''; });
    await page.type('#login-username', 'demo');
    await page.type('#login-password', 'velumo-demo');
    if (await page.run(() => document.getElementById('remember-me').checked)) await page.click('#remember-me');
    await page.click('#login-btn');
    await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'main screen' });
  }
  const signOut = (page) => page.click('#logout-btn');
  const banner = (page) => page.run(() => ({
    hidden: document.getElementById('update-banner').classList.contains('hidden'),
    text: document.getElementById('update-text').textContent,
    disabled: document.getElementById('update-btn').disabled,
  }));
  const bannerText = (page, text) => page.waitFor((t) => document.getElementById('update-text').textContent === t, { what: `banner "${text}"` }, text);

  // The native question, when the message dialog exists: found by its title, answered with a key.
  async function answerQuestion(key) {
    await dialogs.focus(env, 'Aktualizace Velumo');
    await dialogs.key(env, key);
    await dialogs.waitGone(env, 'Aktualizace Velumo');
  }
  let hasMessageDialog = false;

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-update-'));
    packages = path.join(work, 'packages');
    execFileSync('bash', [path.join(ROOT, 'devservice/make-packages.sh'), packages, CERTS, VERSION], { stdio: 'ignore' });
    service = await startService();
    await service.control({ packagesDir: packages, release: null });
    env = await environment();
    fs.rmSync(RECORD, { force: true });
  });
  afterEach(async () => {
    for (const page of open) await page.close();
    open = [];
  });
  after(async () => {
    await env?.stop();
    service?.stop();
    for (const name of updaterFolders()) if (!foldersBefore.has(name)) fs.rmSync(path.join(os.tmpdir(), name), { recursive: true, force: true });
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test('checks read both manifest forms; failing installs leave nothing behind and the program running', async () => {
    const { page } = await startProgram();
    const probe = await invokeIn(page, 'showMessageDialog', {});
    hasMessageDialog = probe.error !== 'Command showMessageDialog not found';

    await offer(null);
    assert.equal(await check(page), null);

    await offer({ version: `v${VERSION}`, notes: 'Opravy chyb', pub_date: '2026-01-02t03:04:05.500z', file: pkg('setup.exe') });
    const info = await check(page);
    assert.equal(info.version, VERSION);
    assert.equal(info.currentVersion, '1.0.1');
    assert.equal(info.body, 'Opravy chyb');
    assert.equal(info.date, '2026-01-02T03:04:05.5Z');
    assert.equal(info.rawJson.url, `${service.base}/packages/${pkg('setup.exe')}`);
    assert.equal(typeof info.rid, 'number');

    await offer({ version: VERSION, file: `velumo-${VERSION}.deb`, form: 'static', platforms: ['windows-x86_64-nsis', 'linux-x86_64'] });
    const statik = await check(page);
    assert.equal(statik.version, VERSION);
    assert.equal(statik.date, null);
    assert.ok(statik.rawJson.platforms['linux-x86_64'].url.endsWith(`velumo-${VERSION}.deb`));
    assert.ok(statik.rid > info.rid);
    // Only the Linux keys count: the test build has no installer kind, so just "linux-x86_64".
    await offer({ version: VERSION, file: `velumo-${VERSION}.deb`, form: 'static', platforms: ['windows-x86_64', 'linux-x86_64-deb'] });
    assert.deepEqual(await invokeIn(page, 'checkForUpdate', {}), { ok: false,
      error: 'None of the fallback platforms `["linux-x86_64"]` were found in the response `platforms` object' });

    const size = (name) => fs.statSync(path.join(packages, name)).size;
    const cases = [
      [pkg('tampered-setup.exe'), 'The signature verification failed', size(pkg('tampered-setup.exe'))],
      [pkg('otherkey-setup.exe'), 'The signature was created with a different key than the one provided', size(pkg('otherkey-setup.exe'))],
      [pkg('missing-setup.exe'), '`Download request failed with status: 404 Not Found`', null],
      [pkg('script.sh'), 'invalid updater binary format', size(pkg('script.sh'))],
      // A verified Windows installer is nothing the Linux program installs.
      [pkg('setup.exe'), 'invalid updater binary format', size(pkg('setup.exe'))],
      [pkg('tampered.deb'), 'The signature verification failed', size(pkg('tampered.deb'))],
    ];
    for (const [file, message, length] of cases) {
      await offer({ version: VERSION, file });
      const { rid } = await check(page);
      const r = await install(page, rid);
      assert.equal(r.ok, false, file);
      assert.equal(r.error, message, file);
      if (length === null) {
        assert.deepEqual(r.events, [], file);
      } else {
        assert.deepEqual(r.events[0], { event: 'Started', data: { contentLength: length } }, file);
        assert.deepEqual(r.events.at(-1), { event: 'Finished' }, file);
        assert.equal(r.events.slice(1, -1).reduce((n, e) => n + e.data.chunkLength, 0), length, file);
      }
    }
    assert.deepEqual(readRecord(), [], 'no installer was started');
    assert.deepEqual([...updaterFolders()].filter((n) => !foldersBefore.has(n)), [], 'nothing was written');
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' }, 'the program still answers');
    await page.close();
  });

  test('the banner offers the update; failures show in it and the button can be pressed again', async () => {
    const { page } = await startProgram();
    await offer({ version: VERSION, notes: 'Novinky', file: pkg('tampered-setup.exe') });
    await signIn(page);
    await bannerText(page, `Je dostupná verze ${VERSION}.`);
    if (hasMessageDialog) {
      await answerQuestion('Escape');  // "Později": the banner stays
      await sleep(300);
    }
    assert.deepEqual(await banner(page), { hidden: false, text: `Je dostupná verze ${VERSION}.`, disabled: false });

    await page.click('#update-btn');
    await bannerText(page, 'Aktualizace selhala: The signature verification failed');
    assert.equal((await banner(page)).disabled, false);

    // A new notice on the next entry into the main screen, now for a package that is gone.
    await signOut(page);
    await offer({ version: VERSION, file: pkg('missing-setup.exe') });
    await signIn(page);
    await bannerText(page, `Je dostupná verze ${VERSION}.`);
    if (hasMessageDialog) await answerQuestion('Escape');
    await page.click('#update-btn');
    await bannerText(page, 'Aktualizace selhala: `Download request failed with status: 404 Not Found`');
    assert.equal((await banner(page)).disabled, false);
    assert.deepEqual(readRecord(), []);
    await page.close();
  });

  test('a verified package reaches the package tool from the banner; the page then restarts the program', async () => {
    const marker = `--update-marker-${process.pid}-${Date.now()}`;
    const args = [marker, 'a b', 'c/d'];
    const { page, exitStatus } = await startProgram(args);
    const before = instancesWith(marker);
    await offer({ version: VERSION, file: `velumo-${VERSION}.deb` });
    await signIn(page);
    await bannerText(page, `Je dostupná verze ${VERSION}.`);
    if (hasMessageDialog) await answerQuestion('Escape');
    page.click('#update-btn').catch(() => {});  // the program restarts during the call
    assert.equal(await exitStatus(), '0');
    await page.close();
    const fresh = await newInstances(marker, before);
    try {
      assert.equal(fresh.length, 1, 'one new instance');
      assert.deepEqual(fresh[0].argv.slice(1), args);
    } finally {
      for (const p of fresh) try { process.kill(p.pid, 'SIGTERM'); } catch { /* gone */ }
    }

    const record = readRecord();
    assert.equal(record.length, 1);
    const { argv } = record[0];
    const elevate = process.getuid() === 0 ? [] : ['/usr/bin/pkexec'];
    assert.deepEqual(argv.slice(0, -1), [...elevate, '/usr/bin/apt-get', 'install', '-y']);
    const deb = argv.at(-1);
    assert.equal(path.basename(deb), `Velumo-${VERSION}-installer.deb`);
    assert.match(path.basename(path.dirname(deb)), new RegExp(`^Velumo-${VERSION}-updater-[A-Za-z0-9]{6}$`));
    assert.equal(path.dirname(path.dirname(deb)), os.tmpdir());
    assert.equal(fs.existsSync(path.dirname(deb)), false, 'the folder is gone once the tool has run');
    fs.rmSync(RECORD, { force: true });
  });

  test('a zip holding a Debian package, and the plain-signature form, install while the program runs on', async () => {
    const { page } = await startProgram();
    for (const file of [`velumo-${VERSION}-deb.zip`, pkg('legacy.deb')]) {
      await offer({ version: VERSION, file, form: 'static', platforms: ['linux-x86_64'] });
      const { rid } = await check(page);
      const r = await install(page, rid);
      assert.deepEqual({ ok: r.ok, value: r.value }, { ok: true, value: null }, file);
      assert.deepEqual(r.events.at(-1), { event: 'Finished' }, file);
    }
    const record = readRecord();
    assert.deepEqual(record.map(({ argv }) => path.basename(argv.at(-1))), [`velumo_${VERSION}_all.deb`, `Velumo-${VERSION}-installer.deb`]);
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' }, 'the program still answers');
    fs.rmSync(RECORD, { force: true });
    await page.close();
  });

  test('exitApp ends the program with the given status', async () => {
    await offer(null);
    const { page, exitStatus } = await startProgram();
    page.run(() => window.__VELUMO__.invoke('exitApp', { code: 3 })).catch(() => {});
    assert.equal(await exitStatus(), '3');
    await page.close();
  });

  test('restartApp starts a new instance with the same arguments and ends the old one with status 0', async () => {
    const marker = `--restart-marker-${process.pid}-${Date.now()}`;
    const { page, exitStatus } = await startProgram([marker, 'x y']);
    const before = instancesWith(marker);
    page.run(() => window.__VELUMO__.invoke('restartApp')).catch(() => {});
    assert.equal(await exitStatus(), '0');
    await page.close();
    const fresh = await newInstances(marker, before);
    try {
      assert.equal(fresh.length, 1, 'one new instance');
      assert.deepEqual(fresh[0].argv.slice(1), [marker, 'x y']);
      assert.equal(fs.realpathSync(`/proc/${fresh[0].pid}/exe`), fs.realpathSync(PROGRAM));
    } finally {
      for (const p of fresh) try { process.kill(p.pid, 'SIGTERM'); } catch { /* gone */ }
    }
  });
});

// Instances with `marker` that were not among `before`, waited for (bounded).
async function newInstances(marker, before) {
  let fresh = [];
  const deadline = Date.now() + 10000;
  while (fresh.length === 0 && Date.now() < deadline) {
    fresh = instancesWith(marker).filter((p) => !before.some((b) => b.pid === p.pid));
    if (fresh.length === 0) await sleep(100);
  }
  return fresh;
}

// Processes of the program whose arguments include `marker`.
function instancesWith(marker) {
  const found = [];
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let argv;
    try { argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(0, -1); } catch { continue; }
    if (argv.includes(marker) && path.basename(argv[0]) === path.basename(PROGRAM)) found.push({ pid: Number(pid), argv });
  }
  return found;
}
