// Sign-in, the remembered session and sign-out.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCalls, isHidden, pageSuite, reloadApp, signInAs, text } from './harness.mjs';

const suite = pageSuite();

const storageItem = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const fakeToken = (page) => page.evaluate(() => window.__fake.token());

describe('sign-in', () => {
  test('trims the user name, sends the password as typed, enters the main screen', async () => {
    const app = await suite.open();
    await signInAs(app.page, '  alice  ', ' pw with spaces ');
    const [request] = app.service.calls('/auth/login');
    assert.equal(request.method, 'POST');
    assert.equal(request.headers['content-type'], 'application/json');
    assert.deepEqual(request.body, { username: 'alice', password: ' pw with spaces ' });
    assert.equal(await isHidden(app.page, 'main-screen'), false);
    assert.equal(await isHidden(app.page, 'login-screen'), true);
    assert.equal(await text(app.page, '#user-badge'), 'alice');
    assert.equal(await text(app.page, '#login-error'), '');
    assert.equal(await app.page.inputValue('#login-password'), ' pw with spaces ', 'the password stays until sign-out');
    await app.close();
  });

  test('the button shows "Přihlašuji…" and is disabled while the request runs', async () => {
    const app = await suite.open();
    let release;
    const held = new Promise((r) => (release = r));
    app.service.login = async () => {
      await held;
      return { status: 200, json: { access_token: 'tok-1' } };
    };
    await app.page.fill('#login-username', 'alice');
    await app.page.fill('#login-password', 'pw');
    await app.page.click('#login-btn');
    await app.page.waitForFunction(() => document.getElementById('login-btn').textContent === 'Přihlašuji…');
    assert.equal(await app.page.isDisabled('#login-btn'), true);
    release();
    await app.page.waitForFunction(() => document.getElementById('login-btn').textContent === 'Přihlásit se');
    assert.equal(await app.page.isDisabled('#login-btn'), false);
    await app.close();
  });

  test('Enter in the password field signs in, Enter in the user field does not; two quick Enters send two requests', async () => {
    const app = await suite.open();
    let release;
    const held = new Promise((r) => (release = r));
    app.service.login = async () => {
      await held;
      return { status: 200, json: { access_token: 'tok-1' } };
    };
    await app.page.fill('#login-username', 'alice');
    await app.page.fill('#login-password', 'pw');
    await app.page.press('#login-username', 'Enter');
    await app.page.press('#login-password', 'Enter');
    await app.page.press('#login-password', 'Enter');
    await app.page.waitForFunction(() => document.getElementById('login-btn').disabled);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(app.service.calls('/auth/login').length, 2);
    release();
    await app.page.waitForFunction(() => !document.getElementById('main-screen').classList.contains('hidden'));
    await app.page.waitForFunction(() => !document.getElementById('login-btn').disabled);
    await app.close();
  });

  const failures = [
    { name: 'empty password', user: 'alice', password: '', expect: 'Vyplňte uživatele i heslo.', sends: false },
    { name: 'user name of spaces only', user: '   ', password: 'pw', expect: 'Vyplňte uživatele i heslo.', sends: false },
    { name: 'detail text', answer: { status: 401, json: { detail: 'Neplatné přihlašovací údaje' } }, expect: 'Neplatné přihlašovací údaje' },
    { name: 'detail list', answer: { status: 422, json: { detail: ['a', 'b'] } }, expect: 'a,b' },
    { name: 'detail object', answer: { status: 400, json: { detail: { field: 'x' } } }, expect: '[object Object]' },
    { name: 'empty detail', answer: { status: 403, json: { detail: '' } }, expect: 'Přihlášení selhalo.' },
    { name: 'no detail', answer: { status: 500, json: { error: 'x' } }, expect: 'Přihlášení selhalo.' },
    { name: 'body not JSON', answer: { status: 502, body: '<html>Bad gateway</html>' }, expect: 'Přihlášení selhalo.' },
    { name: 'network failure', answer: 'abort', expect: 'Failed to fetch' },
    { name: '2xx body not JSON', answer: { status: 200, body: 'not json' }, expect: /JSON/ },
    { name: '2xx without access_token', answer: { status: 200, json: { token_type: 'bearer' } }, expect: 'Přihlášení selhalo.' },
    { name: '2xx with a non-text access_token', answer: { status: 200, json: { access_token: 42 } }, expect: 'Přihlášení selhalo.' },
    { name: '2xx with an empty access_token', answer: { status: 200, json: { access_token: '' } }, expect: 'Přihlášení selhalo.' },
    { name: '2xx JSON null', answer: { status: 200, json: null }, expect: 'Přihlášení selhalo.' },
    // A token that cannot go into an Authorization header as it is.
    ...[
      ['a line break', 'tok\r\nX-Injected: 1'],
      ['a line feed', 'tok\nx'],
      ['a space', 'tok en'],
      ['a tab', 'tok\ten'],
      ['a NUL', 'tok\u0000en'],
      ['a DEL', 'tok\u007fen'],
      ['a letter outside ASCII', 'tökén'],
      ['one character over 16 KiB', 'a'.repeat(16 * 1024 + 1)],
      ['megabytes', 'a'.repeat(3_000_000)],
    ].map(([what, token]) => ({
      name: `2xx with a token holding ${what}`,
      answer: { status: 200, json: { access_token: token } },
      expect: 'Přihlášení selhalo.',
    })),
    {
      name: 'token store refuses',
      bridge: { answers: { rememberToken: { error: 'The name org.freedesktop.secrets was not provided by any .service files' } } },
      expect: 'The name org.freedesktop.secrets was not provided by any .service files',
    },
    { name: 'token store fails with an empty text', bridge: { answers: { rememberToken: { error: '' } } }, expect: 'Chyba sítě.' },
  ];
  for (const c of failures) {
    test(`failure: ${c.name}`, async () => {
      const app = await suite.open({ bridge: { storage: { qov_user: 'old' }, ...c.bridge } });
      if (c.answer) app.service.login = () => c.answer;
      const user = c.user ?? 'alice';
      const password = c.password ?? 'pw';
      await signInAs(app.page, user, password);
      const shown = await text(app.page, '#login-error');
      if (c.expect instanceof RegExp) assert.match(shown, c.expect);
      else assert.equal(shown, c.expect);
      assert.equal(app.service.calls('/auth/login').length, c.sends === false ? 0 : 1);
      assert.equal(await isHidden(app.page, 'login-screen'), false);
      assert.equal(await isHidden(app.page, 'main-screen'), true);
      assert.equal(await text(app.page, '#login-btn'), 'Přihlásit se');
      assert.equal(await app.page.inputValue('#login-username'), user);
      assert.equal(await app.page.inputValue('#login-password'), password);
      if (!c.bridge) {
        // Nothing was remembered: the store is untouched and qov_user is as before.
        assert.deepEqual(await bridgeCalls(app.page, 'rememberToken'), []);
        assert.equal(await storageItem(app.page, 'qov_user'), 'old');
      }
      await app.close();
    });
  }

  test('any token of visible ASCII up to 16 KiB is taken, remembered and sent as it is', async () => {
    for (const token of ['eyJhbGciOiJIUzI1NiJ9.e30.ZRrHA1JJJW8opsbCGfG_HACGpVUMN_a9IV7pAx_Zmeo', `!"#$%&'()*+,-./:;<=>?@[\\]^_\`{|}~`, 'x'.repeat(16 * 1024)]) {
      const app = await suite.open();
      app.service.login = () => ({ status: 200, json: { access_token: token } });
      await signInAs(app.page, 'alice', 'pw');
      assert.equal(await text(app.page, '#login-error'), '', token.slice(0, 20));
      assert.equal(await fakeToken(app.page), token);
      await app.page.click('#generate-btn');
      await app.page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
      assert.equal(app.service.calls('/generate-image')[0].headers.authorization, 'Bearer ' + token);
      await app.close();
    }
  });

  test('a new attempt clears the previous error line', async () => {
    const app = await suite.open();
    await signInAs(app.page, 'alice', '');
    assert.equal(await text(app.page, '#login-error'), 'Vyplňte uživatele i heslo.');
    await signInAs(app.page, 'alice', 'pw');
    assert.equal(await text(app.page, '#login-error'), '');
    await app.close();
  });
});

