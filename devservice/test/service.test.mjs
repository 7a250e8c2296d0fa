import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { DEVSERVICE_DIR, readPng, startServer, certsDir } from './helpers.mjs';

const ORIGIN = 'velumo://localhost';

describe('devservice over HTTPS', () => {
  let srv;
  before(async () => {
    srv = await startServer();
  });
  after(() => srv.stop());

  const generate = (token, body = { prompt: 'A quiet lake', aspect_ratio: '16:9' }, headers = {}) =>
    srv.json({ method: 'POST', path: '/generate-image', body, headers: { Authorization: `Bearer ${token}`, ...headers } });

  describe('sign-in', () => {
    it('gives each good sign-in its own bearer token', async () => {
      const tokens = [];
      for (const [username, password] of [['demo', 'velumo-demo'], ['alice', 'alice-pass'], ['demo', 'velumo-demo']]) {
        const res = await srv.json({ method: 'POST', path: '/auth/login', body: { username, password } });
        assert.equal(res.status, 200);
        assert.equal(res.json.token_type, 'bearer');
        assert.match(res.json.access_token, /^[A-Za-z0-9_-]{43}$/); // 32 bytes, base64url
        tokens.push(res.json.access_token);
      }
      assert.equal(new Set(tokens).size, tokens.length);
    });

    it('refuses wrong credentials with one Czech detail', async () => {
      for (const body of [
        { username: 'demo', password: 'wrong' },
        { username: 'demo', password: 'velumo-demo ' },
        { username: 'Demo', password: 'velumo-demo' },
        { username: 'nobody', password: 'velumo-demo' },
        { username: 'alice', password: 'velumo-demo' },
        { username: '', password: '' },
      ]) {
        const res = await srv.json({ method: 'POST', path: '/auth/login', body });
        assert.equal(res.status, 401, JSON.stringify(body));
        assert.deepEqual(res.json, { detail: 'Neplatné přihlašovací údaje.' });
      }
    });

    it('answers malformed bodies with 400 and a detail', async () => {
      for (const body of ['', 'not json', '[1,2]', 'null', '{"username":"demo"}', '{"username":"demo","password":5}']) {
        const res = await srv.json({ method: 'POST', path: '/auth/login', body, headers: { 'Content-Type': 'application/json' } });
        assert.equal(res.status, 400, body);
        assert.match(res.json.detail, /^Neplatný požadavek/);
      }
    });

    it('refuses an oversized body with 413', async () => {
      const res = await srv.json({ method: 'POST', path: '/auth/login', body: { username: 'x'.repeat(100000), password: 'p' } });
      assert.equal(res.status, 413);
      assert.ok(res.json.detail);
    });
  });

  describe('generation', () => {
    let token;
    before(async () => {
      token = await srv.login();
    });

    it('answers a valid 16:9 PNG with model and duration', async () => {
      const res = await generate(token);
      assert.equal(res.status, 200);
      assert.equal(res.json.mime_type, 'image/png');
      assert.equal(res.json.model, 'velumo-landscape-1');
      assert.ok(Number.isInteger(res.json.response_ms) && res.json.response_ms > 0);
      assert.match(res.json.base64, /^[A-Za-z0-9+/]+={0,2}$/);
      const png = readPng(Buffer.from(res.json.base64, 'base64'));
      assert.ok(png.width >= 1024 && png.height >= 576);
      assert.equal(png.width * 9, png.height * 16);
    });

    it('pads pictures to pictureBytes with a chunk decoders skip; the pixels stay the same', async () => {
      const plain = Buffer.from((await generate(token)).json.base64, 'base64');
      await srv.control({ pictureBytes: 1_200_000 });
      try {
        const padded = Buffer.from((await generate(token)).json.base64, 'base64');
        assert.equal(padded.length, 1_200_000);
        assert.ok(readPng(padded).pixels.equals(readPng(plain).pixels));
        await srv.control({ pictureBytes: 10 });
        assert.ok(Buffer.from((await generate(token)).json.base64, 'base64').equals(plain), 'smaller than the picture: unchanged');
      } finally {
        await srv.control({ pictureBytes: 0 });
      }
    });

    it('draws the same picture for the same prompt and a visibly different one for another', async () => {
      const picture = async (prompt) => Buffer.from((await generate(token, { prompt, aspect_ratio: '16:9' })).json.base64, 'base64');
      const a1 = await picture('A majestic eagle soaring over snowy mountains, photorealistic');
      const a2 = await picture('A majestic eagle soaring over snowy mountains, photorealistic');
      const b = await picture('A majestic eagle soaring over snowy mountains, photorealistic.');
      assert.ok(a1.equals(a2));
      assert.ok(!a1.equals(b));
      const pa = readPng(a1).pixels;
      const pb = readPng(b).pixels;
      let differing = 0;
      for (let i = 0; i < pa.length; i += 3) {
        if (Math.abs(pa[i] - pb[i]) + Math.abs(pa[i + 1] - pb[i + 1]) + Math.abs(pa[i + 2] - pb[i + 2]) > 30) differing++;
      }
      assert.ok(differing > pa.length / 3 / 4, `only ${differing} pixels differ clearly`);
    });

    it('answers 401 with a detail for a missing, malformed or unknown token', async () => {
      for (const authorization of [undefined, '', `Basic ${token}`, 'Bearer', `Bearer ${token}x`, token]) {
        const headers = authorization === undefined ? {} : { Authorization: authorization };
        const res = await srv.json({ method: 'POST', path: '/generate-image', body: { prompt: 'x', aspect_ratio: '16:9' }, headers });
        assert.equal(res.status, 401, String(authorization));
        assert.ok(res.json.detail);
        assert.equal(res.headers['www-authenticate'], 'Bearer');
      }
    });

    it('refuses unusable generation requests with a Czech detail', async () => {
      for (const [body, status] of [
        [{ prompt: '', aspect_ratio: '16:9' }, 422],
        [{ prompt: '   ', aspect_ratio: '16:9' }, 422],
        [{ prompt: 42, aspect_ratio: '16:9' }, 422],
        [{ prompt: 'x', aspect_ratio: '4:3' }, 422],
        [{ prompt: 'x'.repeat(5000), aspect_ratio: '16:9' }, 422],
        ['{"prompt":', 400],
      ]) {
        const res = await generate(token, body, { 'Content-Type': 'application/json' });
        assert.equal(res.status, status, JSON.stringify(body).slice(0, 60));
        assert.ok(res.json.detail);
      }
    });

    it('ends tokens after their lifetime and on expire-tokens', async () => {
      const t1 = await srv.login();
      assert.equal((await generate(t1)).status, 200);
      await srv.control({ tokenLifetimeSeconds: 0.3 });
      try {
        await new Promise((r) => setTimeout(r, 350));
        assert.equal((await generate(t1)).status, 401);
        const t2 = await srv.login();
        assert.equal((await generate(t2)).status, 200);
      } finally {
        await srv.control({ tokenLifetimeSeconds: 3600 });
      }
      const t3 = await srv.login('alice', 'alice-pass');
      await srv.control({}, '/__control/expire-tokens');
      assert.equal((await generate(t3)).status, 401);
      token = await srv.login();
    });
  });

  describe('cross-origin answers', () => {
    it('allows the app origin in preflights, methods and headers', async () => {
      for (const p of ['/auth/login', '/generate-image', '/version/windows/x86_64/1.0.1']) {
        const res = await srv.request({
          method: 'OPTIONS', path: p,
          headers: { Origin: ORIGIN, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type,authorization' },
        });
        assert.ok(res.status >= 200 && res.status < 300, p);
        assert.equal(res.headers['access-control-allow-origin'], ORIGIN);
        const methods = res.headers['access-control-allow-methods'].split(/,\s*/);
        for (const m of ['POST', 'GET', 'OPTIONS']) assert.ok(methods.includes(m));
        const allowed = res.headers['access-control-allow-headers'].toLowerCase().split(/,\s*/);
        for (const h of ['content-type', 'authorization']) assert.ok(allowed.includes(h));
        assert.equal(res.headers['access-control-allow-credentials'], undefined);
      }
    });

    it('puts the allow header on success and error answers for the app origin only', async () => {
      const token = await srv.login();
      const cases = [
        { method: 'POST', path: '/auth/login', body: { username: 'demo', password: 'velumo-demo' }, status: 200 },
        { method: 'POST', path: '/auth/login', body: { username: 'demo', password: 'bad' }, status: 401 },
        { method: 'POST', path: '/generate-image', body: { prompt: 'p', aspect_ratio: '16:9' }, status: 200, auth: true },
        { method: 'POST', path: '/generate-image', body: { prompt: 'p', aspect_ratio: '16:9' }, status: 401 },
        { method: 'GET', path: '/version/windows/x86_64/1.0.1', status: 204 },
      ];
      for (const c of cases) {
        for (const origin of [ORIGIN, 'https://evil.example', 'null', 'velumo://localhost.evil', undefined]) {
          const headers = {};
          if (origin) headers.Origin = origin;
          if (c.auth) headers.Authorization = `Bearer ${token}`;
          const res = await srv.request({ method: c.method, path: c.path, body: c.body, headers });
          assert.equal(res.status, c.status, `${c.path} ${origin}`);
          assert.equal(res.headers['access-control-allow-origin'], origin === ORIGIN ? ORIGIN : undefined, `${c.path} ${origin}`);
          assert.equal(res.headers['set-cookie'], undefined);
        }
      }
    });

    it('refuses preflights from other origins', async () => {
      for (const origin of ['https://evil.example', 'null', 'http://localhost', undefined]) {
        const headers = { 'Access-Control-Request-Method': 'POST' };
        if (origin) headers.Origin = origin;
        const res = await srv.request({ method: 'OPTIONS', path: '/auth/login', headers });
        assert.equal(res.headers['access-control-allow-origin'], undefined, String(origin));
        assert.equal(res.headers['access-control-allow-methods'], undefined);
      }
    });
  });

  describe('update endpoint and packages', () => {
    after(() => srv.control({ release: null }));

    it('answers 204 while no release is offered, 404 for other paths', async () => {
      assert.equal((await srv.request({ path: '/version/windows/x86_64/1.0.1' })).status, 204);
      for (const p of ['/version/windows/x86_64', '/version/windows/x86_64/1.0.1/x', '/packages/', '/packages/..%2Fconfig.json', '/packages/.hidden', '/nothing']) {
        assert.equal((await srv.request({ path: p })).status, 404, p);
      }
      assert.equal((await srv.request({ method: 'GET', path: '/auth/login' })).status, 405);
    });

    it('serves a signed release whose package verifies with the update key', async () => {
      const certs = certsDir();
      const pkg = path.join(srv.packagesDir, 'velumo-1.2.0-setup.exe');
      fs.writeFileSync(pkg, Buffer.from('installer bytes '.repeat(5000)));
      execFileSync('minisign', ['-S', '-s', path.join(certs, 'update.key'), '-m', pkg, '-t', 'velumo 1.2.0'], { stdio: 'ignore' });
      await srv.control({ release: { version: '1.2.0', notes: 'Novinky', pub_date: '2026-01-02T03:04:05Z', file: 'velumo-1.2.0-setup.exe' } });

      const res = await srv.json({ path: '/version/windows/x86_64/1.0.1', headers: { Origin: ORIGIN } });
      assert.equal(res.status, 200);
      assert.equal(res.headers['access-control-allow-origin'], ORIGIN);
      assert.deepEqual(Object.keys(res.json), ['version', 'notes', 'pub_date', 'url', 'signature']);
      assert.equal(res.json.url, `https://localhost:${srv.port}/packages/velumo-1.2.0-setup.exe`);
      const minisig = Buffer.from(res.json.signature, 'base64');
      assert.ok(minisig.equals(fs.readFileSync(`${pkg}.minisig`)));

      const download = await srv.request({ path: new URL(res.json.url).pathname });
      assert.equal(download.status, 200);
      assert.equal(Number(download.headers['content-length']), download.body.length);
      assert.ok(download.body.equals(fs.readFileSync(pkg)));
      const dir = fs.mkdtempSync(path.join(srv.dir, 'verify-'));
      fs.writeFileSync(path.join(dir, 'pkg'), download.body);
      fs.writeFileSync(path.join(dir, 'pkg.minisig'), minisig);
      execFileSync('minisign', ['-V', '-q', '-p', path.join(certs, 'update.pub'), '-m', path.join(dir, 'pkg')]);
    });

    it('serves a verbatim manifest and reports a missing signature file', async () => {
      const manifest = { version: 'v2.0.0', platforms: { 'windows-x86_64': { url: 'https://x/y', signature: 'c2ln' } } };
      await srv.control({ release: { manifest } });
      assert.deepEqual((await srv.json({ path: '/version/windows/x86_64/1.0.1' })).json, manifest);
      await srv.control({ release: { version: '3.0.0', file: 'missing.exe' } });
      const res = await srv.json({ path: '/version/windows/x86_64/1.0.1' });
      assert.equal(res.status, 500);
      assert.ok(res.json.detail);
    });
    it('serves the static form and a packages folder chosen at run time', async () => {
      const certs = certsDir();
      const dir = fs.mkdtempSync(path.join(srv.dir, 'release-'));
      execFileSync('bash', [path.join(DEVSERVICE_DIR, 'make-packages.sh'), dir, certs, '1.2.0'], { stdio: 'ignore' });
      const file = 'velumo-1.2.0-setup.exe';
      try {
        await srv.control({ packagesDir: dir, release: { version: '1.2.0', file, form: 'static', platforms: ['windows-x86_64', 'windows-x86_64-nsis'] } });
        const res = await srv.json({ path: '/version/windows/x86_64/1.0.1' });
        assert.equal(res.status, 200);
        assert.deepEqual(Object.keys(res.json), ['version', 'platforms']);
        const entry = { url: `https://localhost:${srv.port}/packages/${file}`, signature: fs.readFileSync(path.join(dir, `${file}.minisig`)).toString('base64') };
        assert.deepEqual(res.json.platforms, { 'windows-x86_64': entry, 'windows-x86_64-nsis': entry });
        const download = await srv.request({ path: `/packages/${file}` });
        assert.ok(download.body.equals(fs.readFileSync(path.join(dir, file))));
        assert.equal(download.body.subarray(0, 2).toString(), 'MZ');
        assert.equal((await srv.request({ path: '/packages/velumo-1.2.0-missing-setup.exe' })).status, 404);
        for (const bad of [{ packagesDir: 'relative/dir' }, { release: { version: '1', file, platforms: ['windows-x86_64'] } },
          { release: { version: '1', file, form: 'static', platforms: [] } }, { release: { version: '1', file, form: 'odd' } }]) {
          assert.equal((await srv.request({ method: 'POST', path: '/__control', body: bad })).status, 400, JSON.stringify(bad));
        }
      } finally {
        await srv.control({ packagesDir: srv.packagesDir });
      }
    });

    it('make-packages.sh signs what minisign accepts and spoils exactly the packages meant to fail', () => {
      const certs = certsDir();
      const dir = fs.mkdtempSync(path.join(srv.dir, 'packages-'));
      execFileSync('bash', [path.join(DEVSERVICE_DIR, 'make-packages.sh'), dir, certs], { stdio: 'ignore' });
      const verify = (name) => spawnSync('minisign', ['-V', '-q', '-p', path.join(certs, 'update.pub'), '-m', path.join(dir, name)]).status === 0;
      const cases = [
        ['velumo-1.0.2-setup.exe', true, 'ED'],
        ['velumo-1.0.2-legacy-setup.exe', true, 'Ed'],
        ['velumo-1.0.2.zip', true, 'ED'],
        ['velumo-1.0.2-script.sh', true, 'ED'],
        ['velumo-1.0.2-tampered-setup.exe', false, 'ED'],
        ['velumo-1.0.2-otherkey-setup.exe', false, 'ED'],
        ['velumo-1.0.2.deb', true, 'ED'],
        ['velumo-1.0.2-legacy.deb', true, 'Ed'],
        ['velumo-1.0.2-deb.zip', true, 'ED'],
        ['velumo-1.0.2-tampered.deb', false, 'ED'],
        ['velumo-1.0.2-otherkey.deb', false, 'ED'],
      ];
      for (const [name, ok, algorithm] of cases) {
        assert.equal(verify(name), ok, name);
        const sigLine = fs.readFileSync(path.join(dir, `${name}.minisig`), 'utf8').split('\n')[1];
        assert.equal(Buffer.from(sigLine, 'base64').subarray(0, 2).toString(), algorithm, name);
      }
      assert.equal(fs.readFileSync(path.join(dir, 'velumo-1.0.2-setup.exe')).subarray(0, 2).toString(), 'MZ');
      assert.equal(fs.readFileSync(path.join(dir, 'velumo-1.0.2.zip')).subarray(0, 4).toString('hex'), '504b0304');
      assert.ok(!fs.existsSync(path.join(dir, 'velumo-1.0.2-missing-setup.exe')));
      assert.ok(fs.existsSync(path.join(dir, 'velumo-1.0.2-missing-setup.exe.minisig')));

      // Real Debian packages, as dpkg reads them; the zip holds one at its top level.
      const field = (file, name) => execFileSync('dpkg-deb', ['-f', file, name], { encoding: 'utf8' }).trim();
      assert.equal(field(path.join(dir, 'velumo-1.0.2.deb'), 'Version'), '1.0.2');
      assert.equal(field(path.join(dir, 'velumo-1.0.2-legacy.deb'), 'Package'), 'velumo-update-demo');
      assert.match(execFileSync('unzip', ['-Z1', path.join(dir, 'velumo-1.0.2-deb.zip')], { encoding: 'utf8' }), /^velumo_1\.0\.2_all\.deb$/m);
      assert.ok(!fs.existsSync(path.join(dir, 'velumo-1.0.2-missing.deb')));
      assert.ok(fs.existsSync(path.join(dir, 'velumo-1.0.2-missing.deb.minisig')));
      // The static manifest offers the package under the Linux keys with its own signature.
      const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest-linux.json'), 'utf8'));
      const entry = { url: 'https://localhost:8443/packages/velumo-1.0.2.deb',
        signature: fs.readFileSync(path.join(dir, 'velumo-1.0.2.deb.minisig')).toString('base64') };
      assert.deepEqual(manifest, { version: '1.0.2', notes: 'Velumo 1.0.2', platforms: { 'linux-x86_64-deb': entry, 'linux-x86_64': entry } });
    });
  });

  describe('control API', () => {
    const loginBody = { username: 'demo', password: 'velumo-demo' };

    it('injects each fault kind for the given number of answers', async () => {
      const token = await srv.login();
      const gen = (opts = {}) => srv.request({
        method: 'POST', path: '/generate-image', body: { prompt: 'f', aspect_ratio: '16:9' },
        headers: { Authorization: `Bearer ${token}`, Origin: ORIGIN }, ...opts,
      });
      const cases = [
        { fault: { kind: '500' }, check: (r) => { assert.equal(r.status, 500); assert.equal(r.body.length, 0); } },
        { fault: { kind: '4xx' }, check: (r) => { assert.equal(r.status, 422); assert.deepEqual(JSON.parse(r.body), { detail: 'Nevhodný popis obrázku.' }); } },
        { fault: { kind: '4xx', status: 429, detail: 'Zkuste to později.' }, check: (r) => { assert.equal(r.status, 429); assert.equal(JSON.parse(r.body).detail, 'Zkuste to později.'); } },
        { fault: { kind: 'nonjson2xx' }, check: (r) => { assert.equal(r.status, 200); assert.throws(() => JSON.parse(r.body)); } },
        { fault: { kind: 'huge', bytes: 5 << 20 }, check: (r) => { assert.equal(r.status, 200); assert.equal(r.body.length, 5 << 20); JSON.parse(r.body); } },
        { fault: { kind: 'huge', bytes: 5 << 20, chunked: true }, check: (r) => { assert.equal(r.status, 200); assert.equal(r.headers['content-length'], undefined); assert.equal(r.body.length, 5 << 20); } },
      ];
      for (const { fault, check } of cases) {
        await srv.control({ faults: { '/generate-image': { ...fault, count: 2 } } });
        for (let i = 0; i < 2; i++) {
          const r = await gen();
          check(r);
          assert.equal(r.headers['access-control-allow-origin'], ORIGIN, fault.kind);
        }
        assert.equal((await gen()).status, 200, `${fault.kind} outlived its count`);
      }
    });

    it('drops the connection for "reset" and never answers for "hang"', async () => {
      await srv.control({ faults: { '/auth/login': { kind: 'reset' } } });
      await assert.rejects(srv.request({ method: 'POST', path: '/auth/login', body: loginBody }), (err) => err.code === 'ECONNRESET');
      await srv.control({ faults: { '/auth/login': { kind: 'hang' } } });
      await assert.rejects(srv.request({ method: 'POST', path: '/auth/login', body: loginBody, timeoutMs: 500 }), (err) => err.code === 'CLIENT_TIMEOUT');
      assert.equal((await srv.request({ method: 'POST', path: '/auth/login', body: loginBody })).status, 200);
    });

    it('leaves preflights and other routes alone while a fault waits', async () => {
      await srv.control({ faults: { '/generate-image': { kind: '500' } } });
      const pre = await srv.request({ method: 'OPTIONS', path: '/generate-image', headers: { Origin: ORIGIN, 'Access-Control-Request-Method': 'POST' } });
      assert.equal(pre.status, 204);
      assert.equal((await srv.request({ method: 'POST', path: '/auth/login', body: loginBody })).status, 200);
      const state = await srv.control({ faults: { '/generate-image': null } });
      assert.deepEqual(state.faults, {});
    });

    it('delays answers by latencyMs, counted in response_ms', async () => {
      const token = await srv.login();
      await srv.control({ latencyMs: 400 });
      try {
        const t0 = performance.now();
        const res = await generate(token);
        assert.ok(performance.now() - t0 >= 400);
        assert.ok(res.json.response_ms >= 400);
      } finally {
        await srv.control({ latencyMs: 0 });
      }
    });

    it('refuses bad control requests without changing anything', async () => {
      const before = await srv.json({ path: '/__control' });
      for (const body of [
        { latencyMs: -1 },
        { tokenLifetimeSeconds: 0 },
        { release: { version: '1.0.0', file: '../etc/passwd' } },
        { faults: { '/nowhere': { kind: '500' } } },
        { faults: { '/auth/login': { kind: 'explode' } } },
        { faults: { '/auth/login': { kind: '4xx', status: 500 } } },
        { latencyMs: 5, faults: { '/auth/login': { kind: '500', count: 0 } } },
        { pictureBytes: -1 },
        { pictureBytes: 64 * 1024 * 1024 + 1 },
        { pictureBytes: 1.5 },
        { unknownKey: 1 },
      ]) {
        const res = await srv.request({ method: 'POST', path: '/__control', body });
        assert.equal(res.status, 400, JSON.stringify(body));
      }
      assert.deepEqual((await srv.json({ path: '/__control' })).json, before.json);
    });

    it('counts requests per path, excluding its own', async () => {
      await srv.control({}, '/__control/reset-stats');
      await srv.request({ method: 'OPTIONS', path: '/auth/login', headers: { Origin: ORIGIN } });
      await srv.request({ method: 'POST', path: '/auth/login', body: loginBody });
      await srv.request({ path: '/version/windows/x86_64/1.0.1' });
      await srv.json({ path: '/__control' });
      const stats = (await srv.json({ path: '/__stats' })).json;
      assert.deepEqual(stats, {
        total: 3,
        paths: { '/auth/login': 2, '/version/windows/x86_64/1.0.1': 1 },
        methods: { 'OPTIONS /auth/login': 1, 'POST /auth/login': 1, 'GET /version/windows/x86_64/1.0.1': 1 },
      });
    });
  });
});

describe('devservice start-up', () => {
  it('keeps the control API off unless asked for', async () => {
    const srv = await startServer({}, { control: false });
    try {
      for (const [method, p] of [['GET', '/__stats'], ['GET', '/__control'], ['POST', '/__control'], ['POST', '/__control/expire-tokens']]) {
        assert.equal((await srv.request({ method, path: p, body: method === 'POST' ? {} : undefined })).status, 404, p);
      }
    } finally {
      await srv.stop();
    }
  });

  it('takes model, lifetime, latency and origins from the config file', async () => {
    // The lifetime leaves the generation request room on a busy machine; the late request
    // waits it out.
    const srv = await startServer({ model: 'test-model-9', tokenLifetimeSeconds: 1, latencyMs: 150, allowedOrigins: ['https://app.test'] });
    try {
      const token = await srv.login();
      const t0 = performance.now();
      const res = await srv.json({ method: 'POST', path: '/generate-image', body: { prompt: 'x', aspect_ratio: '16:9' }, headers: { Authorization: `Bearer ${token}`, Origin: 'https://app.test' } });
      assert.ok(performance.now() - t0 >= 150);
      assert.equal(res.json.model, 'test-model-9');
      assert.equal(res.headers['access-control-allow-origin'], 'https://app.test');
      await new Promise((r) => setTimeout(r, 1000));
      const late = await srv.json({ method: 'POST', path: '/generate-image', body: { prompt: 'x' }, headers: { Authorization: `Bearer ${token}`, Origin: ORIGIN } });
      assert.equal(late.status, 401);
      assert.equal(late.headers['access-control-allow-origin'], undefined);
    } finally {
      await srv.stop();
    }
  });

  it('refuses a broken config with a message and exit status 2', async () => {
    for (const overrides of [{ users: 'demo' }, { model: '' }, { tokenLifetimeSeconds: -5 }, { surprise: true }, { release: { version: '1' } }]) {
      await assert.rejects(startServer(overrides), /exited with 2: devservice: /, JSON.stringify(overrides));
    }
  });
});

describe('TLS trust', () => {
  it('is refused by a client that trusts only another CA, in both directions', async () => {
    const certs = certsDir();
    const read = (f) => fs.readFileSync(path.join(certs, f));
    // A server presenting the certificate of the unrelated CA.
    const untrustedDir = fs.mkdtempSync(path.join(path.dirname(certs), 'devservice-untrusted-'));
    fs.writeFileSync(path.join(untrustedDir, 'localhost.crt'), read('untrusted-localhost.crt'));
    fs.writeFileSync(path.join(untrustedDir, 'localhost.key'), read('untrusted-localhost.key'));
    const servers = { trusted: await startServer({}, { certs }), untrusted: await startServer({}, { certs: untrustedDir }) };
    try {
      for (const [server, ca, host, ok] of [
        ['trusted', 'ca.crt', 'localhost', true],
        ['trusted', 'ca.crt', '127.0.0.1', true],
        ['trusted', 'untrusted-ca.crt', 'localhost', false],
        ['untrusted', 'ca.crt', 'localhost', false],
        ['untrusted', 'untrusted-ca.crt', 'localhost', true],
      ]) {
        const attempt = servers[server].request({ path: '/version/windows/x86_64/1.0.1', ca: read(ca), host });
        if (ok) assert.equal((await attempt).status, 204);
        else await assert.rejects(attempt, (err) => err.code === 'UNABLE_TO_VERIFY_LEAF_SIGNATURE', `${server} ${ca}`);
      }
    } finally {
      await Promise.all(Object.values(servers).map((s) => s.stop()));
      fs.rmSync(untrustedDir, { recursive: true, force: true });
    }
  });
});
