// Hostile input in the real window: remote content and navigation never replace the
// app-local page, forged bridge keys get no answer, untrusted certificates are refused by
// the page and the updater, a signed archive with escaping entry names is refused, and
// the session token never lands in a file as plain text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { CERTS, PROGRAM, ROOT, environment, freePort, invokeIn, sleep, startService } from './harness.mjs';
import { filesContaining, shown, signIn, startServiceWithCertificate, textOf } from './hardening.mjs';

const RECORD = path.join(path.dirname(PROGRAM), 'installer-launches.jsonl');
const VERSION = '1.0.2';
const updaterFolders = () => new Set(fs.readdirSync(os.tmpdir()).filter((n) => n.startsWith(`Velumo-${VERSION}-updater-`)));

// A zip archive with the given entries ({name, data}), stored as named: Python's zipfile
// keeps a ZipInfo's name as it is, `../` and leading `/` included.
function makeZip(file, entries) {
  const script = [
    'import json, sys, zipfile',
    'entries = json.loads(sys.stdin.read())',
    'with zipfile.ZipFile(sys.argv[1], "w") as z:',
    '    for e in entries:',
    '        z.writestr(zipfile.ZipInfo(e["name"]), e["data"])',
  ].join('\n');
  execFileSync('python3', ['-c', script, file], { input: JSON.stringify(entries) });
  execFileSync('minisign', ['-S', '-s', path.join(CERTS, 'update.key'), '-m', file], { stdio: 'ignore' });
}