describe('remembered session', () => {
  test('ticked: token to the protected store, user name to storage, restored after a restart without the service', async () => {
    const app = await suite.open({ bridge: { storage: { qov_jwt: 'plain-old' } } });
    await signInAs(app.page, 'alice', 'pw', { remember: true });
    assert.equal(await fakeToken(app.page), 'tok-1');
    assert.equal(await storageItem(app.page, 'qov_user'), 'alice');
    assert.equal(await storageItem(app.page, 'qov_jwt'), null);
    const stored = await app.page.evaluate(() => Object.entries(localStorage).flat().join('\n'));
    assert.ok(!stored.includes('tok-1'), 'no token text in web storage');

    await reloadApp(app.page);
    assert.equal(await isHidden(app.page, 'main-screen'), false);
    assert.equal(await text(app.page, '#user-badge'), 'alice');
    assert.equal(app.service.calls('/auth/login').length, 1, 'the restart asks the service nothing');
    assert.equal((await bridgeCalls(app.page, 'checkForUpdate')).length, 2, 'the update check runs at each entry');
    await app.close();
  });

  test('not ticked: the remembered halves are removed and a restart shows the sign-in screen', async () => {
    // A token without a user name is not restored, so the page starts on the sign-in screen.
    const app = await suite.open({ bridge: { token: 'older', storage: { qov_jwt: 'x' } } });
    await app.page.evaluate(() => localStorage.setItem('qov_user', 'old'));
    await signInAs(app.page, 'bob', 'pw', { remember: false });
    assert.equal(await isHidden(app.page, 'main-screen'), false);
    assert.equal(await fakeToken(app.page), null);
    assert.equal(await storageItem(app.page, 'qov_user'), null);
    assert.equal(await storageItem(app.page, 'qov_jwt'), null);
    assert.deepEqual(await bridgeCalls(app.page, 'rememberToken'), []);
    await reloadApp(app.page);
    assert.equal(await isHidden(app.page, 'login-screen'), false);
    await app.close();
  });

  const restores = [
    { name: 'token and user name', token: 't', storage: { qov_user: 'alice' }, main: true },
    { name: 'token only', token: 't', storage: {}, main: false },
    { name: 'user name only', token: null, storage: { qov_user: 'alice' }, main: false },
    { name: 'empty user name', token: 't', storage: { qov_user: '' }, main: false },
    { name: 'recallToken fails', token: 't', storage: { qov_user: 'alice' }, answers: { recallToken: { error: 'no store' } }, main: false },
    { name: 'plain qov_jwt migrates into the store', token: null, storage: { qov_user: 'alice', qov_jwt: 'legacy' }, main: true, storeAfter: 'legacy', jwtAfter: null },
    { name: 'store wins over qov_jwt', token: 't', storage: { qov_user: 'alice', qov_jwt: 'legacy' }, main: true, storeAfter: 't', jwtAfter: 'legacy' },
    { name: 'empty qov_jwt is no token', token: null, storage: { qov_user: 'alice', qov_jwt: '' }, main: false },
    { name: 'qov_jwt without user name still migrates', token: null, storage: { qov_jwt: 'legacy' }, main: false, storeAfter: 'legacy', jwtAfter: null },
    { name: 'a remembered token holding a line break', token: 'a\r\nb', storage: { qov_user: 'alice' }, main: false },
    { name: 'a remembered token over 16 KiB', token: 'a'.repeat(16 * 1024 + 1), storage: { qov_user: 'alice' }, main: false },
    { name: 'qov_jwt holding a space', token: null, storage: { qov_user: 'alice', qov_jwt: 'a b' }, main: false, storeAfter: null, jwtAfter: 'a b' },
    { name: 'a bad remembered token and a good qov_jwt', token: 'a b', storage: { qov_user: 'alice', qov_jwt: 'legacy' }, main: true, storeAfter: 'legacy', jwtAfter: null },
  ];
  for (const c of restores) {
    test(`start-up with ${c.name}`, async () => {
      const app = await suite.open({ bridge: { token: c.token, storage: c.storage, answers: c.answers } });
      assert.equal(await isHidden(app.page, 'main-screen'), !c.main);
      assert.equal(await isHidden(app.page, 'login-screen'), c.main);
      if (c.main) assert.equal(await text(app.page, '#user-badge'), c.storage.qov_user);
      if ('storeAfter' in c) assert.equal(await fakeToken(app.page), c.storeAfter);
      if ('jwtAfter' in c) assert.equal(await storageItem(app.page, 'qov_jwt'), c.jwtAfter);
      assert.equal(app.service.calls('/auth/login').length, 0);
      assert.equal((await bridgeCalls(app.page, 'checkForUpdate')).length, c.main ? 1 : 0);
      await app.close();
    });
  }

  test('a restored token goes with the first generation', async () => {
    const app = await suite.open({ bridge: { token: 'restored', storage: { qov_user: 'alice' } } });
    await app.page.click('#generate-btn');
    await app.page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
    assert.equal(app.service.calls('/generate-image')[0].headers.authorization, 'Bearer restored');
    await app.close();
  });
});

