// Shared steps of the fault, hostile-input and load tests: sign-in through the page, and
// the program's own processes read from /proc.
import fs from 'node:fs';
import path from 'node:path';

import { PROGRAM, ROOT, sleep } from './harness.mjs';

export const shown = (id) => new Function(`return !document.getElementById(${JSON.stringify(id)}).classList.contains('hidden')`);
export const textOf = (id) => new Function(`return document.getElementById(${JSON.stringify(id)}).textContent`);

// Signs in through the form; `remember` sets the box. Resolves once the main screen shows.
export async function signIn(page, { user = 'demo', password = 'velumo-demo', remember = true } = {}) {
  await page.waitFor(shown('login-screen'), { what: 'sign-in screen' });
  await page.run((u, p, r) => {
    document.getElementById('login-username').value = u;
    document.getElementById('login-password').value = p;
    document.getElementById('remember-me').checked = r;
  }, user, password, remember);
  await page.click('#login-btn');
  await page.waitFor(shown('main-screen'), { what: 'main screen' });
}

// Presses Generate for `prompt` and resolves with the final status text.
export async function generate(page, prompt, timeoutMs = 30000) {
  await page.run((p) => { document.getElementById('prompt-input').value = p; }, prompt);
  await page.click('#generate-btn');
  return page.waitFor(() => {
    const s = document.getElementById('status');
    return !document.getElementById('generate-btn').disabled && !s.querySelector('.spinner') ? s.textContent : false;
  }, { what: `generation of "${prompt}"`, timeoutMs });
}

// Running instances of the program started with this HOME (other runs share the
// machine), oldest first.
export function programPids(home) {
  const found = [];
  const program = fs.realpathSync(PROGRAM);
  for (const name of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (fs.realpathSync(`/proc/${name}/exe`) !== program) continue;
      const environ = fs.readFileSync(`/proc/${name}/environ`, 'utf8').split('\0');
      if (environ.includes(`HOME=${home}`)) found.push(Number(name));
    } catch { /* gone, or not ours to read */ }
  }
  return found.sort((a, b) => a - b);
}

// Resident and proportional set size of one process, in KiB.
export function memoryOf(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
  let pss = null;
  try { pss = Number(/Pss:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]); } catch { /* older kernels */ }
  return { rss, pss };
}

// Every file under `root` whose bytes contain `needle`.
export function filesContaining(root, needle) {
  const hits = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile() && fs.readFileSync(full).includes(needle)) hits.push(full);
    }
  };
  walk(root);
  return hits;
}

// A dev service that presents the given certificate files as its own (e.g. the
// untrusted-localhost pair), on `port`, with the given config object.
export async function startServiceWithCertificate({ port, config, certificate, key }) {
  const { spawn } = await import('node:child_process');
  const os = await import('node:os');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-certs-'));
  fs.copyFileSync(certificate, path.join(folder, 'localhost.crt'));
  fs.copyFileSync(key, path.join(folder, 'localhost.key'));
  const configFile = path.join(folder, 'config.json');
  fs.writeFileSync(configFile, JSON.stringify(config));
  const deadline = Date.now() + 60000;
  for (;;) {
    const child = spawn('node', [path.join(ROOT, 'devservice/server.mjs'), '--config', configFile, '--certs', folder,
      '--port', String(port), '--quiet'], { stdio: ['ignore', 'pipe', 'pipe'] });
    const up = await new Promise((resolve) => {
      let out = '';
      child.stdout.on('data', (d) => { out += d; if (out.includes('listening on')) resolve(true); });
      child.on('exit', () => resolve(false));
    });
    if (up) {
      return { stop: () => { child.kill('SIGTERM'); fs.rmSync(folder, { recursive: true, force: true }); } };
    }
    if (Date.now() > deadline) throw new Error(`no dev service with ${certificate} on port ${port}`);
    await sleep(500);
  }
}
