// Sign-in, generation and the remembered session in the real window against the dev service.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { filesContaining } from './hardening.mjs';
import { environment, invokeIn, startService } from './harness.mjs';

const text = (id) => `document.getElementById(${JSON.stringify(id)}).textContent`;

describe('session and generation in the real window', () => {
  let env;
  let service;
  let page;
  before(async () => {
    service = await startService();
    env = await environment();
    page = await env.start();
  });
  after(async () => {
    await env?.stop();
    service?.stop();
  });

  test('sign in with the box ticked, generate, and see the picture and the history entry', async () => {
    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
    await page.type('#login-username', '  demo  ');
    await page.type('#login-password', 'velumo-demo');
    await page.click('#login-btn');
    await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'main screen' });
    assert.equal(await page.run(new Function(`return ${text('user-badge')}`)), 'demo');

    await page.run(() => { document.getElementById('prompt-input').value = 'Hrad na útesu'; });
    await page.click('#generate-btn');
    const status = await page.waitFor(() => {
      const s = document.getElementById('status').textContent;
      return s.startsWith('Hotovo') || s.startsWith('Chyba') ? s : false;
    }, { what: 'generation', timeoutMs: 30000 });
    assert.match(status, /^Hotovo ✓ {2}\(model: velumo-landscape-1, \d+ ms\)$/);
    await page.afterPaint();
    const view = await page.run(() => ({
      src: document.getElementById('result-image').getAttribute('src').slice(0, 22),
      saveShown: !document.getElementById('save-btn').classList.contains('hidden'),
      items: [...document.querySelectorAll('#history-list .history-item .h-prompt')].map((e) => e.textContent),
      stored: JSON.parse(localStorage.getItem('qov_history')).map((e) => Object.keys(e).join(',')),
      user: localStorage.getItem('qov_user'),
    }));
    assert.deepEqual(view, {
      src: 'data:image/png;base64,', saveShown: true, items: ['Hrad na útesu'], stored: ['prompt,dataUrl,ts'], user: 'demo',
    });
  });

  test('a restart opens the main screen without asking the service, with the history', async () => {
    await service.control(undefined, '/reset-stats');
    page = await env.restart();
    await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'restored main screen' });
    const state = await page.run(() => ({
      user: document.getElementById('user-badge').textContent,
      items: document.querySelectorAll('#history-list .history-item').length,
    }));
    assert.deepEqual(state, { user: 'demo', items: 1 });
    const stats = await service.stats();
    assert.equal(stats.paths['/auth/login'] ?? 0, 0);
    assert.equal(stats.paths['/generate-image'] ?? 0, 0);
  });

  test('the token is kept only in the secret store, never in plain text under HOME', async () => {
    const recalled = await invokeIn(page, 'recallToken');
    assert.equal(recalled.ok, true);
    assert.ok(typeof recalled.value === 'string' && recalled.value.length >= 20);
    assert.equal(await page.run(() => localStorage.getItem('qov_jwt')), null);
    // The keyring encrypts its file; web storage holds only the user name.
    assert.deepEqual(filesContaining(env.home, Buffer.from(recalled.value)), []);
  });

  test('an expired token signs out at the next generation with the expiry text', async () => {
    await service.control(undefined, '/expire-tokens');
    await page.click('#generate-btn');
    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-out' });
    assert.equal(await page.run(() => document.getElementById('status').textContent), 'Relace vypršela, přihlas se znovu.');
  });

  test('signing out forgets the remembered session', async () => {
    // Sign in again (box ticked; this page was restored, so its user field is empty), then out.
    await page.type('#login-username', 'alice');
    await page.type('#login-password', 'alice-pass');
    await page.click('#login-btn');
    await page.waitFor(() => !document.getElementById('main-screen').classList.contains('hidden'), { what: 'main screen' })
      .catch(async (e) => { throw new Error(`${e.message}: ${await page.run(() => document.getElementById('login-error').textContent + '|' + document.getElementById('login-password').value + '|' + document.getElementById('login-username').value)}`); });
    assert.equal(await page.run(() => document.getElementById('user-badge').textContent), 'alice');
    assert.equal(await page.run(() => document.querySelectorAll('#history-list .history-item').length), 1, 'history is shared');
    await page.click('#logout-btn');
    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen' });
    assert.deepEqual(await invokeIn(page, 'recallToken'), { ok: true, value: null });
    assert.equal(await page.run(() => localStorage.getItem('qov_user')), null);
    page = await env.restart();
    await page.waitFor(() => !document.getElementById('login-screen').classList.contains('hidden'), { what: 'sign-in screen after restart' });
  });
});