describe('storage quota and sign-in', () => {
  const entry = (i) => ({ prompt: `p${i}`, dataUrl: 'data:image/png;base64,' + 'A'.repeat(1000), ts: i });
  const history = JSON.stringify([0, 1, 2, 3].map(entry));

  test('ticked sign-in with a full quota drops the oldest stored entries to fit the user name', async () => {
    const app = await suite.open({ bridge: { quota: history.length + 20, storage: { qov_history: history } } });
    await signInAs(app.page, 'a-long-user-name', 'pw', { remember: true });
    assert.equal(await text(app.page, '#login-error'), '');
    assert.equal(await isHidden(app.page, 'main-screen'), false);
    assert.equal(await storageItem(app.page, 'qov_user'), 'a-long-user-name');
    const stored = JSON.parse(await storageItem(app.page, 'qov_history'));
    assert.deepEqual(
      stored.map((e) => e.prompt),
      ['p0', 'p1', 'p2'],
      'only the oldest entry gave way',
    );
    assert.equal(await app.page.locator('.history-item').count(), 3);
    await app.close();
  });

  test('with no history to drop, the storage error is shown and the sign-in screen stays', async () => {
    const app = await suite.open({ bridge: { quota: 10 } });
    await signInAs(app.page, 'a-long-user-name', 'pw', { remember: true });
    assert.match(await text(app.page, '#login-error'), /exceeded the quota/);
    assert.equal(await isHidden(app.page, 'login-screen'), false);
    await app.close();
  });

  test('an unticked sign-in succeeds with a full quota and keeps the stored history', async () => {
    const app = await suite.open({ bridge: { quota: history.length, storage: { qov_history: history } } });
    await signInAs(app.page, 'alice', 'pw', { remember: false });
    assert.equal(await isHidden(app.page, 'main-screen'), false);
    assert.equal(JSON.parse(await storageItem(app.page, 'qov_history')).length, 4);
    await app.close();
  });
});

