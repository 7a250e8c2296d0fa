// Generating a picture, the result view and the status line.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { afterPaint, bridgeCalls, dataUrlOf, isHidden, pageSuite, picture, signInAs, text } from './harness.mjs';

const suite = pageSuite();

const remembered = { token: 'tok-r', storage: { qov_user: 'alice' } };
const idle = (page) => page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
const statusOf = (page) =>
  page.$eval('#status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));

async function generate(page, prompt) {
  if (prompt !== undefined) await page.fill('#prompt-input', prompt);
  await page.click('#generate-btn');
  await idle(page);
}

describe('generation', () => {
  test('success: request, picture, history entry and status text', async () => {
    const app = await suite.open({ bridge: remembered });
    app.service.generate = () => ({ status: 200, json: picture('eagle', { model: 'm2', response_ms: 12345 }) });
    await generate(app.page, '  an eagle  ');
    const [request] = app.service.calls('/generate-image');
    assert.equal(request.method, 'POST');
    assert.deepEqual(request.body, { prompt: 'an eagle', aspect_ratio: '16:9' });
    assert.equal(request.headers.authorization, 'Bearer tok-r');
    assert.equal(request.headers['content-type'], 'application/json');
    assert.deepEqual(await statusOf(app.page), { text: 'Hotovo ✓  (model: m2, 12345 ms)', error: false });
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('eagle'));
    assert.equal(await isHidden(app.page, 'placeholder'), true);
    assert.equal(await isHidden(app.page, 'result-image'), false);
    assert.equal(await isHidden(app.page, 'save-btn'), false);
    assert.equal(await text(app.page, '.history-item .h-prompt'), 'an eagle', 'the trimmed prompt is stored');
    assert.equal(await app.page.inputValue('#prompt-input'), '  an eagle  ', 'the field is not cleared');
    await afterPaint(app.page);
    const stored = JSON.parse(await app.page.evaluate(() => localStorage.getItem('qov_history')));
    assert.deepEqual(Object.keys(stored[0]), ['prompt', 'dataUrl', 'ts']);
    assert.equal(stored[0].dataUrl, dataUrlOf('eagle'));
    assert.ok(Math.abs(stored[0].ts - Date.now()) < 60_000);
    await app.close();
  });

  const successTexts = [
    { answer: { model: undefined }, status: 'Hotovo ✓  (model: imagen, 1234 ms)' },
    { answer: { model: '' }, status: 'Hotovo ✓  (model: imagen, 1234 ms)' },
    { answer: { response_ms: 0 }, status: 'Hotovo ✓  (model: test-model, ? ms)' },
    { answer: { response_ms: undefined }, status: 'Hotovo ✓  (model: test-model, ? ms)' },
  ];
  test('success text falls back to "imagen" and "?"', async () => {
    const app = await suite.open({ bridge: remembered });
    for (const c of successTexts) {
      app.service.generate = () => ({ status: 200, json: picture('x', c.answer) });
      await generate(app.page);
      assert.equal((await statusOf(app.page)).text, c.status, JSON.stringify(c.answer));
    }
    await app.close();
  });

  test('a JPEG answer is shown and stored as a JPEG data URL', async () => {
    const app = await suite.open({ bridge: remembered });
    app.service.generate = () => ({ status: 200, json: picture('jpeg bytes', { mime_type: 'image/jpeg' }) });
    await generate(app.page);
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('jpeg bytes', 'image/jpeg'));
    assert.equal(await app.page.getAttribute('.history-item img', 'src'), dataUrlOf('jpeg bytes', 'image/jpeg'));
    await app.close();
  });

  const accepted = [
    { mime_type: 'image/webp', base64: 'UklGRg==' },
    { mime_type: 'image/svg+xml', base64: 'PHN2Zz4' },
    { mime_type: 'IMAGE/PNG', base64: 'iVBORw0KGgo+/w' },
    { mime_type: 'image/png', base64: 'QUJD\r\nRA==' },
  ];
  test('any image type and base64 text, with or without closing "=" and line breaks, is taken as it comes', async () => {
    const app = await suite.open({ bridge: remembered });
    for (const c of accepted) {
      app.service.generate = () => ({ status: 200, json: picture('x', c) });
      await generate(app.page);
      assert.match((await statusOf(app.page)).text, /^Hotovo/, c.mime_type);
      assert.equal(await app.page.getAttribute('#result-image', 'src'), `data:${c.mime_type};base64,${c.base64}`);
    }
    await app.close();
  });

  test('while generating: button disabled, save hidden, spinner and progress text', async () => {
    const app = await suite.open({ bridge: remembered });
    await generate(app.page); // a first picture, so the save button is showing
    let release;
    const held = new Promise((r) => (release = r));
    app.service.generate = async () => {
      await held;
      return { status: 200, json: picture('second') };
    };
    await app.page.click('#generate-btn');
    await app.page.waitForSelector('#status .spinner');
    const during = await app.page.evaluate(() => ({
      disabled: document.getElementById('generate-btn').disabled,
      saveHidden: document.getElementById('save-btn').classList.contains('hidden'),
      html: document.getElementById('status').innerHTML,
    }));
    assert.deepEqual(during, {
      disabled: true,
      saveHidden: true,
      html: '<span class="spinner"></span> Generuji obrázek… (může trvat 10–30 s)',
    });
    release();
    await idle(app.page);
    assert.equal(await isHidden(app.page, 'save-btn'), false);
    await app.close();
  });

  test('an empty prompt sends nothing and clears the error colour', async () => {
    const app = await suite.open({ bridge: remembered });
    app.service.generate = () => ({ status: 500, json: {} });
    await generate(app.page);
    assert.equal((await statusOf(app.page)).error, true);
    await generate(app.page, '    ');
    assert.deepEqual(await statusOf(app.page), { text: 'Napiš popis obrázku.', error: false });
    assert.equal(app.service.calls('/generate-image').length, 1);
    await app.close();
  });

  const failures = [
    { name: '500 without detail', answer: { status: 500, json: {} }, status: 'Chyba: Server vrátil 500' },
    { name: 'detail text', answer: { status: 422, json: { detail: 'Zakázaný obsah' } }, status: 'Chyba: Zakázaný obsah' },
    { name: 'detail list', answer: { status: 422, json: { detail: [1, 2] } }, status: 'Chyba: 1,2' },
    { name: 'detail object', answer: { status: 400, json: { detail: { a: 1 } } }, status: 'Chyba: [object Object]' },
    { name: 'empty detail', answer: { status: 429, json: { detail: '' } }, status: 'Chyba: Server vrátil 429' },
    { name: 'body not JSON', answer: { status: 502, body: 'Bad gateway' }, status: 'Chyba: Server vrátil 502' },
    { name: 'network failure', answer: 'abort', status: 'Chyba: Failed to fetch' },
    { name: '2xx body not JSON', answer: { status: 200, body: '<html>' }, status: /^Chyba: .*JSON/ },
    // A successful status with an answer that is not a picture is a failure too.
    ...[
      ['an array', [picture('x')]],
      ['a string', 'image/png'],
      ['JSON null', null],
      ['without mime_type', picture('x', { mime_type: undefined })],
      ['with a mime_type that is not text', picture('x', { mime_type: ['image/png'] })],
      ['with a mime_type that is not an image', picture('x', { mime_type: 'text/html' })],
      ['with a mime_type carrying parameters', picture('x', { mime_type: 'image/png;charset=x' })],
      ['with a mime_type carrying markup', picture('x', { mime_type: 'image/png"><b>' })],
      ['without base64', picture('x', { base64: undefined })],
      ['with a base64 that is not text', picture('x', { base64: 42 })],
      ['with an empty base64', picture('x', { base64: '' })],
      ['with a base64 holding other characters', picture('x', { base64: 'QUJD#' })],
      ['with a base64 holding a URL', picture('x', { base64: 'https://example.com/x.png' })],
      ['with a base64 of impossible length', picture('x', { base64: 'QUJDR' })],
      ['with padding in the middle', picture('x', { base64: 'QQ==QUJD' })],
    ].map(([what, json]) => ({
      name: `2xx answer ${what}`,
      answer: { status: 200, json },
      status: 'Chyba: Server vrátil neplatnou odpověď.',
    })),
  ];
  for (const c of failures) {
    test(`failure: ${c.name} — red status, earlier picture kept, save hidden, history unchanged`, async () => {
      const app = await suite.open({ bridge: remembered });
      await generate(app.page, 'first');
      app.service.generate = () => c.answer;
      await generate(app.page, 'second');
      const status = await statusOf(app.page);
      if (c.status instanceof RegExp) assert.match(status.text, c.status);
      else assert.equal(status.text, c.status);
      assert.equal(status.error, true);
      assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('pic-1'));
      assert.equal(await isHidden(app.page, 'save-btn'), true);
      assert.equal(await app.page.locator('.history-item').count(), 1);
      await afterPaint(app.page);
      assert.equal(JSON.parse(await app.page.evaluate(() => localStorage.getItem('qov_history'))).length, 1, 'nothing stored');
      assert.equal(await app.page.isDisabled('#generate-btn'), false);
      await app.close();
    });
  }

  test('a history click after a failure brings the save button back', async () => {
    const app = await suite.open({ bridge: remembered });
    await generate(app.page, 'first');
    app.service.generate = () => ({ status: 500, json: {} });
    await generate(app.page);
    await app.page.click('.history-item');
    assert.equal(await isHidden(app.page, 'save-btn'), false);
    await app.close();
  });

  test('401 signs out; the expiry text is still there after the next sign-in', async () => {
    // A remembered token the service no longer accepts.
    const app = await suite.open({ bridge: remembered });
    app.service.generate = () => ({ status: 401, json: { detail: 'expired' } });
    await app.page.$eval('#login-password', (e) => (e.value = 'typed'));
    await generate(app.page);
    assert.equal(await isHidden(app.page, 'login-screen'), false);
    assert.equal(await isHidden(app.page, 'main-screen'), true);
    assert.equal(await app.page.inputValue('#login-password'), '');
    assert.equal(await text(app.page, '#login-error'), '');
    assert.equal(await app.page.evaluate(() => localStorage.getItem('qov_user')), null);
    assert.equal(await app.page.evaluate(() => window.__fake.token()), null);
    assert.equal(await app.page.isDisabled('#generate-btn'), false);

    await signInAs(app.page, 'alice', 'pw');
    assert.deepEqual(await statusOf(app.page), { text: 'Relace vypršela, přihlas se znovu.', error: false });
    assert.ok((await bridgeCalls(app.page, 'forgetToken')).length >= 1);
    await app.close();
  });

  test('two quick Enters send two requests; both pictures reach the history', async () => {
    const app = await suite.open({ bridge: remembered });
    const releases = [];
    app.service.generate = (req) =>
      new Promise((resolve) => releases.push(() => resolve({ status: 200, json: picture(req.body.prompt) })));
    await app.page.fill('#prompt-input', 'one');
    await app.page.press('#prompt-input', 'Enter');
    await app.page.fill('#prompt-input', 'two');
    await app.page.press('#prompt-input', 'Enter');
    await app.page.waitForFunction(() => document.getElementById('generate-btn').disabled);
    while (releases.length < 2) await new Promise((r) => setTimeout(r, 20));
    releases[1]();
    await app.page.waitForSelector('.history-item');
    assert.equal(await app.page.isDisabled('#generate-btn'), false, 'the first to finish enables the button');
    releases[0]();
    await app.page.waitForFunction(() => document.querySelectorAll('.history-item').length === 2);
    assert.deepEqual(await app.page.$$eval('.h-prompt', (e) => e.map((x) => x.textContent)), ['one', 'two']);
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('one'), 'the last to arrive stays on screen');
    await app.close();
  });
});
