#!/usr/bin/env node
// `make demo`: walks the program through the road of a generation under a private virtual
// display, as the demo user against the local dev service, and writes a full-screen
// screenshot of each step (native dialogs included) and a one-page index to OUTDIR.
// Needs no display of its own. Usage: node scripts/demo.mjs OUTDIR. With VELUMO_E2E_WAYLAND=1
// (`make demo WAYLAND=1`) the program runs on a Wayland compositor (weston, nested in the
// virtual X display, which is where the screenshots of its output come from).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { CERTS, ROOT, WAYLAND, dialogs, environment, invokeIn, mainWindow, sleep, startService, x11 } from '../tests/e2e/harness.mjs';

const out = path.resolve(process.argv[2] || path.join(ROOT, 'build/demo'));  // before any change of folder
const UPDATE = '1.0.2';
const FIRST = 'Středověký hrad na útesu při západu slunce';
const SECOND = 'Maják v bouři, olejomalba';

// The whole demo is bounded: a stuck step ends it with an error instead of hanging.
const watchdog = setTimeout(() => { console.error('make demo: gave up after 4 minutes'); process.exit(1); }, 240000);

const steps = [];
let env;
let service;
let work;

async function shot(name, caption, detail) {
  await sleep(400);  // let the last change paint
  const file = path.join(out, `${String(steps.length + 1).padStart(2, '0')}-${name}.png`);
  await x11(env.display, 'import', ['-window', 'root', file]);
  steps.push({ file: path.basename(file), caption, detail });
  console.log(`  ${path.relative(ROOT, file)} — ${caption}`);
}

const visible = (page, id) => page.waitFor((i) => !document.getElementById(i).classList.contains('hidden'), { what: `#${id}`, timeoutMs: 20000 }, id);

async function signIn(page, user, password) {
  await visible(page, 'login-screen');
  await page.run(() => { for (const id of ['login-username', 'login-password']) document.getElementById(id).value = ''; });
  await page.type('#login-username', user);
  await page.type('#login-password', password);
}