describe('sign-out', () => {
  test('forgets the session but leaves the picture, the history, the user field and the banner', async () => {
    const app = await suite.open({
      bridge: { answers: { checkForUpdate: { result: { rid: 7, version: '1.2.0', currentVersion: '1.0.1' } } } },
    });
    await signInAs(app.page, 'alice', 'pw', { remember: true });
    await app.page.click('#generate-btn');
    await app.page.waitForSelector('.history-item');
    await app.page.waitForFunction(() => !document.getElementById('update-banner').classList.contains('hidden'));

    await app.page.click('#logout-btn');
    assert.equal(await isHidden(app.page, 'login-screen'), false);
    assert.equal(await isHidden(app.page, 'main-screen'), true);
    assert.equal(await app.page.inputValue('#login-password'), '');
    assert.equal(await app.page.inputValue('#login-username'), 'alice');
    assert.equal(await fakeToken(app.page), null);
    assert.equal(await storageItem(app.page, 'qov_user'), null);
    assert.equal(await isHidden(app.page, 'update-banner'), false, 'the banner stays over the sign-in screen');
    assert.equal(app.service.calls('/auth/login').length, 1, 'nothing is sent at sign-out');

    await signInAs(app.page, 'bob', 'pw2', { remember: true });
    assert.equal(await text(app.page, '#user-badge'), 'bob');
    assert.equal(await isHidden(app.page, 'result-image'), false, 'the previous picture is still shown');
    assert.equal(await isHidden(app.page, 'save-btn'), false);
    assert.equal(await app.page.locator('.history-item').count(), 1, 'the history is shared');
    assert.equal((await bridgeCalls(app.page, 'checkForUpdate')).length, 2);
    assert.equal(app.service.calls('/generate-image').length, 1);
    await app.close();
  });

  test('a failing forgetToken does not stop the sign-out', async () => {
    const app = await suite.open({
      bridge: { token: 't', storage: { qov_user: 'alice' }, answers: { forgetToken: { error: 'store gone' } } },
    });
    await app.page.click('#logout-btn');
    assert.equal(await isHidden(app.page, 'login-screen'), false);
    assert.equal(await storageItem(app.page, 'qov_user'), null);
    assert.deepEqual(app.pageErrors, []);
    await app.close();
  });
});
