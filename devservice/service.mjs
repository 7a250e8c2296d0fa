// Request handling of the devservice: sign-in, picture generation, the update
// endpoint, package downloads, cross-origin answers, and (only when enabled)
// the control API that tests use to inject latency and faults.
import fs from 'node:fs';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import { pipeline } from 'node:stream';
import { verifyPassword, DEFAULT_PARAMS } from './passwords.mjs';
import { renderLandscapePng } from './landscape.mjs';
import { padPng } from './png.mjs';
import { ConfigError, checkLatency, checkPackagesDir, checkRelease, checkTokenLifetime } from './config.mjs';

const MAX_BODY_BYTES = 64 * 1024;
const MAX_PROMPT_CHARS = 4000;
const MAX_PICTURE_BYTES = 64 * 1024 * 1024;
const FAULT_KINDS = ['500', '4xx', 'nonjson2xx', 'hang', 'reset', 'huge'];
const ROUTES = ['/auth/login', '/generate-image', '/version', '/packages'];
const VERSION_PATH = /^\/version\/([^/]+)\/([^/]+)\/([^/]+)$/;
const PACKAGE_PATH = /^\/packages\/([A-Za-z0-9][A-Za-z0-9._-]*)$/;

// A fixed entry that unknown user names are checked against, so that an
// unknown name costs as much time as a wrong password.
const DUMMY_USER = {
  salt: randomBytes(16).toString('base64'),
  hash: randomBytes(32).toString('base64'),
  scrypt: { N: DEFAULT_PARAMS.N, r: DEFAULT_PARAMS.r, p: DEFAULT_PARAMS.p },
};

class HttpError extends Error {
  constructor(status, detail, headers = {}) {
    super(detail);
    this.status = status;
    this.headers = headers;
  }
}

function routeOf(pathname) {
  if (pathname === '/auth/login' || pathname === '/generate-image') return pathname;
  if (pathname.startsWith('/version/')) return '/version';
  if (pathname.startsWith('/packages/')) return '/packages';
  return null;
}

async function readBody(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > MAX_BODY_BYTES) throw new HttpError(413, 'Požadavek je příliš velký.');
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString('utf8');
}

async function readJsonObject(req, detail) {
  let value;
  try {
    value = JSON.parse(await readBody(req));
  } catch (err) {
    if (err instanceof HttpError) throw err;
    throw new HttpError(400, detail);
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) throw new HttpError(400, detail);
  return value;
}

/**
 * Makes the request handler. `config` comes from loadConfig; `control` enables
 * the /__control and /__stats endpoints; `log` receives one line per request
 * (method, path, status, time; never headers or bodies).
 */