describe('hostile input in the real window', () => {
  let env;
  let service;
  let page;
  let work;
  const foldersBefore = updaterFolders();

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-hostile-'));
    service = await startService();
    env = await environment();
    page = await env.start();
    fs.rmSync(RECORD, { force: true });
  });
  after(async () => {
    await env?.stop();
    service?.stop();
    for (const name of updaterFolders()) if (!foldersBefore.has(name)) fs.rmSync(path.join(os.tmpdir(), name), { recursive: true, force: true });
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test('remote content never loads in a frame or a new window, so no remote page reaches the bridge', async () => {
    await service.control(undefined, '/reset-stats');
    const probe = path.join(work, 'probe.html');
    fs.writeFileSync(probe, '<script>parent.postMessage(typeof webkit, "*")</script>');
    // A sandboxed frame has an opaque origin, so its location cannot be read; that none of
    // them loaded shows in the absent messages and in the service's request count.
    const sources = [
      ['remote https page', { src: `${service.base}/version/frame/x/1.0.0` }, 'about:blank'],
      ['remote page in a sandbox', { src: `${service.base}/version/sandbox/x/1.0.0`, sandbox: 'allow-scripts' }, 'opaque'],
      ['srcdoc', { srcdoc: '<script>parent.postMessage(typeof webkit, "*")</script>' }, 'about:blank'],
      ['srcdoc in a sandbox', { srcdoc: '<script>parent.postMessage(typeof webkit, "*")</script>', sandbox: 'allow-scripts' }, 'opaque'],
      ['data URL', { src: 'data:text/html,<script>parent.postMessage(typeof webkit, "*")</script>' }, 'about:blank'],
      ['file URL', { src: `file://${probe}` }, 'opaque'],
      ['ipc URL', { src: 'ipc://localhost/getName' }, 'about:blank'],
    ];
    for (const [what, attributes, href] of sources) {
      const state = await page.run((attrs) => new Promise((resolve) => {
        const messages = [];
        const listen = (e) => messages.push(e.data);
        window.addEventListener('message', listen);
        const frame = document.createElement('iframe');
        for (const [k, v] of Object.entries(attrs)) frame.setAttribute(k, v);
        document.body.appendChild(frame);
        setTimeout(() => {
          let href;
          try { href = frame.contentWindow.location.href; } catch { href = 'opaque'; }
          frame.remove();
          window.removeEventListener('message', listen);
          resolve({ href, messages });
        }, 1500);
      }), attributes);
      assert.deepEqual({ what, ...state }, { what, href, messages: [] });
    }
    const opened = await page.run((url) => window.open(url) === null, `${service.base}/version/window/x/1.0.0`);
    assert.equal(opened, true, 'window.open gives no window');
    await sleep(500);
    const stats = await service.stats();
    assert.deepEqual(Object.keys(stats.paths).filter((p) => p.startsWith('/version/')), [], 'no request left the program');
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' });
  });

  test('the main view never leaves the app-local origin: links, window.open, location, forms, a dropped file', async () => {
    await page.run(() => { window.__kept = 'same document'; });
    const attempts = [
      ['link click', (url) => {
        const a = Object.assign(document.createElement('a'), { href: url, textContent: 'x' });
        document.body.appendChild(a);
        a.click();
        a.remove();
      }, 'https://localhost:8443/version/link/x/1.0.0'],
      ['link to a new window', (url) => {
        const a = Object.assign(document.createElement('a'), { href: url, target: '_blank' });
        document.body.appendChild(a);
        a.click();
        a.remove();
      }, 'https://example.org/'],
      ['window.open into this view', (url) => { window.open(url, '_self'); }, 'https://localhost:8443/'],
      ['location =', (url) => { location = url; }, 'https://localhost:8443/version/loc/x/1.0.0'],
      ['location.replace', (url) => { location.replace(url); }, 'http://127.0.0.1:9/'],
      // A file dropped onto a web view is opened by navigating to its file URL.
      ['a dropped file (its file URL)', (url) => { location.href = url; }, `file://${path.join(ROOT, 'README.md')}`],
      ['about:blank', (url) => { location = url; }, 'about:blank'],
      ['the bridge scheme', (url) => { location = url; }, 'ipc://localhost/getName'],
      ['a look-alike origin', (url) => { location = url; }, 'velumo://localhost.evil/'],
      ['form post', (url) => {
        const f = Object.assign(document.createElement('form'), { action: url, method: 'post' });
        document.body.appendChild(f);
        f.submit();
      }, 'https://localhost:8443/auth/login'],
      ['meta refresh', (url) => {
        const m = Object.assign(document.createElement('meta'), { httpEquiv: 'refresh', content: `0;url=${url}` });
        document.head.appendChild(m);
      }, 'https://localhost:8443/version/meta/x/1.0.0'],
    ];
    for (const [what, fn, url] of attempts) {
      await page.run(fn, url).catch(() => {});
      await sleep(700);
      const state = await page.run(() => ({ href: location.href, kept: window.__kept, bridge: typeof window.__VELUMO__?.invoke }));
      assert.deepEqual(state, { href: 'velumo://localhost/', kept: 'same document', bridge: 'function' }, what);
    }
    assert.deepEqual(await invokeIn(page, 'getVersion'), { ok: true, value: '1.0.1' });
  });

  test('a forged bridge key gets no answer on either path, and nothing is written', async () => {
    const target = path.join(work, 'forged.bin');
    const state = await page.run(async (file) => {
      const forged = 'A'.repeat(20);
      let raw = 'pending';
      fetch('ipc://localhost/writeBinaryFile', {
        method: 'POST',
        headers: { 'Velumo-Key': forged, 'Content-Type': 'application/octet-stream', path: encodeURIComponent(file), options: 'null' },
        body: new Uint8Array([1, 2, 3]),
      }).then(() => { raw = 'answered'; }, () => { raw = 'failed'; });
      let message = 'pending';
      window.webkit.messageHandlers.velumo.postMessage(JSON.stringify({ key: forged, operation: 'rememberToken', args: { token: 'forged' } }))
        .then((v) => { message = v === undefined ? 'no answer' : `answered ${v}`; }, (e) => { message = `failed ${e}`; });
      let keyless = 'pending';
      window.webkit.messageHandlers.velumo.postMessage(JSON.stringify({ operation: 'recallToken', args: {} }))
        .then((v) => { keyless = v === undefined ? 'no answer' : `answered ${v}`; }, (e) => { keyless = `failed ${e}`; });
      await new Promise((r) => setTimeout(r, 1500));
      return { raw, message, keyless };
    }, target);
    assert.deepEqual(state, { raw: 'pending', message: 'no answer', keyless: 'no answer' });
    assert.equal(fs.existsSync(target), false);
    assert.notEqual((await invokeIn(page, 'recallToken')).value, 'forged');
  });

  test('the token never appears in plain text under HOME after a remembered sign-in and after sign-out', async () => {
    await signIn(page, { remember: true });
    const { value: token } = await invokeIn(page, 'recallToken');
    assert.ok(typeof token === 'string' && token.length >= 20);
    await sleep(1500);  // let WebKit flush its storage files
    // Also the base64 and URL-encoded forms someone might store.
    const forms = [token, Buffer.from(token).toString('base64'), encodeURIComponent(token)];
    for (const form of forms) assert.deepEqual(filesContaining(env.home, Buffer.from(form)), [], form);
    await page.click('#logout-btn');
    await page.waitFor(shown('login-screen'), { what: 'sign-in screen' });
    assert.deepEqual(await invokeIn(page, 'recallToken'), { ok: true, value: null });
    page = await env.restart();  // the web process writes its storage out at the end
    for (const form of forms) assert.deepEqual(filesContaining(env.home, Buffer.from(form)), [], form);
  });

  test('a signed archive whose entries escape the folder is refused before anything is written outside it', async () => {
    const packages = path.join(work, 'packages');
    fs.mkdirSync(packages);
    const tag = crypto.randomBytes(4).toString('hex');
    const installer = { name: 'Velumo_setup.exe', data: 'MZ installer' };
    const cases = [
      ['parent', [installer, { name: `../velumo-escape-${tag}.txt`, data: 'escaped' }], path.join(os.tmpdir(), `velumo-escape-${tag}.txt`)],
      ['nested parent', [installer, { name: `a/../../velumo-nested-${tag}.txt`, data: 'escaped' }], path.join(os.tmpdir(), `velumo-nested-${tag}.txt`)],
      ['absolute', [installer, { name: `${work}/velumo-absolute-${tag}.txt`, data: 'escaped' }], path.join(work, `velumo-absolute-${tag}.txt`)],
    ];
    await service.control({ packagesDir: packages });
    for (const [what, entries, outside] of cases) {
      const file = `velumo-${VERSION}-${what.replace(/ /g, '-')}.zip`;
      makeZip(path.join(packages, file), entries);
      await service.control({ release: { version: VERSION, file } });
      const before = updaterFolders();
      const info = await invokeIn(page, 'checkForUpdate', {});
      assert.equal(info.ok, true, what);
      const r = await page.run((rid) => {
        const channel = new window.__VELUMO__.Channel();
        return window.__VELUMO__.invoke('installUpdate', { rid, onEvent: channel }).then(() => 'installed', (e) => e);
      }, info.value.rid);
      assert.equal(r, 'invalid Zip archive: Invalid file path', what);
      assert.equal(fs.existsSync(outside), false, `${what}: ${outside}`);
      // The update's temporary folder is gone again after the refusal.
      const fresh = [...updaterFolders()].filter((n) => !before.has(n));
      assert.deepEqual(fresh, [], what);
    }
    assert.equal(fs.existsSync(RECORD), false, 'no installer was started');
    await service.control({ release: null });
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' });
  });

  test('a certificate from an unknown authority is refused by the page and by the updater', async () => {
    const untrusted = {
      certificate: path.join(CERTS, 'untrusted-localhost.crt'),
      key: path.join(CERTS, 'untrusted-localhost.key'),
    };
    const config = JSON.parse(fs.readFileSync(path.join(ROOT, 'devservice/config.json'), 'utf8'));
    const packages = path.join(work, 'trusted-packages');
    execFileSync('bash', [path.join(ROOT, 'devservice/make-packages.sh'), packages, CERTS, VERSION], { stdio: 'ignore' });
    const setup = `velumo-${VERSION}-setup.exe`;

    // The service itself presents the unknown authority's certificate.
    service.stop();
    service = null;
    const impostor = await startServiceWithCertificate({
      port: 8443, ...untrusted, config: { ...config, packagesDir: packages, release: { version: VERSION, file: setup } },
    });
    try {
      await page.run(() => {
        document.getElementById('login-username').value = 'demo';
        document.getElementById('login-password').value = 'velumo-demo';
      });
      await page.click('#login-btn');
      const error = await page.waitFor(() => document.getElementById('login-error').textContent, { what: 'sign-in error' });
      assert.equal(error, 'Load failed');
      assert.equal(await page.run(shown('login-screen')), true);
      const check = await invokeIn(page, 'checkForUpdate', {});
      assert.equal(check.ok, false);
      assert.match(check.error, /certificate/i);
    } finally {
      impostor.stop();
    }

    // A trusted manifest that points the download at a server with the unknown certificate.
    const port = await freePort();
    const downloads = await startServiceWithCertificate({ port, ...untrusted, config: { ...config, packagesDir: packages } });
    try {
      service = await startService();
      const signature = fs.readFileSync(path.join(packages, `${setup}.minisig`)).toString('base64');
      await service.control({ release: { manifest: { version: VERSION, url: `https://localhost:${port}/packages/${setup}`, signature } } });
      const info = await invokeIn(page, 'checkForUpdate', {});
      assert.equal(info.ok, true, JSON.stringify(info));
      const r = await page.run((rid) => window.__VELUMO__.invoke('installUpdate', { rid, onEvent: new window.__VELUMO__.Channel() })
        .then(() => 'installed', (e) => e), info.value.rid);
      assert.match(r, new RegExp(`^error sending request for url \\(https://localhost:${port}/packages/${setup}\\): .*certificate`, 'i'));
      assert.equal(fs.existsSync(RECORD), false, 'no installer was started');
      await service.control({ release: null });
    } finally {
      downloads.stop();
    }
    // With the trusted service back, the page signs in as usual.
    await signIn(page, { remember: false });
    assert.equal(await page.run(textOf('user-badge')), 'demo');
  });
});
