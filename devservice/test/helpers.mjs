// Shared test fixtures: certificates, a devservice child process, an HTTPS
// client that trusts exactly one CA, and an independent PNG reader.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

export const DEVSERVICE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

let certs;
/** Folder with the output of setup.sh; checked once per process, reused between runs. */
export function certsDir() {
  if (!certs) {
    const dir = process.env.DEVSERVICE_CERTS || path.join(os.tmpdir(), 'velumo-devservice-test-certs');
    execFileSync('bash', [path.join(DEVSERVICE_DIR, 'setup.sh'), dir], { stdio: ['ignore', 'ignore', 'inherit'] });
    certs = dir;
  }
  return certs;
}

export const tmpDir = () => fs.mkdtempSync(path.join(os.tmpdir(), 'devservice-test-'));

/**
 * Starts server.mjs on a free port with the checked-in config plus `overrides`.
 * Options: control (default true), certs (folder with localhost.crt/.key).
 */
export async function startServer(overrides = {}, { control = true, certs = certsDir() } = {}) {
  const dir = tmpDir();
  const packagesDir = path.join(dir, 'packages');
  fs.mkdirSync(packagesDir);
  const base = JSON.parse(fs.readFileSync(path.join(DEVSERVICE_DIR, 'config.json'), 'utf8'));
  const configFile = path.join(dir, 'config.json');
  fs.writeFileSync(configFile, JSON.stringify({ ...base, packagesDir: 'packages', ...overrides }));
  const args = [path.join(DEVSERVICE_DIR, 'server.mjs'), '--config', configFile, '--certs', certs, '--port', '0', '--quiet'];
  if (control) args.push('--control');
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^devservice listening on https:\/\/localhost:(\d+)\n/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`devservice exited with ${code}: ${stderr}`)));
  });
  const ca = fs.readFileSync(path.join(certsDir(), 'ca.crt'));
  const server = {
    port,
    dir,
    packagesDir,
    ca,
    request: (opts) => request({ port, ca, ...opts }),
    json: async (opts) => {
      const res = await request({ port, ca, ...opts });
      return { ...res, json: res.body.length ? JSON.parse(res.body) : undefined };
    },
    control: async (body, p = '/__control') => {
      const res = await request({ port, ca, method: 'POST', path: p, body });
      if (res.status !== 200) throw new Error(`control ${p} answered ${res.status}: ${res.body}`);
      return JSON.parse(res.body);
    },
    login: async (username = 'demo', password = 'velumo-demo') => {
      const res = await server.json({ method: 'POST', path: '/auth/login', body: { username, password } });
      if (res.status !== 200) throw new Error(`login answered ${res.status}`);
      return res.json.access_token;
    },
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill('SIGTERM');
    }),
  };
  return server;
}

/**
 * One HTTPS request without connection reuse. `body` objects are sent as JSON.
 * Resolves {status, headers, body: Buffer}; rejects on TLS and socket errors.
 */
export function request({ port, ca, host = 'localhost', method = 'GET', path: p = '/', headers = {}, body, timeoutMs }) {
  return new Promise((resolve, reject) => {
    let data = body;
    const h = { ...headers };
    if (data !== undefined && typeof data !== 'string' && !Buffer.isBuffer(data)) {
      data = JSON.stringify(data);
      h['Content-Type'] ??= 'application/json';
    }
    const req = https.request({ host, port, method, path: p, headers: h, ca, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    req.on('error', reject);
    if (timeoutMs) {
      req.setTimeout(timeoutMs, () => req.destroy(Object.assign(new Error('client time-out'), { code: 'CLIENT_TIMEOUT' })));
    }
    req.end(data);
  });
}

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/**
 * Reads an 8-bit RGB, non-interlaced PNG: checks the signature, chunk CRCs and
 * chunk order, undoes the scanline filters, and returns {width, height, pixels}.
 */
export function readPng(buf) {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (!buf.subarray(0, 8).equals(signature)) throw new Error('no PNG signature');
  const chunks = [];
  for (let o = 8; o < buf.length;) {
    const len = buf.readUInt32BE(o);
    const type = buf.toString('latin1', o + 4, o + 8);
    const data = buf.subarray(o + 8, o + 8 + len);
    if (crc32(buf.subarray(o + 4, o + 8 + len)) !== buf.readUInt32BE(o + 8 + len)) throw new Error(`bad CRC in ${type}`);
    chunks.push({ type, data });
    o += 12 + len;
  }
  if (chunks[0].type !== 'IHDR' || chunks.at(-1).type !== 'IEND') throw new Error('bad chunk order');
  const ihdr = chunks[0].data;
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  if (ihdr[8] !== 8 || ihdr[9] !== 2 || ihdr[12] !== 0) throw new Error('not 8-bit RGB without interlace');
  const raw = inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const stride = width * 3;
  if (raw.length !== (stride + 1) * height) throw new Error(`image data has ${raw.length} bytes`);
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= 3 ? pixels[y * stride + i - 3] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? pixels[(y - 1) * stride + i - 3] : 0;
      let pred;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`bad filter ${filter}`);
      }
      pixels[y * stride + i] = (x + pred) & 0xff;
    }
  }
  return { width, height, pixels };
}