export function createService({ config, control = false, log = () => {} }) {
  const state = {
    latencyMs: config.latencyMs,
    tokenLifetimeSeconds: config.tokenLifetimeSeconds,
    release: config.release,
    packagesDir: config.packagesDir,
    pictureBytes: 0,
  };
  const tokens = new Map(); // token -> { username, issuedAt }
  const faults = new Map(); // route -> { kind, remaining, status, detail, bytes }
  let stats = { total: 0, paths: {}, methods: {} };
  let port = 0;

  function corsHeaders(req) {
    const origin = req.headers.origin;
    const headers = { Vary: 'Origin' };
    if (origin && config.allowedOrigins.includes(origin)) headers['Access-Control-Allow-Origin'] = origin;
    return headers;
  }

  function send(req, res, status, body, extra = {}) {
    if (res.headersSent || res.destroyed) return;
    const headers = { ...corsHeaders(req), 'Cache-Control': 'no-store', ...extra };
    if (body === undefined) {
      res.writeHead(status, headers);
      res.end();
      return;
    }
    const bytes = Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
    if (!headers['Content-Type']) headers['Content-Type'] = 'application/json; charset=utf-8';
    headers['Content-Length'] = bytes.length;
    res.writeHead(status, headers);
    res.end(bytes);
  }

  function tokenUser(req) {
    const m = /^Bearer\s+(\S+)\s*$/i.exec(req.headers.authorization || '');
    const entry = m && tokens.get(m[1]);
    if (!entry) return null;
    if (Date.now() - entry.issuedAt >= state.tokenLifetimeSeconds * 1000) {
      tokens.delete(m[1]);
      return null;
    }
    return entry.username;
  }

  async function login(req, res) {
    const body = await readJsonObject(req, 'Neplatný požadavek: očekávám JSON s poli username a password.');
    if (typeof body.username !== 'string' || typeof body.password !== 'string') {
      throw new HttpError(400, 'Neplatný požadavek: username i password musí být text.');
    }
    const user = config.users.get(body.username);
    const ok = await verifyPassword(user || DUMMY_USER, body.password);
    if (!user || !ok) throw new HttpError(401, 'Neplatné přihlašovací údaje.');
    const token = randomBytes(32).toString('base64url');
    tokens.set(token, { username: user.username, issuedAt: Date.now() });
    send(req, res, 200, { access_token: token, token_type: 'bearer' });
  }

  async function generate(req, res, started) {
    if (!tokenUser(req)) {
      throw new HttpError(401, 'Neplatný nebo prošlý přihlašovací token.', { 'WWW-Authenticate': 'Bearer' });
    }
    const body = await readJsonObject(req, 'Neplatný požadavek: očekávám JSON s poli prompt a aspect_ratio.');
    if (typeof body.prompt !== 'string' || body.prompt.trim() === '') {
      throw new HttpError(422, 'Chybí popis obrázku.');
    }
    if (body.prompt.length > MAX_PROMPT_CHARS) throw new HttpError(422, 'Popis obrázku je příliš dlouhý.');
    if (body.aspect_ratio !== undefined && body.aspect_ratio !== '16:9') {
      throw new HttpError(422, 'Podporovaný poměr stran je pouze 16:9.');
    }
    const png = padPng(renderLandscapePng(body.prompt), state.pictureBytes);
    send(req, res, 200, {
      mime_type: 'image/png',
      base64: png.toString('base64'),
      model: config.model,
      response_ms: Math.max(1, Math.round(performance.now() - started)),
    });
  }

  function version(req, res, pathname) {
    if (!VERSION_PATH.test(pathname)) throw new HttpError(404, 'Nenalezeno.');
    const release = state.release;
    if (!release) return send(req, res, 204);
    if (release.manifest) return send(req, res, 200, release.manifest);
    const sigFile = state.packagesDir && path.join(state.packagesDir, `${release.file}.minisig`);
    let signature;
    try {
      signature = fs.readFileSync(sigFile).toString('base64');
    } catch {
      throw new HttpError(500, `Chybí podpis balíčku ${release.file}.`);
    }
    const manifest = { version: release.version };
    if (release.notes !== undefined) manifest.notes = release.notes;
    if (release.pub_date !== undefined) manifest.pub_date = release.pub_date;
    const url = `https://localhost:${port}/packages/${release.file}`;
    if (release.form === 'static') {
      manifest.platforms = Object.fromEntries(release.platforms.map((key) => [key, { url, signature }]));
    } else {
      manifest.url = url;
      manifest.signature = signature;
    }
    send(req, res, 200, manifest);
  }

  async function packageFile(req, res, pathname) {
    const m = PACKAGE_PATH.exec(pathname);
    if (!m || !state.packagesDir) throw new HttpError(404, 'Nenalezeno.');
    const file = path.join(state.packagesDir, m[1]);
    let handle;
    try {
      handle = await fs.promises.open(file, 'r');
    } catch {
      throw new HttpError(404, 'Nenalezeno.');
    }
    const stat = await handle.stat();
    if (!stat.isFile()) {
      await handle.close();
      throw new HttpError(404, 'Nenalezeno.');
    }
    const { size } = stat;
    res.writeHead(200, {
      ...corsHeaders(req),
      'Content-Type': 'application/octet-stream',
      'Content-Length': size,
      'Cache-Control': 'no-store',
    });
    // pipeline closes the file when the client goes away mid-download.
    pipeline(handle.createReadStream(), res, () => {});
  }

  function preflight(req, res) {
    const origin = req.headers.origin;
    if (!origin || !config.allowedOrigins.includes(origin)) {
      return send(req, res, 403, { detail: 'Tento původ není povolen.' });
    }
    send(req, res, 204, undefined, {
      'Access-Control-Allow-Methods': 'POST, GET, OPTIONS',
      'Access-Control-Allow-Headers': 'Content-Type, Authorization',
      'Access-Control-Max-Age': '600',
    });
  }

  /** Answers with the injected fault; true when a fault was used up. */
  function applyFault(req, res, route) {
    const fault = faults.get(route);
    if (!fault) return false;
    if (--fault.remaining <= 0) faults.delete(route);
    switch (fault.kind) {
      case '500':
        send(req, res, 500, Buffer.alloc(0), { 'Content-Type': 'text/plain; charset=utf-8' });
        break;
      case '4xx':
        send(req, res, fault.status, { detail: fault.detail });
        break;
      case 'nonjson2xx':
        send(req, res, 200, Buffer.from('<html>toto není JSON</html>'), { 'Content-Type': 'text/html; charset=utf-8' });
        break;
      case 'hang':
        break; // the answer never comes; the socket closes when the client gives up
      case 'reset':
        req.socket.destroy();
        break;
      case 'huge': {
        const head = Buffer.from('{"padding":"');
        const tail = Buffer.from('"}');
        const fill = Math.max(0, fault.bytes - head.length - tail.length);
        // `chunked`: no Content-Length, so the client learns the size only by reading.
        res.writeHead(200, {
          ...corsHeaders(req),
          'Content-Type': 'application/json; charset=utf-8',
          ...(fault.chunked ? {} : { 'Content-Length': head.length + fill + tail.length }),
        });
        res.write(head);
        const block = Buffer.alloc(1 << 20, 'a');
        let left = fill;
        const pump = () => {
          while (left > 0) {
            const n = Math.min(left, block.length);
            left -= n;
            if (!res.write(n === block.length ? block : block.subarray(0, n))) return res.once('drain', pump);
          }
          res.end(tail);
        };
        pump();
        break;
      }
    }
    return true;
  }

  function setControl(body) {
    const known = ['latencyMs', 'tokenLifetimeSeconds', 'release', 'packagesDir', 'faults', 'pictureBytes'];
    const unknown = Object.keys(body).filter((k) => !known.includes(k));
    if (unknown.length) throw new ConfigError(`unknown control keys: ${unknown.join(', ')}`);
    // Check everything first so that a bad request changes nothing.
    const next = {};
    if ('latencyMs' in body) next.latencyMs = checkLatency(body.latencyMs);
    if ('tokenLifetimeSeconds' in body) next.tokenLifetimeSeconds = checkTokenLifetime(body.tokenLifetimeSeconds);
    if ('release' in body) next.release = checkRelease(body.release);
    if ('packagesDir' in body) next.packagesDir = checkPackagesDir(body.packagesDir);
    if ('pictureBytes' in body) {
      const bytes = body.pictureBytes;
      if (!Number.isInteger(bytes) || bytes < 0 || bytes > MAX_PICTURE_BYTES) {
        throw new ConfigError(`"pictureBytes" must be an integer from 0 to ${MAX_PICTURE_BYTES}`);
      }
      next.pictureBytes = bytes;
    }
    const newFaults = [];
    if ('faults' in body) {
      if (body.faults === null || typeof body.faults !== 'object' || Array.isArray(body.faults)) {
        throw new ConfigError('"faults" must be an object: route -> fault or null');
      }
      for (const [route, f] of Object.entries(body.faults)) {
        if (!ROUTES.includes(route)) throw new ConfigError(`unknown route "${route}"; routes: ${ROUTES.join(', ')}`);
        if (f === null) {
          newFaults.push([route, null]);
          continue;
        }
        if (!f || !FAULT_KINDS.includes(f.kind)) throw new ConfigError(`fault kind must be one of ${FAULT_KINDS.join(', ')}`);
        const count = f.count ?? 1;
        if (!Number.isInteger(count) || count < 1) throw new ConfigError('"count" must be a positive integer');
        const status = f.status ?? 422;
        if (f.kind === '4xx' && !(Number.isInteger(status) && status >= 400 && status <= 499)) {
          throw new ConfigError('"status" must be from 400 to 499');
        }
        const bytes = f.bytes ?? 16 * 1024 * 1024;
        if (!Number.isInteger(bytes) || bytes < 0) throw new ConfigError('"bytes" must be a non-negative integer');
        const detail = f.detail ?? 'Nevhodný popis obrázku.';
        const chunked = f.chunked ?? false;
        if (typeof chunked !== 'boolean') throw new ConfigError('"chunked" must be a boolean');
        newFaults.push([route, { kind: f.kind, remaining: count, status, detail, bytes, chunked }]);
      }
    }
    Object.assign(state, next);
    for (const [route, f] of newFaults) (f ? faults.set(route, f) : faults.delete(route));
  }

  function controlState() {
    return {
      latencyMs: state.latencyMs,
      tokenLifetimeSeconds: state.tokenLifetimeSeconds,
      release: state.release,
      packagesDir: state.packagesDir,
      pictureBytes: state.pictureBytes,
      faults: Object.fromEntries([...faults].map(([route, f]) => [route, { ...f }])),
      activeTokens: tokens.size,
    };
  }

  async function handleControl(req, res, pathname) {
    if (req.method === 'GET' && pathname === '/__stats') return send(req, res, 200, stats);
    if (req.method === 'GET' && pathname === '/__control') return send(req, res, 200, controlState());
    if (req.method !== 'POST') throw new HttpError(405, 'Metoda není povolena.');
    if (pathname === '/__control/expire-tokens') {
      tokens.clear();
      return send(req, res, 200, controlState());
    }
    if (pathname === '/__control/reset-stats') {
      stats = { total: 0, paths: {}, methods: {} };
      return send(req, res, 200, stats);
    }
    if (pathname === '/__control') {
      const body = await readJsonObject(req, 'control body must be a JSON object');
      try {
        setControl(body);
      } catch (err) {
        if (err instanceof ConfigError) throw new HttpError(400, err.message);
        throw err;
      }
      return send(req, res, 200, controlState());
    }
    throw new HttpError(404, 'Nenalezeno.');
  }

  async function dispatch(req, res, started) {
    const pathname = new URL(req.url, 'https://localhost').pathname;
    if (control && (pathname === '/__stats' || pathname === '/__control' || pathname.startsWith('/__control/'))) {
      return handleControl(req, res, pathname);
    }
    stats.total++;
    stats.paths[pathname] = (stats.paths[pathname] || 0) + 1;
    const key = `${req.method} ${pathname}`;
    stats.methods[key] = (stats.methods[key] || 0) + 1;

    const route = routeOf(pathname);
    if (!route) throw new HttpError(404, 'Nenalezeno.');
    if (req.method === 'OPTIONS') return preflight(req, res);
    const method = route === '/auth/login' || route === '/generate-image' ? 'POST' : 'GET';
    if (req.method !== method) throw new HttpError(405, 'Metoda není povolena.', { Allow: `${method}, OPTIONS` });

    if (state.latencyMs > 0) await sleep(state.latencyMs);
    if (applyFault(req, res, route)) return;
    switch (route) {
      case '/auth/login': return login(req, res);
      case '/generate-image': return generate(req, res, started);
      case '/version': return version(req, res, pathname);
      case '/packages': return packageFile(req, res, pathname);
    }
  }

  function handler(req, res) {
    const started = performance.now();
    res.on('finish', () => {
      log(`${req.method} ${req.url.split('?')[0]} ${res.statusCode} ${Math.round(performance.now() - started)}ms`);
    });
    dispatch(req, res, started).catch((err) => {
      if (err instanceof HttpError) return send(req, res, err.status, { detail: err.message }, err.headers);
      log(`internal error: ${err.stack || err}`);
      send(req, res, 500, { detail: 'Interní chyba služby.' });
    });
  }

  return {
    handler,
    setPort(p) {
      port = p;
    },
  };
}
