#!/usr/bin/env node
// The long form of the load test in the real window: 10 000 bridge calls in flight and
// 1 000 generations with the history at its cap (about an hour on two shared cores).
// Sizes: VELUMO_LOAD_CALLS, VELUMO_LOAD_GENERATIONS. Prints the test's figures.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const env = {
  ...process.env,
  VELUMO_LOAD_CALLS: process.env.VELUMO_LOAD_CALLS || '10000',
  VELUMO_LOAD_GENERATIONS: process.env.VELUMO_LOAD_GENERATIONS || '1000',
};
const r = spawnSync(process.execPath, ['--test', '--test-reporter=tap', path.join(root, 'tests/e2e/load.test.mjs')],
  { env, encoding: 'utf8', maxBuffer: 64 << 20 });
const lines = (r.stdout || '').split('\n');
for (const line of lines) if (/^# \\?#|^\s*(not )?ok /.test(line)) console.log(line.replace(/^# \\# /, 'load: '));
if (r.status !== 0) {
  process.stderr.write(r.stdout + r.stderr);
  process.exit(r.status ?? 1);
}
