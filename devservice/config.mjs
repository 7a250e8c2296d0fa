// Reading and checking the devservice config file and run-time changes to it.
import fs from 'node:fs';
import path from 'node:path';

export class ConfigError extends Error {}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

function check(condition, message) {
  if (!condition) throw new ConfigError(message);
}

export function checkLatency(v) {
  check(Number.isFinite(v) && v >= 0 && v <= 600000, '"latencyMs" must be a number of milliseconds from 0 to 600000');
  return v;
}

export function checkTokenLifetime(v) {
  check(Number.isFinite(v) && v > 0, '"tokenLifetimeSeconds" must be a positive number');
  return v;
}

const PLATFORM_KEY = /^[a-z0-9_]+-[a-z0-9_]+(-[a-z]+)?$/;

/**
 * Checks an offered release: null (no update, answered by 204), or
 * {version, notes?, pub_date?, file, form?, platforms?} served as a manifest
 * whose url points at /packages/<file> and whose signature is the base64 of
 * <file>.minisig: in the dynamic form (default) as top-level "url" and
 * "signature", in the static form (form: "static") as one entry per key of
 * `platforms` (default ["windows-x86_64"]); or {manifest: {...}} served
 * verbatim (for testing odd manifests).
 */
export function checkRelease(v) {
  if (v === null || v === undefined) return null;
  check(isObject(v), '"release" must be null or an object');
  if ('manifest' in v) {
    check(isObject(v.manifest), '"release.manifest" must be an object');
    return { manifest: v.manifest };
  }
  check(typeof v.version === 'string' && v.version !== '', '"release.version" must be a non-empty text');
  check(typeof v.file === 'string' && FILE_NAME.test(v.file), '"release.file" must be a plain file name');
  for (const key of ['notes', 'pub_date']) {
    check(v[key] === undefined || typeof v[key] === 'string', `"release.${key}" must be a text`);
  }
  const form = v.form ?? 'dynamic';
  check(form === 'dynamic' || form === 'static', '"release.form" must be "dynamic" or "static"');
  const out = { version: v.version, notes: v.notes, pub_date: v.pub_date, file: v.file, form };
  if (form === 'static') {
    const keys = v.platforms ?? ['windows-x86_64'];
    check(Array.isArray(keys) && keys.length > 0 && keys.every((k) => typeof k === 'string' && PLATFORM_KEY.test(k)),
      '"release.platforms" must be a non-empty list of platform keys such as "windows-x86_64"');
    out.platforms = [...keys];
  } else {
    check(v.platforms === undefined, '"release.platforms" needs "form": "static"');
  }
  return out;
}

function checkUser(u, i) {
  const where = `"users[${i}]"`;
  check(isObject(u), `${where} must be an object`);
  check(typeof u.username === 'string' && u.username !== '', `${where}.username must be a non-empty text`);
  for (const key of ['salt', 'hash']) {
    check(typeof u[key] === 'string' && Buffer.from(u[key], 'base64').length >= 16, `${where}.${key} must be base64 of at least 16 bytes`);
  }
  if (u.scrypt !== undefined) {
    check(isObject(u.scrypt) && ['N', 'r', 'p'].every((k) => Number.isInteger(u.scrypt[k]) && u.scrypt[k] > 0),
      `${where}.scrypt must hold positive integers N, r and p`);
  }
  return u;
}

/** Reads the config file; relative folders are taken from the file's own folder. */
export function loadConfig(file) {
  let raw;
  try {
    raw = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    throw new ConfigError(`cannot read ${file}: ${err.message}`);
  }
  return parseConfig(raw, path.dirname(path.resolve(file)));
}

/** Checks a packages folder given at run time: an absolute path, or null for none. */
export function checkPackagesDir(v) {
  check(v === null || (typeof v === 'string' && path.isAbsolute(v)), '"packagesDir" must be an absolute folder path or null');
  return v;
}

export function parseConfig(raw, baseDir) {
  check(isObject(raw), 'the config must be a JSON object');
  const known = ['model', 'tokenLifetimeSeconds', 'latencyMs', 'allowedOrigins', 'users', 'release', 'packagesDir'];
  const unknown = Object.keys(raw).filter((k) => !known.includes(k) && !k.startsWith('//'));
  check(unknown.length === 0, `unknown config keys: ${unknown.join(', ')}`);
  check(typeof raw.model === 'string' && raw.model !== '', '"model" must be a non-empty text');
  check(Array.isArray(raw.allowedOrigins) && raw.allowedOrigins.every((o) => typeof o === 'string' && o !== ''),
    '"allowedOrigins" must be a list of origin texts');
  check(Array.isArray(raw.users), '"users" must be a list');
  const users = new Map();
  raw.users.forEach((u, i) => {
    checkUser(u, i);
    check(!users.has(u.username), `user "${u.username}" is listed twice`);
    users.set(u.username, u);
  });
  check(raw.packagesDir === undefined || raw.packagesDir === null || typeof raw.packagesDir === 'string',
    '"packagesDir" must be a folder path or null');
  return {
    model: raw.model,
    tokenLifetimeSeconds: checkTokenLifetime(raw.tokenLifetimeSeconds),
    latencyMs: checkLatency(raw.latencyMs ?? 0),
    allowedOrigins: [...raw.allowedOrigins],
    users,
    release: checkRelease(raw.release),
    packagesDir: raw.packagesDir ? path.resolve(baseDir, raw.packagesDir) : null,
  };
}
