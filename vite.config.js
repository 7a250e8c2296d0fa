// Builds the page (index.html + ui/) into dist/ with the three fixed file
// names the host's bundle table refers to. Build-time values (service base
// URL, version) come from host/velumo.conf.json, optionally overridden key by
// key by the JSON file named in VELUMO_CONF_OVERLAY (path relative to here).
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const rootDir = dirname(fileURLToPath(import.meta.url));

const SCRIPT_NAME = 'assets/index-DWNINB_V.js';
const STYLE_NAME = 'assets/index-CYY2xab7.css';

function readJson(relativePath) {
  const path = resolve(rootDir, relativePath);
  try {
    return JSON.parse(readFileSync(path, 'utf8'));
  } catch (error) {
    throw new Error(`cannot read configuration ${path}: ${error.message}`);
  }
}

export function loadConfiguration(env = process.env) {
  const base = readJson('host/velumo.conf.json');
  const overlayPath = env.VELUMO_CONF_OVERLAY;
  const conf = overlayPath ? { ...base, ...readJson(overlayPath) } : base;
  if (typeof conf.serviceBaseUrl !== 'string' || !/^https?:\/\/[^/]+$/.test(conf.serviceBaseUrl)) {
    throw new Error(`serviceBaseUrl must be an origin without a trailing "/", got ${JSON.stringify(conf.serviceBaseUrl)}`);
  }
  if (typeof conf.version !== 'string' || conf.version === '') {
    throw new Error('version missing from the configuration');
  }
  return conf;
}

function escapeAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Writes the version badge and the logo (an SVG data URL, so the bundle has
// no image file of its own) into the document before Vite processes it.
function documentValues(conf) {
  const svg = readFileSync(resolve(rootDir, 'ui/logo.svg'), 'utf8').trim();
  const logoUrl = 'data:image/svg+xml,' + encodeURIComponent(svg);
  return {
    name: 'velumo-document-values',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) =>
        html.replaceAll('%VELUMO_LOGO%', logoUrl).replaceAll('%VELUMO_VERSION%', escapeAttribute(conf.version)),
    },
  };
}

// The host serves exactly three files; fail the build rather than ship others.
function exactBundleNames() {
  return {
    name: 'velumo-exact-bundle-names',
    enforce: 'post',
    writeBundle(_options, bundle) {
      const names = Object.keys(bundle).sort();
      const expected = ['index.html', STYLE_NAME, SCRIPT_NAME].sort();
      if (JSON.stringify(names) !== JSON.stringify(expected)) {
        this.error(`unexpected bundle files: ${names.join(', ')}`);
      }
    },
  };
}

export default defineConfig(({ mode }) => {
  const conf = loadConfiguration();
  return {
    root: rootDir,
    base: '/',
    publicDir: false,
    plugins: [documentValues(conf), exactBundleNames()],
    define: {
      __VELUMO_SERVICE_BASE_URL__: JSON.stringify(conf.serviceBaseUrl),
    },
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      target: 'es2020',
      assetsInlineLimit: 0,
      cssCodeSplit: false,
      modulePreload: { polyfill: true },
      sourcemap: false,
      rollupOptions: {
        input: resolve(rootDir, 'index.html'),
        output: {
          entryFileNames: SCRIPT_NAME,
          chunkFileNames: SCRIPT_NAME,
          assetFileNames: (asset) => {
            const names = asset.names ?? (asset.name ? [asset.name] : []);
            return names.some((n) => n.endsWith('.css')) ? STYLE_NAME : 'assets/[name]-[hash][extname]';
          },
        },
      },
    },
    server: { port: 5173, strictPort: true },
    logLevel: mode === 'production' ? 'warn' : 'info',
  };
});
