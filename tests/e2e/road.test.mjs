// The whole road as a user walks it, in the real window against the dev service: first
// start, sign-in, two generations, an older picture from the history saved through the GTK
// dialog, an update offered at the next entry to the main screen, another user, a restart
// that asks the service nothing, an expired token, and closing the window mid-generation.
// Each step builds on the one before; the detailed cases of each area live in the session,
// save, update and window suites.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  CERTS, ROOT, dialogs, environment, exitRecorder, invokeIn, mainWindow, requestClose, sleep, startService, x11,
} from './harness.mjs';

const OLDER = 'Hrad na útesu při západu';
const OLDER_FILE = 'Hrad_na_tesu_p_i_z_padu.png';  // Czech letters are not ASCII letters: each run becomes "_"
const NEWER = 'Maják v bouři';
const EXPIRED = 'Relace vypršela, přihlas se znovu.';
const UPDATE = '1.0.2';

// The service's own answer for a prompt, asked for directly (not through the page).
function serviceCall(base, route, body, token) {
  const url = new URL(route, base);
  return new Promise((resolve, reject) => {
    const req = https.request(url, {
      method: 'POST',
      ca: fs.readFileSync(path.join(CERTS, 'ca.crt')),
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      timeout: 15000,
    }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => (res.statusCode === 200 ? resolve(JSON.parse(text)) : reject(new Error(`${route}: ${res.statusCode} ${text}`))));
    });
    req.on('timeout', () => req.destroy(new Error(`${route}: timed out`)));
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}
async function servicePicture(base, prompt) {
  const { access_token: token } = await serviceCall(base, '/auth/login', { username: 'demo', password: 'velumo-demo' });
  const answer = await serviceCall(base, '/generate-image', { prompt, aspect_ratio: '16:9' }, token);
  return Buffer.from(answer.base64, 'base64');
}

const shown = (id) => !document.getElementById(id).classList.contains('hidden');
const screenIs = (page, id) => page.waitFor((i) => !document.getElementById(i).classList.contains('hidden'), { what: `#${id}` }, id);
const statusText = () => document.getElementById('status').textContent;
const historyPrompts = () => [...document.querySelectorAll('#history-list .history-item .h-prompt')].map((e) => e.textContent);

