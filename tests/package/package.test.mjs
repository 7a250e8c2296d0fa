// The .deb that `make package` builds: what it declares, what it installs, that it holds the
// release configuration, and that the installed program starts and paints its sign-in
// screen. The package is unpacked into a scratch root with `dpkg -x`; nothing is installed
// on the machine itself.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ROOT, makeHome, mainWindow, sleep, startDisplay, x11 } from '../e2e/harness.mjs';

const conf = JSON.parse(fs.readFileSync(path.join(ROOT, 'host/velumo.conf.json'), 'utf8'));
const DEB = process.env.VELUMO_DEB || path.join(ROOT, `build/release/velumo_${conf.version}_amd64.deb`);
function run(cmd, args) {
  try {
    return execFileSync(cmd, args, { encoding: 'utf8', timeout: 60000, stdio: ['ignore', 'pipe', 'pipe'] }).trim();
  } catch (error) {
    throw new Error(`${cmd} ${args.join(' ')}: ${error.stdout ?? ''}${error.stderr ?? error.message}`);
  }
}

describe('the release package', () => {
  let scratch;
  before(() => {
    assert.ok(fs.existsSync(DEB), `${DEB} is missing: run \`make package\` first`);
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-package-'));
    run('dpkg', ['-x', DEB, scratch]);
  });
  after(() => { if (scratch) fs.rmSync(scratch, { recursive: true, force: true }); });

  test('declares its name, version and the runtime libraries it links', () => {
    const field = (name) => run('dpkg-deb', ['-f', DEB, name]);
    assert.equal(field('Package'), 'velumo');
    assert.equal(field('Version'), conf.version);
    assert.equal(field('Architecture'), 'amd64');
    const depends = field('Depends').split(/,\s*/).map((d) => d.split(/\s/)[0]);
    for (const needed of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libsecret-1-0', 'libcurl4', 'libsodium23',
      'libbrotli1', 'libzip4', 'libstdc++6', 'ca-certificates']) {
      assert.ok(depends.includes(needed), `Depends lacks ${needed}: ${depends.join(', ')}`);
    }
    // Development packages would drag compilers onto a user's machine.
    assert.deepEqual(depends.filter((d) => d.endsWith('-dev')), []);
    // What the README tells users to run resolves here (simulated: nothing is installed).
    assert.match(run('apt-get', ['install', '--simulate', '--no-install-recommends', DEB]), /^Inst velumo \(/m);
  });

  test('installs the program, a valid desktop entry and the icons in the hicolor theme', () => {
    const program = path.join(scratch, 'usr/bin/velumo');
    assert.ok(fs.statSync(program).mode & 0o111, 'the program is executable');
    const missing = run('ldd', [program]).split('\n').filter((l) => l.includes('not found'));
    assert.deepEqual(missing, [], 'every library the program needs is on this system');

    const desktop = path.join(scratch, 'usr/share/applications/cz.qov.velumo.desktop');
    run('desktop-file-validate', [desktop]);  // throws with the validator's complaints
    const entry = Object.fromEntries(fs.readFileSync(desktop, 'utf8').split('\n')
      .filter((l) => l.includes('=')).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
    assert.equal(entry.Type, 'Application');
    assert.equal(entry.Name, 'Velumo');
    assert.equal(entry.Comment, 'Generování obrázků přes QOV server');
    assert.equal(entry.Exec, 'velumo');
    assert.equal(entry.Icon, 'velumo');
    assert.equal(entry.Terminal, 'false');
    // The window's X11 class and Wayland app id are the application id (as the entry's name).
    assert.equal(entry.StartupWMClass, 'cz.qov.velumo');

    for (const size of [32, 128, 256]) {
      const icon = path.join(scratch, `usr/share/icons/hicolor/${size}x${size}/apps/velumo.png`);
      assert.equal(run('identify', ['-format', '%m %wx%h', icon]), `PNG ${size}x${size}`, icon);
    }
    assert.ok(fs.existsSync(path.join(scratch, 'usr/share/icons/hicolor/scalable/apps/velumo.svg')));
  });

  test('follows the desktop\'s conventions: AppStream metadata, a manual page, a clean lintian', () => {
    const metainfo = path.join(scratch, 'usr/share/metainfo/cz.qov.velumo.metainfo.xml');
    run('appstreamcli', ['validate', '--no-net', '--pedantic', metainfo]);  // throws with its complaints
    const xml = fs.readFileSync(metainfo, 'utf8');
    assert.match(xml, /<launchable type="desktop-id">cz\.qov\.velumo\.desktop<\/launchable>/);
    assert.match(xml, new RegExp(`<release version="${conf.version.replaceAll('.', '\\.')}" date="\\d{4}-\\d{2}-\\d{2}"/>`));

    const man = path.join(scratch, 'usr/share/man/man1/velumo.1.gz');
    const page = run('sh', ['-c', `zcat '${man}' | MANWIDTH=80 man -l - 2>&1`]);
    assert.match(page, /velumo - desktop client of the QOV image-generation service/);
    assert.match(page, new RegExp(`Velumo ${conf.version.replaceAll('.', '\\.')}`));

    // Every error and warning lintian knows of; informational tags are allowed.
    const lintian = spawnSync('lintian', ['--fail-on', 'error,warning', '--tag-display-limit', '0', DEB],
      { encoding: 'utf8', timeout: 300000 });
    assert.equal(lintian.status, 0, `lintian:\n${lintian.stdout}${lintian.stderr}`);
  });

  test('holds the release configuration: production service, no automation, no test hooks', () => {
    const bytes = fs.readFileSync(path.join(scratch, 'usr/bin/velumo'));
    assert.ok(bytes.includes(conf.updater.endpoints[0]), 'the production update endpoint');
    for (const devOnly of ['localhost:8443', 'installer-launches.jsonl', 'velumoFloor']) {
      assert.equal(bytes.includes(devOnly), false, `a development build was packaged: it contains "${devOnly}"`);
    }
  });

  test('the installed program starts and paints the sign-in screen', async (t) => {
    const display = await startDisplay();
    const home = makeHome();
    const env = {
      PATH: process.env.PATH,
      HOME: home.home,
      XDG_RUNTIME_DIR: home.runtime,
      DISPLAY: display.display,
      NO_AT_BRIDGE: '1',
      LANG: 'C.UTF-8',
    };
    const program = spawn('dbus-run-session', ['--', path.join(scratch, 'usr/bin/velumo')],
      { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    let stderr = '';
    let exited = null;
    program.stderr.on('data', (d) => { stderr += d; });
    program.on('exit', (code) => { exited = code; });
    t.after(() => {
      try { process.kill(-program.pid, 'SIGTERM'); } catch { /* gone */ }
      display.stop();
      home.remove();
    });

    const win = await mainWindow(display.display);
    assert.deepEqual([win.width, win.height], [980, 720]);
    // The page paints after the window maps: look until the colours are there (bounded).
    const shot = path.join(home.home, 'screen.png');
    let seen;
    for (const deadline = Date.now() + 20000; Date.now() < deadline; await sleep(250)) {
      assert.equal(exited, null, `the program ended (${exited}): ${stderr}`);
      await x11(display.display, 'import', ['-window', 'root', shot]);
      const corner = await x11(display.display, 'convert', [shot, '-format',
        `%[hex:p{${win.x + win.width - 2},${win.y + win.height - 2}}]`, 'info:']);
      // Pixels of the card's colour inside the window: the sign-in card is a large block of it.
      const card = Number(await x11(display.display, 'convert', [shot, '-crop', `${win.width}x${win.height}+${win.x}+${win.y}`,
        '+repage', '-fill', 'black', '+opaque', '#1a1d24', '-fill', 'white', '-opaque', '#1a1d24',
        '-format', '%[fx:round(mean*w*h)]', 'info:']));
      seen = { corner: `#${corner.slice(0, 6).toLowerCase()}`, card };
      if (seen.corner === '#0f1115' && seen.card > 40000) break;
    }
    assert.equal(seen.corner, '#0f1115', 'page background at the far corner');
    assert.ok(seen.card > 40000, `the sign-in card is painted (${seen.card} pixels of #1a1d24)`);
  });
});
