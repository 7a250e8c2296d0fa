// The page's code passes the linter (the same check as `npm run lint`): the page modules,
// the scripts the host injects into the page, the page tests and the benchmarks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ESLint } from 'eslint';
import { repoRoot } from './harness.mjs';

test('eslint finds no problem', async () => {
  const eslint = new ESLint({ cwd: repoRoot });
  const results = await eslint.lintFiles(['ui', 'host/src/bridge/page', 'tests/ui', 'bench', 'eslint.config.js']);
  const problems = results.reduce((n, r) => n + r.errorCount + r.warningCount, 0);
  const report = problems ? (await eslint.loadFormatter('stylish')).format(results) : '';
  assert.equal(problems, 0, report);
});