describe('the road of a generation, from the first start to closing the window', () => {
  let env;
  let service;
  let work;
  let page;
  let program;  // exit recorder of the running program
  let shownBefore;  // the picture on screen before signing out
  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'velumo-e2e-road-'));
    execFileSync('bash', [path.join(ROOT, 'devservice/make-packages.sh'), path.join(work, 'packages'), CERTS, UPDATE],
      { stdio: 'ignore', timeout: 60000 });
    service = await startService();
    await service.control({ packagesDir: path.join(work, 'packages'), release: null, latencyMs: 0 });
    env = await environment();
  });
  after(async () => {
    await env?.stop();
    service?.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  async function signIn(user, password) {
    await screenIs(page, 'login-screen');
    await page.run(() => { for (const id of ['login-username', 'login-password']) document.getElementById(id).value = ''; });
    await page.type('#login-username', user);
    await page.type('#login-password', password);
    await page.click('#login-btn');
  }

  test('first start shows the sign-in screen; signing in with the box ticked opens the main screen', async () => {
    const dataFolder = path.join(env.home, '.local/share/cz.qov.velumo');
    assert.equal(fs.existsSync(dataFolder), false);
    program = exitRecorder(work);
    page = await env.start({ binary: program.binary });
    assert.ok(fs.existsSync(dataFolder), 'the first start creates the data folder');
    await screenIs(page, 'login-screen');
    assert.equal(await page.run(() => document.getElementById('remember-me').checked), true, 'ticked by default');

    await signIn('demo', 'velumo-demo');
    await screenIs(page, 'main-screen');
    assert.deepEqual(await page.run(() => ({
      user: document.getElementById('user-badge').textContent,
      empty: document.querySelector('#history-list .history-empty')?.textContent,
    })), { user: 'demo', empty: 'Zatím žádné obrázky.' });
  });

  test('generating shows the spinner, then the picture, the status text and a history entry', async () => {
    await service.control({ latencyMs: 1500 });  // long enough to see the generating state
    await page.run((p) => { document.getElementById('prompt-input').value = p; }, OLDER);
    await page.click('#generate-btn');
    const during = await page.run(() => ({
      disabled: document.getElementById('generate-btn').disabled,
      spinner: !!document.querySelector('#status .spinner'),
      text: document.getElementById('status').textContent,
      save: !document.getElementById('save-btn').classList.contains('hidden'),
    }));
    assert.deepEqual(during, { disabled: true, spinner: true, text: ' Generuji obrázek… (může trvat 10–30 s)', save: false });
    await page.waitFor(() => document.getElementById('status').textContent.startsWith('Hotovo'), { what: 'first picture', timeoutMs: 30000 });
    await service.control({ latencyMs: 0 });

    // The second one with Enter in the prompt field, as a user would.
    await page.run(() => { document.getElementById('prompt-input').value = ''; });
    await page.type('#prompt-input', `${NEWER}\uE007`);
    await page.waitFor((p) => document.querySelector('#history-list .h-prompt')?.textContent === p, { what: 'second picture', timeoutMs: 30000 }, NEWER);
    await page.afterPaint();

    const view = await page.run(() => {
      const img = document.getElementById('result-image');
      return {
        status: document.getElementById('status').textContent,
        error: document.getElementById('status').classList.contains('error'),
        picture: !img.classList.contains('hidden') && img.complete ? `${img.naturalWidth}x${img.naturalHeight}` : 'none',
        placeholder: !document.getElementById('placeholder').classList.contains('hidden'),
        save: !document.getElementById('save-btn').classList.contains('hidden'),
        enabled: !document.getElementById('generate-btn').disabled,
        newestIsShown: JSON.parse(localStorage.getItem('qov_history'))[0].dataUrl === img.getAttribute('src'),
      };
    });
    assert.match(view.status, /^Hotovo ✓ {2}\(model: velumo-landscape-1, \d+ ms\)$/);
    assert.deepEqual({ ...view, status: undefined },
      { status: undefined, error: false, picture: '1024x576', placeholder: false, save: true, enabled: true, newestIsShown: true });
    assert.deepEqual(await page.run(historyPrompts), [NEWER, OLDER]);
  });

  test('clicking the older history entry shows it again, and Save writes the service\'s bytes under its name', async () => {
    await page.click('#history-list .history-item:nth-child(2)');
    const state = await page.run(() => ({
      prompt: document.getElementById('prompt-input').value,
      status: document.getElementById('status').textContent,
      src: document.getElementById('result-image').getAttribute('src'),
      stored: JSON.parse(localStorage.getItem('qov_history')).map((e) => e.dataUrl),
    }));
    assert.equal(state.prompt, OLDER);
    assert.equal(state.status, 'Zobrazen obrázek z historie.');
    assert.equal(state.src, state.stored[1], 'the older picture is on screen');
    assert.deepEqual(await page.run(historyPrompts), [NEWER, OLDER], 'the click does not move the entry');

    // The dialog proposes the name; the user only puts a folder in front of it.
    const folder = path.join(env.home, 'obrazky');
    fs.mkdirSync(folder);
    await page.click('#save-btn');
    await dialogs.focus(env.display, 'Uložit jako');
    await dialogs.key(env.display, 'Home');
    await dialogs.type(env.display, `${folder}/`);
    await sleep(300);  // the name field's completion settles
    await dialogs.key(env.display, 'Return');
    await dialogs.waitGone(env.display, 'Uložit jako');
    const saved = path.join(folder, OLDER_FILE);
    await page.waitFor((t) => document.getElementById('status').textContent === t, { what: 'saved status' }, `Uloženo do: ${saved}`)
      .catch(async (e) => { throw new Error(`${e.message}; status "${await page.run(statusText)}", folder ${fs.readdirSync(folder)}`); });
    assert.deepEqual(fs.readFileSync(saved), await servicePicture(service.base, OLDER), 'exactly the service\'s bytes');
    shownBefore = state.src;
  });

  test('an update is offered at the next entry to the main screen; another user keeps the picture and the history', async () => {
    await service.control({ release: { version: UPDATE, notes: 'Opravy chyb', file: `velumo-${UPDATE}-setup.exe` } });
    await page.click('#logout-btn');
    await screenIs(page, 'login-screen');
    assert.equal(await page.run(() => document.getElementById('login-username').value), 'demo', 'the last name stays');

    await signIn('alice', 'alice-pass');
    // The question comes at once with the banner; "Později" (the second button) declines.
    await dialogs.focus(env.display, 'Aktualizace Velumo');
    assert.equal(await page.run(shown, 'update-banner'), true, 'the banner is shown with the question');
    await dialogs.key(env.display, 'Tab');
    await dialogs.key(env.display, 'space');
    await dialogs.waitGone(env.display, 'Aktualizace Velumo');
    await sleep(300);
    assert.deepEqual(await page.run(() => ({
      banner: !document.getElementById('update-banner').classList.contains('hidden'),
      text: document.getElementById('update-text').textContent,
      button: !document.getElementById('update-btn').disabled,
      user: document.getElementById('user-badge').textContent,
      main: !document.getElementById('main-screen').classList.contains('hidden'),
    })), { banner: true, text: `Je dostupná verze ${UPDATE}.`, button: true, user: 'alice', main: true });
    assert.equal(await page.run(() => document.getElementById('result-image').getAttribute('src')), shownBefore, 'the picture stays');
    assert.deepEqual(await page.run(historyPrompts), [NEWER, OLDER], 'the history is shared');
  });

  test('a reload (F5) and a restart open the main screen again without asking the service', async () => {
    await service.control({ release: null });
    await service.control(undefined, '/reset-stats');

    await page.run(() => { window.__beforeReload = true; });
    const { id } = await mainWindow(env.display);
    await x11(env.display, 'xdotool', ['windowfocus', '--sync', id]);
    await x11(env.display, 'xdotool', ['key', 'F5']);
    await page.waitFor(() => window.__beforeReload === undefined && !!window.__VELUMO__
      && !document.getElementById('main-screen').classList.contains('hidden'), { what: 'reloaded main screen' });
    assert.deepEqual(await page.run(() => ({
      user: document.getElementById('user-badge').textContent,
      picture: !document.getElementById('result-image').classList.contains('hidden'),
    })), { user: 'alice', picture: false }, 'the session stays, the picture on screen is gone');
    assert.deepEqual(await page.run(historyPrompts), [NEWER, OLDER]);

    const previous = program;
    program = exitRecorder(work);
    page = await env.restart({ binary: program.binary });
    assert.equal(await previous.exitStatus(), '0', 'the first run ended with status 0');
    await screenIs(page, 'main-screen');
    assert.deepEqual(await page.run(() => ({
      user: document.getElementById('user-badge').textContent,
      picture: !document.getElementById('result-image').classList.contains('hidden'),
      placeholder: !document.getElementById('placeholder').classList.contains('hidden'),
    })), { user: 'alice', picture: false, placeholder: true });
    assert.deepEqual(await page.run(historyPrompts), [NEWER, OLDER]);
    await sleep(500);  // the update check is the only request this entry may make
    const { paths } = await service.stats();
    assert.deepEqual({ login: paths['/auth/login'] ?? 0, generate: paths['/generate-image'] ?? 0 }, { login: 0, generate: 0 });
  });

  test('an expired token: the next generation signs out with the expiry text and forgets the session', async () => {
    await service.control(undefined, '/expire-tokens');
    await page.click('#generate-btn');
    await screenIs(page, 'login-screen');
    assert.deepEqual(await page.run(() => ({
      status: document.getElementById('status').textContent,
      error: document.getElementById('status').classList.contains('error'),
      user: localStorage.getItem('qov_user'),
    })), { status: EXPIRED, error: false, user: null });
    assert.deepEqual(await invokeIn(page, 'recallToken'), { ok: true, value: null });
    assert.deepEqual(await page.run(historyPrompts), [NEWER, OLDER], 'the history outlives the session');
  });

  // Closes the main window as a window manager's close button does and returns the exit
  // status, or fails when the program does not end within `ms`.
  async function closeAndWait(ms) {
    const { id } = await mainWindow(env.display);
    const start = Date.now();
    await requestClose(env.display, id);
    const status = await program.exitStatus(ms + 7000);
    const took = Date.now() - start;
    assert.ok(took < ms, `the program took ${took} ms to end after its window closed`);
    return status;
  }

  test('closing the window while a picture is being generated ends the program at once with status 0', async () => {
    await signIn('demo', 'velumo-demo');
    await screenIs(page, 'main-screen');
    await sleep(500);  // the update check of this entry is answered (nothing offered)
    await service.control({ faults: { '/generate-image': { kind: 'hang' } } });  // answered only when the client goes
    try {
      await page.click('#generate-btn');
      await page.waitFor(() => !!document.querySelector('#status .spinner'), { what: 'generating' });
      assert.equal(await closeAndWait(3000), '0');
    } finally {
      await service.control({ faults: { '/generate-image': null } });
    }
  });

  // The update check runs on a worker for as long as the service takes to answer; closing
  // the window must not wait for it.
  test('closing the window while the update check waits for the service ends the program at once', async () => {
    await service.control({ faults: { '/version': { kind: 'hang' } } });
    try {
      program = exitRecorder(work);
      page = await env.restart({ binary: program.binary });
      await screenIs(page, 'main-screen');  // remembered: this entry starts the update check
      await sleep(500);
      assert.equal(await closeAndWait(3000), '0');
    } finally {
      await service.control({ faults: { '/version': null } });
    }
  });
});
