// An update server that holds its answers or streams without end, in the real window:
// update checks that wait on it delay neither the token store (sign-in with «Zůstat
// přihlášen», the session restored after F5) nor saving; checks asked for while one waits
// join it; a huge manifest and a huge package leave the program's memory bounded.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import tls from 'node:tls';
import { after, before, describe, test } from 'node:test';

import { CERTS, ROOT, dialogs, environment, invokeIn, sleep, startService } from './harness.mjs';
import { generate, programPids, shown, signIn } from './hardening.mjs';

const VERSION = '1.0.2';
// Memory bounds are held by the ordinary build only (the sanitizer build's allocator keeps
// freed memory in quarantine).
const INSTRUMENTED = Boolean(process.env.ASAN_OPTIONS);

// Peak resident memory of the process (VmHWM), in MiB.
const peakMiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const downloadFolders = () => fs.readdirSync(os.tmpdir()).filter((n) => n.startsWith(`Velumo-${VERSION}-download-`));

// An HTTPS server (trusted localhost certificate) that answers every request with a
// 200 and `bytes` bytes of body, written as fast as the client reads.
async function endlessPackageServer(bytes) {
  const server = tls.createServer({
    key: fs.readFileSync(path.join(CERTS, 'localhost.key')), cert: fs.readFileSync(path.join(CERTS, 'localhost.crt')),
  }, (socket) => {
    let head = '';
    socket.on('error', () => {});
    socket.on('data', (d) => {
      if (head.includes('\r\n\r\n')) return;
      head += d;
      if (!head.includes('\r\n\r\n')) return;
      socket.write(`HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ${bytes}\r\nConnection: close\r\n\r\n`);
      const block = Buffer.alloc(1 << 20, 0x41);
      block.write('MZ');
      let left = bytes;
      const pump = () => {
        while (left > 0) {
          const n = Math.min(left, block.length);
          left -= n;
          if (!socket.write(n === block.length ? block : block.subarray(0, n))) return socket.once('drain', pump);
        }
        socket.end();
      };
      pump();
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { port: server.address().port, stop: () => server.close() };
}

describe('an update server that stalls or floods', () => {
  let env;
  let service;
  let page;
  let work;

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-update-server-'));
    service = await startService();
    env = await environment();
    page = await env.start();
  });
  after(async () => {
    await env?.stop();
    service?.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test('checks held by the server delay neither a remembered sign-in, nor the restore after F5, nor saving', async () => {
    await service.control({ faults: { '/version': { kind: 'hang', count: 100 } } });
    await service.control({}, '/reset-stats');
    const versionRequests = async () => Object.entries((await service.stats()).paths)
      .filter(([p]) => p.startsWith('/version/')).reduce((sum, [, n]) => sum + n, 0);
    try {
      // Each entry to the main screen asks for an update; the server holds every answer.
      let entries = 0;
      for (let i = 0; i < 4; i++) {
        await signIn(page, { remember: false });
        entries++;
        await page.click('#logout-btn');
      }
      // The token store answers: the ticked sign-in reaches the main screen.
      await signIn(page, { remember: true });
      entries++;
      assert.equal(await page.run(() => document.getElementById('login-btn').textContent), 'Přihlásit se');

      // F5: the stored session is restored without signing in.
      await page.cmd('POST', '/refresh', {});
      await page.waitFor(() => document.readyState === 'complete' && !!window.__VELUMO__, { what: 'page reload' });
      await page.waitFor(shown('main-screen'), { what: 'session restored after F5' });
      entries++;

      // Saving writes the picture.
      assert.match(await generate(page, 'za zaseknuté aktualizace'), /^Hotovo/);
      const target = path.join(work, 'obrazek.png');
      await page.click('#save-btn');
      await dialogs.enterName(env, 'Uložit jako', target);
      const status = await page.waitFor(() => {
        const s = document.getElementById('status').textContent;
        return s.startsWith('Uloženo do: ') ? s : false;
      }, { what: 'saved status' });
      assert.equal(status, `Uloženo do: ${target}`);
      assert.ok(fs.statSync(target).size > 100);

      // The held checks were joined, not repeated: fewer requests than entries (a check
      // ends by the stall limit, after which the next entry asks again).
      const requests = await versionRequests();
      console.log(`# ${entries} main-screen entries while the update server held its answers: ${requests} update requests`);
      assert.ok(requests >= 1 && requests < entries, `${requests} requests for ${entries} entries`);
    } finally {
      await service.control({ faults: { '/version': null } });
    }
  });

  test('a huge manifest, sized or not, and a huge package leave the memory bounded and nothing behind', async () => {
    const [pid] = programPids(env.home);
    assert.ok(pid, 'the running program');
    const foldersBefore = downloadFolders().length;
    const start = peakMiB(pid);

    // A 300 MiB manifest: refused by its announced length, or once 4 MiB were read. (Each
    // check has headers of its own: a check still held from the test before would be
    // joined otherwise.)
    const check = (name) => invokeIn(page, 'checkForUpdate', { headers: [['X-Velumo-Test', name]] });
    for (const chunked of [false, true]) {
      await service.control({ faults: { '/version': { kind: 'huge', bytes: 300 << 20, chunked } } });
      const r = await check(`manifest, chunked: ${chunked}`);
      assert.deepEqual(r, { ok: false, error: 'update manifest too large: more than 4194304 bytes' }, `chunked: ${chunked}`);
    }
    const afterManifest = peakMiB(pid);

    // A 1.5 GiB package behind a valid manifest: streamed to a file and hashed; its
    // signature (of another package) fails, and the file goes.
    const packages = path.join(work, 'packages');
    execFileSync('bash', [path.join(ROOT, 'devservice/make-packages.sh'), packages, CERTS, VERSION], { stdio: 'ignore' });
    const signature = fs.readFileSync(path.join(packages, `velumo-${VERSION}-setup.exe.minisig`)).toString('base64');
    const size = 1536 << 20;
    const server = await endlessPackageServer(size);
    try {
      await service.control({ release: { manifest: { version: VERSION, url: `https://localhost:${server.port}/setup.exe`, signature } } });
      const info = await check('package');
      assert.equal(info.ok, true, JSON.stringify(info));
      await page.run((rid) => {
        window.__received = 0;
        const channel = new window.__VELUMO__.Channel();
        channel.onmessage = (m) => { if (m.event === 'Progress') window.__received += m.data.chunkLength; };
        window.__VELUMO__.invoke('downloadUpdate', { rid, onEvent: channel })
          .then((v) => { window.__download = { ok: true, v }; }, (e) => { window.__download = { ok: false, e }; });
      }, info.value.rid);
      const outcome = await page.waitFor(() => window.__download, { what: 'the end of the download', timeoutMs: 600000 });
      assert.deepEqual(outcome, { ok: false, e: 'The signature verification failed' });
      await sleep(300);
      assert.equal(await page.run(() => window.__received), size);
    } finally {
      server.stop();
      await service.control({ release: null, faults: { '/version': null } });
    }
    const end = peakMiB(pid);
    console.log(`# host peak RSS: ${start.toFixed(0)} MiB at start, ${afterManifest.toFixed(0)} MiB after two 300 MiB manifests, ${end.toFixed(0)} MiB after a 1536 MiB package`);
    if (!INSTRUMENTED) {
      assert.ok(afterManifest - start < 64, `the manifests raised the peak by ${(afterManifest - start).toFixed(0)} MiB`);
      assert.ok(end - start < 128, `the package raised the peak by ${(end - start).toFixed(0)} MiB`);
    }
    assert.equal(downloadFolders().length, foldersBefore, 'no download folder left behind');
  });
});
