// The UI build: configuration values and overlays reach the bundle.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { repoRoot } from './harness.mjs';

const run = promisify(execFile);
const work = mkdtempSync(join(tmpdir(), 'velumo-ui-build-'));
after(() => rmSync(work, { recursive: true, force: true }));

const baseConf = JSON.parse(readFileSync(join(repoRoot, 'host/velumo.conf.json'), 'utf8'));

// Builds into a folder of its own (dist/ is left to the real build).
async function build(name, overlay) {
  const outDir = join(work, name);
  const env = { ...process.env };
  delete env.VELUMO_CONF_OVERLAY;
  if (overlay !== undefined) env.VELUMO_CONF_OVERLAY = overlay;
  await run(process.execPath, [join(repoRoot, 'node_modules/vite/bin/vite.js'), 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'], { cwd: repoRoot, env });
  const read = (f) => readFileSync(join(outDir, f), 'utf8');
  return {
    files: readdirSync(outDir, { recursive: true }).filter((f) => f.includes('.')).sort(),
    html: read('index.html'),
    js: read('assets/index-DWNINB_V.js'),
  };
}

describe('build configuration', () => {
  test('without an overlay: the configured service origin and version', async () => {
    const out = await build('plain');
    assert.deepEqual(out.files, ['assets/index-CYY2xab7.css', 'assets/index-DWNINB_V.js', 'index.html']);
    assert.ok(out.js.includes(JSON.stringify(baseConf.serviceBaseUrl)));
    assert.match(out.html, new RegExp(`<span id="version-badge" class="badge">v${baseConf.version.replace(/\./g, '\\.')}</span>`));
  });

  test('an overlay replaces top-level keys; the rest comes from the base file', async () => {
    const overlay = join(work, 'overlay.json');
    writeFileSync(overlay, JSON.stringify({ serviceBaseUrl: 'https://svc.example.test:9443', version: '2.3.4' }));
    const out = await build('overlay', overlay);
    assert.ok(out.js.includes('"https://svc.example.test:9443"'));
    assert.ok(!out.js.includes(JSON.stringify(baseConf.serviceBaseUrl)));
    assert.match(out.html, /<span id="version-badge" class="badge">v2\.3\.4<\/span>/);
    assert.equal((out.html.match(/src="data:image\/svg\+xml,/g) ?? []).length, 2);
  });

  const bad = [
    ['a service URL with a trailing "/"', { serviceBaseUrl: 'https://svc.example.test/' }, /serviceBaseUrl/],
    ['a missing overlay file', null, /cannot read configuration/],
  ];
  for (const [name, content, message] of bad) {
    test(`the build refuses ${name}`, async () => {
      const overlay = join(work, `bad-${name.length}.json`);
      if (content) writeFileSync(overlay, JSON.stringify(content));
      await assert.rejects(build('bad', overlay), (e) => message.test(e.stderr + e.message));
    });
  }
});