async function road() {
  fs.mkdirSync(out, { recursive: true });
  for (const name of fs.readdirSync(out)) if (/^\d\d-.*\.png$|^index\.html$/.test(name)) fs.rmSync(path.join(out, name));
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-demo-'));
  execFileSync('bash', [path.join(ROOT, 'devservice/make-packages.sh'), path.join(work, 'packages'), CERTS, UPDATE],
    { stdio: 'ignore', timeout: 60000 });
  service = await startService().catch((e) => {
    throw new Error(`${e.message} (is port 8443 taken by another run of the dev service? try again when it is free)`);
  });
  await service.control({ packagesDir: path.join(work, 'packages'), release: null, latencyMs: 0 });
  // The program's working folder is where its save dialog opens: an empty picture folder.
  const pictures = path.join(work, 'Obrázky');
  fs.mkdirSync(pictures);
  process.chdir(pictures);
  env = await environment();
  console.log(`make demo: the program on ${WAYLAND ? 'a Wayland compositor in ' : ''}the virtual display ${env.display}, screenshots in ${out}`);
  const page = await env.start();

  await signIn(page, 'demo', 'velumo-demo');
  await shot('prihlaseni', 'Přihlášení', 'První spuštění: uživatel demo vyplnil jméno a heslo, „Zůstat přihlášen“ je zaškrtnuto.');

  await page.click('#login-btn');
  await visible(page, 'main-screen');
  await service.control({ latencyMs: 4000 });
  await page.run((p) => { document.getElementById('prompt-input').value = p; }, FIRST);
  await page.click('#generate-btn');
  await page.waitFor(() => !!document.querySelector('#status .spinner'), { what: 'spinner' });
  await shot('generovani', 'Generování', 'Po stisku „Generovat“: tlačítko je vypnuté, stavový řádek ukazuje, že se obrázek generuje, a „Zrušit“ (i klávesa Esc) generování přeruší.');
  await page.waitFor(() => document.getElementById('status').textContent.startsWith('Hotovo'), { what: 'first picture', timeoutMs: 30000 });

  await service.control({ latencyMs: 0 });
  await page.run((p) => { document.getElementById('prompt-input').value = p; }, SECOND);
  await page.click('#generate-btn');
  await page.waitFor((p) => document.querySelector('#history-list .h-prompt')?.textContent === p, { what: 'second picture', timeoutMs: 30000 }, SECOND);
  await shot('obrazek-a-historie', 'Obrázek a historie', 'Hotový obrázek s modelem a dobou generování; oba obrázky jsou v historii vlevo, nejnovější nahoře.');

  await page.run(() => document.getElementById('result-image').focus());
  await shot('ovladani-obrazku', 'Obrázek a jeho ovládání', 'Obrázek s fokusem (rámeček) a řada pod ním: „Uložit“ (Ctrl+S), „Kopírovat“ (Ctrl+C) a „Znovu“ (Ctrl+Shift+Enter). Enter nebo dvojklik ho otevře v plné velikosti; tažením myší ho lze přetáhnout do jiného programu jako soubor i jako obrázek.');
  await page.run(() => document.getElementById('result-image').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
  await visible(page, 'viewer');
  await shot('plna-velikost', 'Plná velikost', 'Obrázek ve skutečné velikosti (1:1) přes hlavní obrazovku: + a - mění zvětšení, 0 přepíná 1:1 a přizpůsobení oknu, Esc nebo „Zavřít“ zobrazení zavře.');
  await page.click('#viewer-close');
  await page.waitFor(() => document.getElementById('viewer').classList.contains('hidden'), { what: 'viewer closed' });

  await page.click('#copy-btn');
  await page.waitFor(() => document.getElementById('status').textContent === 'Obrázek zkopírován do schránky.', { what: 'copied' });
  await shot('zkopirovano', 'Kopírování do schránky', 'Tlačítko „Kopírovat“ pod „Uložit“ dalo obrázek do systémové schránky; stavový řádek to potvrzuje. Totéž dělá Ctrl+C na obrázku.');

  await page.run(() => document.querySelector('#history-list .history-item').focus());
  await shot('historie-odebrat', 'Odebrání z historie', 'Položka historie s fokusem z klávesnice ukazuje křížek pro odebrání; klávesa Delete ji odebere také.');

  await page.click('#history-list .history-item:nth-child(2)');
  await page.click('#save-btn');
  await dialogs.focus(env, 'Uložit jako');
  await shot('dialog-ulozit', 'Uložení obrázku', 'Starší obrázek vybraný z historie se ukládá: systémový dialog navrhuje jméno souboru podle popisu.');
  await dialogs.key(env, 'Return');  // the proposed name in that folder
  await dialogs.waitGone(env, 'Uložit jako');
  await page.waitFor(() => document.getElementById('status').textContent.startsWith('Uloženo do: '), { what: 'saved' });
  await shot('ulozeno', 'Uloženo', 'Stavový řádek ukazuje, kam byl obrázek uložen; „Otevřít složku“ vedle něj ukáže uložený soubor ve správci souborů.');

  await menus(page);

  await service.control({ release: { version: UPDATE, notes: 'Rychlejší generování a opravy chyb.', file: `velumo-${UPDATE}-setup.exe` } });
  await page.click('#logout-btn');
  await signIn(page, 'demo', 'velumo-demo');
  await page.click('#login-btn');
  await dialogs.focus(env, 'Aktualizace Velumo');
  await shot('aktualizace-dotaz', 'Nabídka aktualizace', `Při vstupu na hlavní obrazovku se program zeptá, zda nainstalovat verzi ${UPDATE}; pruh dole ji nabízí také.`);
  await dialogs.key(env, 'Tab');
  await dialogs.key(env, 'space');  // "Později"
  await dialogs.waitGone(env, 'Aktualizace Velumo');
  await shot('aktualizace-pozdeji', 'Aktualizace později', 'Po odpovědi „Později“ zůstává pruh s tlačítkem „Aktualizovat teď“.');

  // The download in the banner: the service streams a 4 GiB package of filler, so the bar
  // stays on screen long enough; the program is closed before the download ends.
  await service.control({ faults: { '/packages': { kind: 'huge', bytes: 4 * 2 ** 30 } } });
  await page.click('#update-btn');
  await page.waitFor(() => {
    const bar = document.getElementById('update-progress');
    return !bar.classList.contains('hidden') && bar.value >= 0.05;
  }, { what: 'the download progress', timeoutMs: 60000 });
  await shot('aktualizace-stahovani', 'Stahování aktualizace', 'Po stisku „Aktualizovat teď“ ukazuje pruh, kolik aktualizace je už staženo (procenta, když server velikost oznámí).');
  await page.close();
}

// A page script of the demo (the program's own page builds no menus) puts a menu bar above
// the page and opens a popup over the picture, through the page's bridge.
async function menus(page) {
  const call = async (operation, args) => {
    const r = await invokeIn(page, operation, args);
    if (!r.ok) throw new Error(`${operation}: ${r.error}`);
    return r.value;
  };
  const item = (id, text, more = {}) => call('menuItemNew', { id, text, ...more });
  const separator = () => call('menuItemNew', { kind: 'separator' });
  const file = await call('menuNew', { id: 'file', text: '_Soubor', items: [
    await item('save', '_Uložit obrázek…', { accelerator: 'Ctrl+S', icon: 'document-save' }),
    await item('copy', '_Kopírovat', { accelerator: 'Ctrl+Shift+C', icon: 'edit-copy' }),
    await separator(),
    await item('logout', '_Odhlásit'),
  ] });
  const view = await call('menuNew', { id: 'view', text: '_Zobrazení', items: [
    await item('history', '_Historie', { kind: 'check', checked: true, accelerator: 'Ctrl+H' }),
    await item('grid', '_Mřížka', { kind: 'check' }),
    await separator(),
    await item('zoom', '_Skutečná velikost', { accelerator: 'Ctrl+0', enabled: false }),
  ] });
  const bar = await call('menuNew', { items: [file, view, await call('menuNew', { id: 'help', text: '_Nápověda' })] });
  await call('menuSetAsWindowMenu', { rid: bar });
  await sleep(300);
  // A Wayland client's window has no position an X tool could read, so there the bar is
  // shown closed (F10 and the menus' mnemonics sent through weston did not open it).
  if (!WAYLAND) {
    const win = await mainWindow(env.display);
    await x11(env.display, 'xdotool', ['mousemove', '--sync', String(win.x + 90), String(win.y + 12), 'click', '1']);
    await x11(env.display, 'xdotool', ['mousemove', '--sync', String(win.x + 120), String(win.y + 64)]);
  }
  await shot('nabidka-okna', 'Nabídka okna', WAYLAND
    ? 'Skript stránky postavil nabídku nad stránkou (Soubor, Zobrazení, Nápověda) se zaškrtávacími položkami, zkratkami a vypnutou položkou; klik, klávesnice i zkratka pošlou stránce událost „menu“.'
    : 'Skript stránky postavil nabídku nad stránkou (Soubor, Zobrazení, Nápověda): zaškrtávací položky, zkratky, vypnutá položka. Klik, klávesnice i zkratka pošlou stránce událost „menu“.');
  await dialogs.key(env, 'Escape');
  await dialogs.key(env, 'Escape');

  const popup = await call('menuNew', { items: [
    await item('save', '_Uložit obrázek…', { icon: 'document-save' }),
    await item('copy', '_Kopírovat', { icon: 'edit-copy' }),
    await separator(),
    await item('again', '_Generovat znovu'),
    await item('remove', 'Odebrat z _historie', { icon: 'edit-delete' }),
  ] });
  const spot = await page.run(() => {
    const r = document.getElementById('result-image').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 3), y: Math.round(r.top + r.height / 3) };
  });
  await call('menuPopup', { rid: popup, position: spot });
  await sleep(300);
  await shot('kontextova-nabidka', 'Místní nabídka', 'Tatáž stránka otevřela nad obrázkem místní nabídku na zadaném místě stránky (nebo u ukazatele myši).');
  await dialogs.key(env, 'Escape');
  await call('menuSetAsWindowMenu', {});
  await sleep(300);
}

