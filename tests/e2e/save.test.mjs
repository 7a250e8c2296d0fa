// Saving the picture in the real window: the GTK save dialog operated with X keys, the
// file written with exactly the service's bytes, cancelling, replacing, the grant that
// only the chosen file gets, and "Otevřít složku" asking a recording file manager on the
// program's own session bus to show the saved file.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { ROOT, dialogs, environment, invokeIn, sessionBus, sleep, startService } from './harness.mjs';

const SAVE_TITLE = 'Uložit jako';
const REPLACE_TITLE = 'Potvrdit uložení jako';

// The dialogs are found by title and driven with keys (see `dialogs` in the harness for how,
// on X11 and on Wayland).
const focusWindow = (env, title) => dialogs.focus(env, title);
const visibleWindows = (env, title) => dialogs.visible(env, title);
const waitGone = (env, title) => dialogs.waitGone(env, title);
const key = (env, ...keys) => dialogs.key(env, ...keys);

const status = () => document.getElementById('status').textContent;

// The recording org.freedesktop.FileManager1 (file_manager_server.py): the calls so far.
async function startFileManager(busAddress) {
  const server = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/e2e/file_manager_server.py')], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const calls = [];
  let ready;
  const started = new Promise((r) => (ready = r));
  readline.createInterface({ input: server.stdout }).on('line', (line) => {
    const record = JSON.parse(line);
    if (record.ready) ready();
    else calls.push(record);
  });
  await started;
  return { calls, stop: () => server.kill('SIGTERM') };
}

describe('saving the picture in the real window', () => {
  let env;
  let service;
  let page;
  let out;
  let serviceBytes;
  before(async () => {
    service = await startService();
    env = await environment();
    out = path.join(env.home, 'obrázky');
    fs.mkdirSync(out);
    page = await env.start();
    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
    await page.type('#login-username', 'demo');
    await page.type('#login-password', 'velumo-demo');
    await page.click('#login-btn');
    await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'main screen' });
    await page.run(() => { document.getElementById('prompt-input').value = 'Hrad na útesu'; });
    await page.click('#generate-btn');
    await page.waitFor(() => document.getElementById('status').textContent.startsWith('Hotovo'), { what: 'generation', timeoutMs: 30000 });
    const b64 = await page.run(() => document.getElementById('result-image').getAttribute('src').split(',')[1]);
    serviceBytes = Buffer.from(b64, 'base64');
    assert.ok(serviceBytes.length > 100);
  });
  after(async () => {
    await env?.stop();
    service?.stop();
  });

  // Presses Save and types `target` into the dialog's name field, then Return.
  async function saveAs(target) {
    await page.click('#save-btn');
    await dialogs.enterName(env, SAVE_TITLE, target);
  }

  test('a name typed without an extension is saved as .png with the service\'s bytes', async () => {
    await saveAs(path.join(out, 'foto'));
    await waitGone(env, SAVE_TITLE);
    const target = path.join(out, 'foto.png');
    const text = await page.waitFor(() => {
      const s = document.getElementById('status').textContent;
      return s.startsWith('Uloženo do: ') ? s : false;
    }, { what: 'saved status' });
    assert.equal(text, `Uloženo do: ${target}`);
    assert.deepEqual(fs.readFileSync(target), serviceBytes);
    assert.equal(fs.existsSync(path.join(out, 'foto')), false);

    // The grant covers that file and nothing beside it.
    const write = (p) => page.run((p2) => window.__VELUMO__.invoke('writeBinaryFile', new Uint8Array([1, 2, 3]), {
      headers: { path: encodeURIComponent(p2), options: 'undefined' },
    }).then(() => 'ok', (e) => e), p);
    assert.equal(await write(path.join(out, 'jiny.png')), `forbidden path: ${path.join(out, 'jiny.png')}`);
    assert.equal(fs.existsSync(path.join(out, 'jiny.png')), false);
    assert.equal(await write(target), 'ok');
    assert.deepEqual([...fs.readFileSync(target)], [1, 2, 3]);
  });

  test('Escape closes the dialog: no file, the status line unchanged', async () => {
    const before = await page.run(() => document.getElementById('status').textContent);
    const files = fs.readdirSync(out);
    await page.click('#save-btn');
    await focusWindow(env, SAVE_TITLE);
    await key(env, 'Escape');
    await waitGone(env, SAVE_TITLE);
    await sleep(500);
    assert.equal(await page.run(() => document.getElementById('status').textContent), before);
    assert.deepEqual(fs.readdirSync(out), files);
    assert.equal(await page.run(() => !document.getElementById('result-image').classList.contains('hidden')), true);
  });

  test('saving to an existing file asks first; declining keeps the file, agreeing replaces it', async () => {
    const target = path.join(out, 'foto.png');
    fs.writeFileSync(target, 'stary obsah, delsi nez cokoli jineho '.repeat(400));
    await page.run(() => { document.getElementById('status').textContent = 'před uložením'; });

    // Declined: the question closes, the save dialog stays; then Escape.
    await saveAs(path.join(out, 'foto'));
    await focusWindow(env, REPLACE_TITLE);
    await key(env, 'Tab');
    await key(env, 'space');  // "Zrušit"
    await waitGone(env, REPLACE_TITLE);
    assert.equal((await visibleWindows(env, SAVE_TITLE)).length, 1);
    await focusWindow(env, SAVE_TITLE);
    await key(env, 'Escape');
    await waitGone(env, SAVE_TITLE);
    await sleep(300);
    assert.equal(fs.readFileSync(target, 'utf8').startsWith('stary obsah'), true);
    assert.equal(await page.run(status), 'před uložením');

    // Agreed (Return = replace): the new content replaces the old completely.
    await saveAs(path.join(out, 'foto.png'));
    await focusWindow(env, REPLACE_TITLE);
    await key(env, 'Return');
    await waitGone(env, SAVE_TITLE);
    await page.waitFor(() => document.getElementById('status').textContent.startsWith('Uloženo do: '), { what: 'saved status' });
    assert.deepEqual(fs.readFileSync(target), serviceBytes);
  });

  test('"Otevřít složku" beside "Uloženo do: …" has the file manager show the saved file', async () => {
    const folderButtonShown = () => !document.getElementById('open-folder-btn').classList.contains('hidden');
    const manager = await startFileManager(sessionBus(env.home));
    try {
      await saveAs(path.join(out, 'ukázat'));
      await waitGone(env, SAVE_TITLE);
      const target = path.join(out, 'ukázat.png');
      await page.waitFor((t) => document.getElementById('status').textContent === t, { what: 'saved status' },
        `Uloženo do: ${target}`);
      assert.equal(await page.run(folderButtonShown), true);

      await page.click('#open-folder-btn');
      for (let i = 0; i < 100 && manager.calls.length === 0; i++) await sleep(100);
      assert.deepEqual(manager.calls, [{ method: 'ShowItems', uris: [pathToFileURL(target).href], startup_id: '' }]);
      await sleep(300);
      assert.equal(await page.run(status), `Uloženo do: ${target}`, 'the status line keeps its text');
      assert.equal(await page.run(() => document.getElementById('status').classList.contains('error')), false);

      // The page cannot name another file: arguments are not read.
      assert.deepEqual(await invokeIn(page, 'showSavedFile', { path: '/etc/passwd' }), { ok: true, value: null });
      assert.deepEqual(manager.calls.at(-1).uris, [pathToFileURL(target).href]);

      // Any later status text takes the button away.
      await page.click('#copy-btn');
      await page.waitFor((t) => document.getElementById('status').textContent !== t, { what: 'copy status' },
        `Uloženo do: ${target}`);
      assert.equal(await page.run(folderButtonShown), false);
    } finally {
      manager.stop();
    }
  });
});

