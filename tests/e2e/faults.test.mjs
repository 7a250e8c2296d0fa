// Faults in the real window: a service that fails, hangs, resets or answers garbage; an
// update server that truncates, lies about the length or redirects to plain http; a disk
// that is full or read-only when saving; the web-storage quota running out; a second
// start while the program runs; and no Secret Service at all.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import tls from 'node:tls';
import { after, before, describe, test } from 'node:test';

import { CERTS, PROGRAM, ROOT, dialogs, environment, invokeIn, sleep, startService, x11 } from './harness.mjs';
import { generate, programPids, shown, signIn, textOf } from './hardening.mjs';

const VERSION = '1.0.2';
const RECORD = path.join(path.dirname(PROGRAM), 'installer-launches.jsonl');
const spinning = () => !!document.querySelector('#status .spinner');

// An HTTPS server with the trusted localhost certificate whose answers the test writes
// byte by byte, so lengths and connection ends can lie.
async function rawHttpsServer(routes) {
  const server = tls.createServer({
    key: fs.readFileSync(path.join(CERTS, 'localhost.key')), cert: fs.readFileSync(path.join(CERTS, 'localhost.crt')),
  }, (socket) => {
    let head = '';
    socket.on('data', (d) => {
      head += d;
      if (!head.includes('\r\n\r\n')) return;
      const target = head.split(' ')[1];
      (routes[target] ?? ((s) => s.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n')))(socket);
    });
    socket.on('error', () => {});
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { port: server.address().port, stop: () => server.close() };
}

describe('faults with the program running', () => {
  let env;
  let service;
  let page;
  let work;
  const fault = async (route, f) => {
    const state = await service.control({ faults: { [route]: f } });
    assert.equal(state?.faults?.[route]?.kind, f.kind, `fault ${JSON.stringify(f)} accepted`);
  };

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-faults-'));
    service = await startService();
    env = await environment();
    page = await env.start();
    await signIn(page, { remember: false });
  });
  after(async () => {
    await env?.stop();
    service?.stop();
    if (work) {
      try { execFileSync('chattr', ['-R', '-i', work], { stdio: 'ignore' }); } catch { /* nothing immutable left */ }
      fs.rmSync(work, { recursive: true, force: true });
    }
  });

  test('a failing, resetting or garbage-answering service gives the failure texts and changes nothing', async () => {
    assert.match(await generate(page, 'před chybami'), /^Hotovo/);
    const picture = () => page.run(() => ({
      src: document.getElementById('result-image').getAttribute('src'),
      items: document.querySelectorAll('#history-list .history-item').length,
    }));
    const cases = [
      [{ kind: '500' }, 'Chyba: Server vrátil 500'],
      [{ kind: '4xx', status: 429, detail: 'Přetíženo.' }, 'Chyba: Přetíženo.'],
      [{ kind: 'nonjson2xx' }, 'Chyba: The string did not match the expected pattern.'],
      [{ kind: 'reset' }, 'Chyba: Load failed'],
    ];
    for (const [f, text] of cases) {
      const before = await picture();
      await fault('/generate-image', f);
      const status = await generate(page, `porucha ${f.kind}`);
      assert.equal(status, text, f.kind);
      assert.equal(await page.run(() => document.getElementById('status').classList.contains('error')), true, f.kind);
      assert.deepEqual(await picture(), before, `${f.kind}: the picture and the history stay`);
      assert.equal(await page.run(shown('save-btn')), false, f.kind);
    }

    // A 16 MiB answer is read whole; it carries no picture fields, so it is a failed
    // generation: nothing shown or stored, and the page goes on working.
    const beforeHuge = await picture();
    await fault('/generate-image', { kind: 'huge', bytes: 16 << 20 });
    assert.equal(await generate(page, 'obrovská odpověď', 60000), 'Chyba: Server vrátil neplatnou odpověď.');
    assert.deepEqual(await picture(), beforeHuge, 'huge: the picture and the history stay');
    assert.match(await generate(page, 'po obrovské odpovědi'), /^Hotovo ✓  \(model: velumo-landscape-1, \d+ ms\)$/);

    // Sign-in: the same faults on the sign-in route.
    await page.click('#logout-btn');
    await page.run(() => {
      document.getElementById('login-username').value = 'demo';
      document.getElementById('login-password').value = 'velumo-demo';
    });
    const loginCases = [
      [{ kind: '500' }, 'Přihlášení selhalo.'],
      [{ kind: '4xx', status: 429, detail: 'Příliš mnoho pokusů.' }, 'Příliš mnoho pokusů.'],
      [{ kind: 'nonjson2xx' }, 'The string did not match the expected pattern.'],
      [{ kind: 'reset' }, 'Load failed'],
    ];
    for (const [f, text] of loginCases) {
      await fault('/auth/login', f);
      await page.run(() => { document.getElementById('login-error').textContent = ''; });
      await page.click('#login-btn');
      const error = await page.waitFor(() => !document.getElementById('login-btn').disabled && document.getElementById('login-error').textContent,
        { what: `sign-in error for ${f.kind}` });
      assert.equal(error, text, f.kind);
      assert.equal(await page.run(shown('login-screen')), true, f.kind);
    }
    await signIn(page, { remember: false });
  });

  test('a hanging service leaves the page usable: sign-in retried, sign-out works; a dropped connection ends the wait', async () => {
    // A hanging sign-in: the button waits, Enter in the password field tries again.
    await page.click('#logout-btn');
    await fault('/auth/login', { kind: 'hang' });
    await page.run(() => {
      document.getElementById('login-username').value = 'demo';
      document.getElementById('login-password').value = 'velumo-demo';
    });
    await page.click('#login-btn');
    await page.waitFor(() => document.getElementById('login-btn').textContent === 'Přihlašuji…', { what: 'pending sign-in' });
    await sleep(500);
    await page.type('#login-password', '\uE007');  // Enter
    await page.waitFor(shown('main-screen'), { what: 'main screen after the second try' });

    // A hanging generation: the page answers, a history item can be shown, the bridge
    // answers, and signing out and in again works while the request waits.
    await fault('/generate-image', { kind: 'hang' });
    await page.run(() => { document.getElementById('prompt-input').value = 'visí'; });
    await page.click('#generate-btn');
    await page.waitFor(spinning, { what: 'pending generation' });
    await sleep(1000);
    assert.equal(await page.run(spinning), true, 'still waiting');
    await page.click('#history-list .history-item');
    assert.equal(await page.run(textOf('status')), 'Zobrazen obrázek z historie.');
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' });
    await page.click('#logout-btn');
    assert.equal(await page.run(shown('login-screen')), true);
    await signIn(page, { remember: false });
    assert.equal(await page.run(() => document.getElementById('generate-btn').disabled), true, 'the first generation still waits');

    // The service goes away: the waiting requests end with the network failure.
    service.stop();
    const status = await page.waitFor(() => !document.getElementById('generate-btn').disabled && document.getElementById('status').textContent,
      { what: 'the end of the wait', timeoutMs: 20000 });
    assert.equal(status, 'Chyba: Load failed');
    service = await startService();
    await page.click('#logout-btn');  // the new service knows no token
    await signIn(page, { remember: false });
    assert.match(await generate(page, 'po zaseknutí'), /^Hotovo/);
  });

  test('an update download that is cut short, lies about its length or redirects to plain http is refused', async () => {
    const packages = path.join(work, 'packages');
    execFileSync('bash', [path.join(ROOT, 'devservice/make-packages.sh'), packages, CERTS, VERSION], { stdio: 'ignore' });
    const setup = `velumo-${VERSION}-setup.exe`;
    const bytes = fs.readFileSync(path.join(packages, setup));
    const signature = fs.readFileSync(path.join(packages, `${setup}.minisig`)).toString('base64');
    let plainRequests = 0;
    const plain = http.createServer((req, res) => { plainRequests++; res.end(bytes); });
    await new Promise((r) => plain.listen(0, '127.0.0.1', r));
    const head = (length) => `HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ${length}\r\nConnection: close\r\n\r\n`;
    const server = await rawHttpsServer({
      '/truncated': (s) => { s.write(head(bytes.length)); s.write(bytes.subarray(0, 20000)); setTimeout(() => s.destroy(), 200); },
      '/longer': (s) => { s.write(head(bytes.length + 1000)); s.end(bytes); },
      '/shorter': (s) => { s.write(head(bytes.length - 100)); s.end(bytes); },
      '/redirect': (s) => s.end(`HTTP/1.1 302 Found\r\nLocation: http://localhost:${plain.address().port}/${setup}\r\nContent-Length: 0\r\n\r\n`),
    });
    const url = (route) => `https://localhost:${server.port}${route}`;
    const cases = [
      ['/truncated', `error decoding response body: transfer closed with ${bytes.length - 20000} bytes remaining to read`],
      ['/longer', 'error decoding response body: transfer closed with 1000 bytes remaining to read'],
      ['/shorter', 'The signature verification failed'],
      ['/redirect', `error sending request for url (${url('/redirect')}): Protocol "http" not supported or disabled in libcurl`],
    ];
    const folders = () => fs.readdirSync(os.tmpdir()).filter((n) => n.startsWith(`Velumo-${VERSION}-updater-`)).length;
    const foldersBefore = folders();
    try {
      for (const [route, message] of cases) {
        await service.control({ release: { manifest: { version: VERSION, url: url(route), signature } } });
        const info = await invokeIn(page, 'checkForUpdate', {});
        assert.equal(info.ok, true, route);
        const r = await page.run((rid) => window.__VELUMO__.invoke('installUpdate', { rid, onEvent: new window.__VELUMO__.Channel() })
          .then(() => 'installed', (e) => e), info.value.rid);
        assert.equal(r, message, route);
      }
      assert.equal(plainRequests, 0, 'nothing was fetched over plain http');
      assert.equal(fs.existsSync(RECORD), false, 'no installer was started');
      assert.equal(folders(), foldersBefore, 'nothing was written');
    } finally {
      await service.control({ release: null });
      server.stop();
      plain.close();
    }
  });

  test('saving to a full disk or a read-only folder reports no saved file; the write fails with the system text', async () => {
    assert.match(await generate(page, 'k uložení'), /^Hotovo/);
    const full = path.join(work, 'plny');
    fs.mkdirSync(full);
    fs.symlinkSync('/dev/full', path.join(full, 'obrazek.png'));  // writes fail with ENOSPC
    const readOnly = path.join(work, 'jen-cteni');
    fs.mkdirSync(readOnly);
    execFileSync('chattr', ['+i', readOnly]);  // immutable: even root cannot create files in it
    const cases = [
      [path.join(full, 'obrazek.png'), true, `failed to write bytes to file at path: ${path.join(full, 'obrazek.png')} with error: No space left on device`],
      [path.join(readOnly, 'obrazek.png'), false, `failed to open file at path: ${path.join(readOnly, 'obrazek.png')} with error: Operation not permitted`],
    ];
    for (const [target, exists, message] of cases) {
      await page.run(() => { document.getElementById('status').textContent = 'před uložením'; });
      await page.click('#save-btn');
      await dialogs.enterName(env, 'Uložit jako', target);
      if (exists) {
        await dialogs.focus(env, 'Potvrdit uložení jako');
        await dialogs.key(env, 'Return');
      }
      await dialogs.waitGone(env, 'Uložit jako');
      await sleep(1000);
      assert.equal(await page.run(textOf('status')), 'před uložením', `${target}: not reported as saved`);
      // The same write, called directly, rejects with the exact text.
      const r = await page.run((p) => window.__VELUMO__.invoke('writeBinaryFile', new Uint8Array(4096), {
        headers: { path: encodeURIComponent(p), options: 'undefined' },
      }).then(() => 'written', (e) => e), target);
      assert.equal(r, message);
    }
    assert.deepEqual(fs.readdirSync(readOnly), []);
  });

  test('with the storage quota exhausted the sidebar keeps every picture and storage the newest that fit', async () => {
    // The pictures here are about 100 KB, so 30 of them fit into the 5 MiB quota; another
    // item of 3 MB leaves room for about 20.
    await page.click('#clear-history');
    await page.run(() => localStorage.setItem('velumo-e2e-filler', 'f'.repeat(3000000)));
    const sizes = [];
    for (let i = 1; i <= 31; i++) {
      assert.match(await generate(page, `kvóta ${i} ${'hory '.repeat(i % 7)}`), /^Hotovo/);
      if (i === 1) sizes.push(await page.run(() => document.getElementById('result-image').getAttribute('src').length));
    }
    await page.afterPaint();
    const state = await page.run(() => ({
      listed: [...document.querySelectorAll('#history-list .h-prompt')].map((e) => e.textContent),
      stored: JSON.parse(localStorage.getItem('qov_history')).map((e) => e.prompt),
      storedChars: localStorage.getItem('qov_history').length,
    }));
    assert.equal(state.listed.length, 30, 'the cap');
    assert.match(state.listed[0], /^kvóta 31 /);
    assert.ok(state.stored.length > 0 && state.stored.length < 30, `stored ${state.stored.length} of 30 (${state.storedChars} characters, pictures of ${sizes[0]})`);
    assert.deepEqual(state.stored, state.listed.slice(0, state.stored.length), 'the newest entries, in order');
    // Another item no longer fits either: the page's own write is refused with the quota error.
    const refused = await page.run(() => {
      try { localStorage.setItem('velumo-e2e-probe', 'x'.repeat(200000)); return 'stored'; } catch (e) { return e.name; }
    });
    assert.equal(refused, 'QuotaExceededError');

    page = await env.restart();
    await signIn(page, { remember: false });
    // Storage holds the newest that fit; the rest come back from the kept pictures.
    await page.waitFor(() => document.querySelectorAll('#history-list .history-item').length === 30,
      { what: 'the sidebar read back whole', timeoutMs: 30000 }).catch(() => {});
    const listed = await page.run(() => [...document.querySelectorAll('#history-list .h-prompt')].map((e) => e.textContent));
    assert.deepEqual(listed, state.listed, 'after a restart: all 30, those storage could not hold from the kept pictures');
    console.log(`# quota: ${state.stored.length} of 30 pictures stored (${state.storedChars} characters; one picture ≈ ${sizes[0]} characters)`);
  });

  test('a second start while the program runs brings the running window forward and ends with status 0', async () => {
    const [first] = programPids(env.home);
    assert.ok(first, 'the running program');
    const environ = Object.fromEntries(fs.readFileSync(`/proc/${first}/environ`, 'utf8').split('\0').filter(Boolean)
      .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
    await page.run(() => { window.__firstInstance = true; });
    // Move the focus away from the window, then start again in the same session.
    const root = (await x11(env.display, 'xdotool', ['search', '--maxdepth', '0', '--name', '.*'])).split('\n')[0];
    await x11(env.display, 'xdotool', ['windowfocus', root]);
    await page.waitFor(() => !document.hasFocus(), { what: 'focus moved away' });
    const second = spawn(PROGRAM, [], { env: environ, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    second.stderr.on('data', (d) => { stderr += d; });
    const code = await new Promise((resolve) => second.on('exit', resolve));
    assert.equal(code, 0, stderr);
    assert.match(stderr, /already running/);
    assert.deepEqual(programPids(env.home), [first], 'one instance');
    await page.waitFor(() => document.hasFocus(), { what: 'the running window brought forward', timeoutMs: 5000 });
    assert.equal(await page.run(() => window.__firstInstance), true, 'the same page');
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' });
  });
});

describe('no Secret Service', () => {
  let env;
  let service;
  let page;
  before(async () => {
    service = await startService();
    env = await environment({ keyring: false });
    page = await env.start();
  });
  after(async () => {
    await env?.stop();
    service?.stop();
  });

  test('a remembered sign-in shows the store\'s error and stays; without the box it works', async () => {
    await page.waitFor(shown('login-screen'), { what: 'sign-in screen' });
    await page.run(() => {
      document.getElementById('login-username').value = 'demo';
      document.getElementById('login-password').value = 'velumo-demo';
      document.getElementById('remember-me').checked = true;
    });
    await page.click('#login-btn');
    const error = await page.waitFor(() => !document.getElementById('login-btn').disabled && document.getElementById('login-error').textContent,
      { what: 'store error' });
    // The store's own text: the same the token store answers when called directly.
    const direct = await invokeIn(page, 'rememberToken', { token: 'x' });
    assert.equal(direct.ok, false);
    assert.ok(direct.error.length > 0);
    assert.equal(error, direct.error);
    assert.equal(await page.run(shown('login-screen')), true);
    assert.equal(await page.run(() => localStorage.getItem('qov_user')), null);

    await signIn(page, { remember: false });
    assert.equal(await page.run(textOf('user-badge')), 'demo');
    assert.match(await generate(page, 'bez klíčenky'), /^Hotovo/);
  });
});