function writeIndex() {
  const escape = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  const figures = steps.map((s, i) => `  <figure>
    <a href="${s.file}"><img src="${s.file}" alt="${escape(s.caption)}" loading="lazy"></a>
    <figcaption><strong>${i + 1}. ${escape(s.caption)}</strong> — ${escape(s.detail)}</figcaption>
  </figure>`).join('\n');
  fs.writeFileSync(path.join(out, 'index.html'), `<!doctype html>
<html lang="cs">
<head>
<meta charset="utf-8">
<title>Velumo — ukázka</title>
<style>
  body { margin: 0 auto; max-width: 1320px; padding: 24px; background: #0f1115; color: #e6e8ee; font: 15px/1.5 system-ui, sans-serif; }
  h1 { font-size: 22px; margin: 0 0 4px; }
  p.lead { color: #9aa3b2; margin: 0 0 24px; }
  main { display: grid; grid-template-columns: repeat(auto-fill, minmax(560px, 1fr)); gap: 28px 24px; }
  figure { margin: 0; }
  img { width: 100%; border: 1px solid #2a2f3a; border-radius: 8px; }
  figcaption { margin-top: 8px; }
</style>
</head>
<body>
<h1>Velumo — cesta jednoho obrázku</h1>
<p class="lead">Snímky obrazovky programu ${WAYLAND ? 'na kompozitoru Wayland (weston) ' : ''}ve virtuálním displeji: uživatel demo proti místní zkušební službě, ${escape(new Date().toISOString().slice(0, 16).replace('T', ' '))} UTC.</p>
<main>
${figures}
</main>
</body>
</html>
`);
}

let failed = false;
try {
  await road();
  writeIndex();
  console.log(`make demo: ${steps.length} screenshots; open ${path.relative(ROOT, path.join(out, 'index.html'))}`);
} catch (error) {
  failed = true;
  console.error(`make demo: ${error.message}`);
  if (steps.length) writeIndex();
} finally {
  await env?.stop();
  service?.stop();
  process.chdir(ROOT);
  if (work) fs.rmSync(work, { recursive: true, force: true });
  clearTimeout(watchdog);
}
process.exit(failed ? 1 : 0);
