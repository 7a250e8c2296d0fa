import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DEVSERVICE_DIR, tmpDir } from './helpers.mjs';

const SETUP = path.join(DEVSERVICE_DIR, 'setup.sh');
const FILES = ['ca.crt', 'ca.key', 'localhost.crt', 'localhost.key', 'untrusted-ca.crt', 'untrusted-ca.key',
  'untrusted-localhost.crt', 'untrusted-localhost.key', 'update.pub', 'update.key'];

const setup = (dir) => execFileSync('bash', [SETUP, dir], { stdio: ['ignore', 'ignore', 'pipe'] });
const openssl = (...args) => spawnSync('openssl', args, { encoding: 'utf8' });
const snapshot = (dir) => Object.fromEntries(FILES.map((f) => [f, fs.readFileSync(path.join(dir, f), 'base64')]));

describe('setup.sh', () => {
  it('makes a CA, a localhost server certificate, an unrelated pair and an update key', () => {
    const dir = tmpDir();
    setup(dir);
    const f = (name) => path.join(dir, name);
    for (const name of FILES) assert.ok(fs.statSync(f(name)).size > 0, name);
    for (const name of FILES.filter((n) => n.endsWith('.key'))) {
      assert.equal(fs.statSync(f(name)).mode & 0o077, 0, `${name} is readable by others`);
    }

    assert.match(openssl('x509', '-in', f('ca.crt'), '-noout', '-ext', 'basicConstraints').stdout, /CA:TRUE/);
    const leaf = openssl('x509', '-in', f('localhost.crt'), '-noout', '-ext', 'subjectAltName,extendedKeyUsage,basicConstraints').stdout;
    assert.match(leaf, /DNS:localhost/);
    assert.match(leaf, /IP Address:127\.0\.0\.1/);
    assert.match(leaf, /TLS Web Server Authentication/);
    assert.match(leaf, /CA:FALSE/);

    for (const [ca, crt, ok] of [
      ['ca.crt', 'localhost.crt', true],
      ['untrusted-ca.crt', 'untrusted-localhost.crt', true],
      ['ca.crt', 'untrusted-localhost.crt', false],
      ['untrusted-ca.crt', 'localhost.crt', false],
    ]) {
      const res = openssl('verify', '-CAfile', f(ca), '-purpose', 'sslserver', f(crt));
      assert.equal(res.status === 0, ok, `${crt} against ${ca}: ${res.stdout}${res.stderr}`);
    }

    const pub = fs.readFileSync(f('update.pub'), 'utf8').split('\n');
    assert.match(pub[0], /^untrusted comment: /);
    const key = Buffer.from(pub[1], 'base64');
    assert.equal(key.length, 42);
    assert.equal(key.subarray(0, 2).toString(), 'Ed');
  });

  it('keeps valid material and remakes only what is missing or broken', () => {
    const dir = tmpDir();
    setup(dir);
    const first = snapshot(dir);
    setup(dir);
    assert.deepEqual(snapshot(dir), first);

    // A lost server certificate is remade under the same CA.
    fs.rmSync(path.join(dir, 'localhost.crt'));
    setup(dir);
    const second = snapshot(dir);
    assert.equal(second['ca.crt'], first['ca.crt']);
    assert.equal(second['update.pub'], first['update.pub']);
    assert.notEqual(second['localhost.key'], first['localhost.key']);
    assert.equal(openssl('verify', '-CAfile', path.join(dir, 'ca.crt'), path.join(dir, 'localhost.crt')).status, 0);

    // A CA whose key no longer matches is remade, and its server certificate with it.
    fs.copyFileSync(path.join(dir, 'untrusted-ca.key'), path.join(dir, 'ca.key'));
    setup(dir);
    const third = snapshot(dir);
    assert.notEqual(third['ca.crt'], second['ca.crt']);
    assert.notEqual(third['localhost.crt'], second['localhost.crt']);
    assert.equal(third['untrusted-ca.crt'], second['untrusted-ca.crt']);
    assert.equal(openssl('verify', '-CAfile', path.join(dir, 'ca.crt'), path.join(dir, 'localhost.crt')).status, 0);
  });

  it('constrains the CA to the dev service\'s names and a short life', () => {
    const dir = tmpDir();
    setup(dir);
    const f = (name) => path.join(dir, name);
    const constraints = openssl('x509', '-in', f('ca.crt'), '-noout', '-ext', 'nameConstraints').stdout;
    assert.match(constraints, /critical/);
    assert.match(constraints, /Permitted:\s+DNS:localhost\s+IP:127\.0\.0\.1\/255\.255\.255\.255\s+IP:0:0:0:0:0:0:0:1\//);
    // Valid for a few months, not for years.
    assert.equal(openssl('x509', '-in', f('ca.crt'), '-noout', '-checkend', String(100 * 86400)).status, 1);

    // Leaves the CA signs for other names are refused by a verifier; its own leaf is not.
    const sign = (name, san) => {
      const key = f(`${name}.key`);
      execFileSync('openssl', ['genpkey', '-algorithm', 'EC', '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', key]);
      fs.writeFileSync(f(`${name}.ext`), `basicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=${san}\n`);
      execFileSync('openssl', ['req', '-new', '-key', key, '-subj', `/CN=${name}`, '-out', f(`${name}.csr`)]);
      execFileSync('openssl', ['x509', '-req', '-in', f(`${name}.csr`), '-CA', f('ca.crt'), '-CAkey', f('ca.key'),
        '-CAcreateserial', '-CAserial', f('srl'), '-days', '30', '-extfile', f(`${name}.ext`), '-out', f(`${name}.crt`)],
      { stdio: 'ignore' });
      return f(`${name}.crt`);
    };
    for (const [name, san, ok] of [
      ['localhost-again', 'DNS:localhost,IP:127.0.0.1,IP:::1', true],
      ['bank', 'DNS:bank.example', false],
      ['sub-localhost', 'DNS:evil.localhost.example', false],
      ['mixed', 'DNS:localhost,DNS:bank.example', false],
      ['lan-ip', 'IP:192.0.2.7', false],
    ]) {
      const res = openssl('verify', '-CAfile', f('ca.crt'), '-purpose', 'sslserver', sign(name, san));
      assert.equal(res.status === 0, ok, `${name}: ${res.stdout}${res.stderr}`);
      if (!ok) assert.match(res.stdout + res.stderr, /subtree violation|name constraint/i, name);
    }
  });

  it('replaces an unconstrained CA made by an older set-up', () => {
    const dir = tmpDir();
    setup(dir);
    const f = (name) => path.join(dir, name);
    execFileSync('openssl', ['req', '-x509', '-new', '-key', f('ca.key'), '-sha256', '-days', '3650',
      '-subj', '/O=Velumo development/CN=Velumo development CA',
      '-addext', 'basicConstraints=critical,CA:TRUE,pathlen:0', '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
      '-out', f('ca.crt')], { stdio: 'ignore' });
    const before = snapshot(dir);
    setup(dir);
    const after = snapshot(dir);
    assert.notEqual(after['ca.key'], before['ca.key']);
    assert.notEqual(after['localhost.crt'], before['localhost.crt']);
    assert.equal(after['update.pub'], before['update.pub']);
    assert.match(openssl('x509', '-in', f('ca.crt'), '-noout', '-ext', 'nameConstraints').stdout, /DNS:localhost/);
    assert.equal(openssl('verify', '-CAfile', f('ca.crt'), '-purpose', 'sslserver', f('localhost.crt')).status, 0);
  });

  it('needs exactly one argument', () => {
    assert.equal(spawnSync('bash', [SETUP], { stdio: 'ignore' }).status, 2);
  });
});
