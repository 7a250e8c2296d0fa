// Lint of the page's code: the page modules (ui/), the scripts the host injects into the
// page (host/src/bridge/page/), the page tests and the benchmarks' scripts. `npm run lint`; tests/ui/lint.test.mjs
// runs the same check in the page-test suite.
import js from '@eslint/js';

const browser = Object.fromEntries(
  ['window', 'document', 'console', 'fetch', 'localStorage', 'sessionStorage', 'Storage', 'DOMException', 'Event', 'CustomEvent',
    'requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout', 'performance', 'AbortController',
    'AbortSignal', 'TextDecoder', 'TextEncoder', 'atob', 'btoa', 'navigator', 'Response', 'Blob', 'URL', 'getComputedStyle',
    'innerHeight', 'KeyboardEvent']
    .map((name) => [name, 'readonly']),
);
const node = Object.fromEntries(['process', 'Buffer', 'URL', 'console', 'setTimeout', 'clearTimeout', 'fetch', 'AbortSignal',
  'performance'].map((name) => [name, 'readonly']));

export default [
  { ignores: ['dist/**', 'node_modules/**', 'build/**'] },
  js.configs.recommended,
  {
    files: ['ui/**/*.js'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: browser },
  },
  {
    // Classic scripts run at document start; the bridge script's placeholders are replaced
    // by JSON literals before it is injected.
    files: ['host/src/bridge/page/*.js'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'script',
      globals: { ...browser, __KEY__: 'readonly', __OS__: 'readonly', __IPC__: 'readonly' },
    },
  },
  {
    files: ['tests/ui/**/*.mjs', 'bench/**/*.mjs', 'eslint.config.js'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: { ...node, ...browser } },
  },
];
