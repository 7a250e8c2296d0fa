// Salted scrypt password hashes as stored in the devservice config file.
import { scrypt, randomBytes, timingSafeEqual } from 'node:crypto';

export const DEFAULT_PARAMS = Object.freeze({ N: 16384, r: 8, p: 1, keyLength: 32 });

function scryptAsync(password, salt, params) {
  return new Promise((resolve, reject) => {
    scrypt(password, salt, params.keyLength,
      { N: params.N, r: params.r, p: params.p, maxmem: 128 * params.N * params.r * 2 },
      (err, key) => (err ? reject(err) : resolve(key)));
  });
}

/** Makes a config entry {username, salt, hash, scrypt} for a new password. */
export async function makeUserEntry(username, password, params = DEFAULT_PARAMS) {
  const salt = randomBytes(16);
  const hash = await scryptAsync(password, salt, params);
  return {
    username,
    salt: salt.toString('base64'),
    hash: hash.toString('base64'),
    scrypt: { N: params.N, r: params.r, p: params.p },
  };
}

/** True when the password matches the entry; compares in constant time. */
export async function verifyPassword(entry, password) {
  const params = { ...DEFAULT_PARAMS, ...(entry.scrypt || {}) };
  const expected = Buffer.from(entry.hash, 'base64');
  params.keyLength = expected.length;
  const actual = await scryptAsync(password, Buffer.from(entry.salt, 'base64'), params);
  return actual.length === expected.length && timingSafeEqual(actual, expected);
}