describe('message dialogs in the real window', () => {
  let env;
  let page;
  before(async () => {
    env = await environment({ keyring: false });
    page = await env.start();
  });
  after(async () => { await env?.stop(); });

  // Opens a dialog through the bridge, lets `operate` press keys, and returns the answer.
  async function ask(args, title, operate) {
    await page.run((a) => {
      window.__answer = undefined;
      window.__VELUMO__.invoke('showMessageDialog', a).then((v) => { window.__answer = { v }; }, (e) => { window.__answer = { e }; });
    }, args);
    await focusWindow(env, title);
    await operate();
    await waitGone(env, title);
    return page.waitFor(() => window.__answer, { what: 'dialog answer' });
  }

  test('the update question answers either label; Escape and Enter as the user expects', async () => {
    const question = {
      message: 'Je dostupná nová verze 1.2.0. Nainstalovat nyní?', title: 'Aktualizace', kind: 'info',
      buttons: { OkCancelCustom: ['Nainstalovat', 'Později'] },
    };
    assert.deepEqual(await ask(question, 'Aktualizace', () => key(env, 'Return')), { v: 'Nainstalovat' });
    assert.deepEqual(await ask(question, 'Aktualizace', async () => { await key(env, 'Tab'); await key(env, 'space'); }),
      { v: 'Později' });
    assert.deepEqual(await ask(question, 'Aktualizace', () => key(env, 'Escape')), { v: 'Později' });
  });

  test('standard sets answer their words; Escape is Cancel', async () => {
    const yesNo = { message: 'Opravdu?', title: 'Otázka', kind: 'WARNING', buttons: 'YesNo' };
    assert.deepEqual(await ask(yesNo, 'Otázka', () => key(env, 'Return')), { v: 'Yes' });
    assert.deepEqual(await ask(yesNo, 'Otázka', async () => { await key(env, 'Tab'); await key(env, 'space'); }), { v: 'No' });
    assert.deepEqual(await ask(yesNo, 'Otázka', () => key(env, 'Escape')), { v: 'Cancel' });
    const ok = { message: 'Hotovo.', title: 'Zpráva' };
    assert.deepEqual(await ask(ok, 'Zpráva', () => key(env, 'Return')), { v: 'Ok' });
    assert.deepEqual(await ask(ok, 'Zpráva', () => key(env, 'Escape')), { v: 'Cancel' });
  });

  test('a bad request is refused without a dialog', async () => {
    assert.deepEqual(await invokeIn(page, 'showMessageDialog', { title: 'x' }),
      { ok: false, error: 'command showMessageDialog missing required key message' });
    assert.deepEqual(await invokeIn(page, 'showSaveDialog', { options: { title: 5 } }),
      { ok: false, error: 'invalid args `options` for command `showSaveDialog`: invalid type: integer `5`, expected a string' });
  });
});
