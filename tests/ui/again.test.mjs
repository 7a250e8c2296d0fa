// "Znovu": a new generation from the prompt of the picture on screen, by the control and by
// Ctrl+Shift+Enter, with every state of a generation, and when it cannot be used.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dataUrlOf, isHidden, pageSuite, picture } from './harness.mjs';

const suite = pageSuite();

const session = { token: 'tok-r', storage: { qov_user: 'alice' } };
const idle = (page) => page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
const statusOf = (page) => page.$eval('#status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
const listed = (page) => page.$$eval('#history-list .h-prompt', (e) => e.map((x) => x.textContent));
const again = (page) => page.$eval('#again-btn', (b) => ({ hidden: b.classList.contains('hidden'), disabled: b.disabled }));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// The service holds each answer until the test releases it.
function holdAnswers(app) {
  const releases = [];
  app.service.generate = (req) =>
    new Promise((resolve) => releases.push((answer = { status: 200, json: picture('again: ' + req.body.prompt) }) => resolve(answer)));
  return releases;
}

async function generate(page, prompt) {
  await page.fill('#prompt-input', prompt);
  await page.click('#generate-btn');
  await idle(page);
}

const ways = [
  { name: 'the control', again: (page) => page.click('#again-btn') },
  { name: 'Ctrl+Shift+Enter on the picture', again: (page) => page.focus('#result-image').then(() => page.keyboard.press('Control+Shift+Enter')) },
  // Typed text in the field does not count: the picture's prompt is generated, once.
  {
    name: 'Ctrl+Shift+Enter in the prompt field',
    again: (page) => page.fill('#prompt-input', 'something else').then(() => page.keyboard.press('Control+Shift+Enter')),
  },
];

describe('generating again', () => {
  for (const way of ways) {
    test(`${way.name}: the picture's prompt is sent as by "Generovat", with every state of a generation`, async () => {
      const app = await suite.open({ bridge: session });
      await generate(app.page, '  a red fox  ');
      const releases = holdAnswers(app);
      await way.again(app.page);
      await app.page.waitForSelector('#status .spinner');
      while (releases.length < 1) await pause(20);
      assert.equal(await app.page.inputValue('#prompt-input'), 'a red fox');
      assert.equal(await app.page.textContent('#status'), ' Generuji obrázek… (může trvat 10–30 s)');
      assert.equal(await isHidden(app.page, 'cancel-btn'), false);
      assert.equal(await app.page.isDisabled('#generate-btn'), true);
      assert.deepEqual(await again(app.page), { hidden: true, disabled: true });
      assert.equal(await isHidden(app.page, 'save-btn'), true);
      releases[0]();
      await idle(app.page);
      const requests = app.service.calls('/generate-image');
      assert.equal(requests.length, 2, 'one request more');
      assert.deepEqual(requests[1].body, requests[0].body);
      assert.deepEqual(requests[1].body, { prompt: 'a red fox', aspect_ratio: '16:9' });
      assert.equal(requests[1].headers.authorization, 'Bearer tok-r');
      assert.deepEqual(await statusOf(app.page), { text: 'Hotovo ✓  (model: test-model, 1234 ms)', error: false });
      assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('again: a red fox'));
      assert.deepEqual(await listed(app.page), ['a red fox', 'a red fox']);
      assert.deepEqual(await again(app.page), { hidden: false, disabled: false });
      await app.close();
    });
  }

  test('a picture shown from the history is generated again from its own prompt', async () => {
    const stored = [
      { prompt: 'owl at night', dataUrl: dataUrlOf('owl'), ts: 2 },
      { prompt: 'old lighthouse', dataUrl: dataUrlOf('lighthouse'), ts: 1 },
    ];
    const app = await suite.open({ bridge: { ...session, storage: { ...session.storage, qov_history: JSON.stringify(stored) } } });
    assert.deepEqual(await again(app.page), { hidden: true, disabled: false }, 'no picture on screen yet');
    await app.page.locator('.history-item').nth(1).click();
    await app.page.fill('#prompt-input', 'typed but not sent');
    await app.page.keyboard.press('Control+Shift+Enter');
    await idle(app.page);
    assert.deepEqual(app.service.calls('/generate-image').map((r) => r.body.prompt), ['old lighthouse']);
    assert.deepEqual(await listed(app.page), ['old lighthouse', 'owl at night', 'old lighthouse']);
    await app.close();
  });

  test('a failure and a cancel read as for "Generovat"; the control then waits for the next picture', async () => {
    const app = await suite.open({ bridge: session });
    await generate(app.page, 'fox');
    app.service.generate = () => ({ status: 500, json: { detail: 'Nejde to' } });
    await app.page.click('#again-btn');
    await idle(app.page);
    assert.deepEqual(await statusOf(app.page), { text: 'Chyba: Nejde to', error: true });
    assert.deepEqual(await again(app.page), { hidden: true, disabled: false }, 'hidden with "💾 Uložit" after a failure');
    assert.deepEqual(await listed(app.page), ['fox']);

    await app.page.locator('.history-item').click();
    const releases = holdAnswers(app);
    await app.page.click('#again-btn');
    await app.page.waitForSelector('#status .spinner');
    await app.page.keyboard.press('Escape');
    await idle(app.page);
    assert.deepEqual(await statusOf(app.page), { text: 'Generování zrušeno.', error: false });
    while (releases.length < 1) await pause(20);
    releases[0]();
    await pause(150);
    assert.deepEqual(await listed(app.page), ['fox']);
    await app.close();
  });
});

describe('when "Znovu" cannot be used', () => {
  test('no picture: the control is hidden and the key does nothing, in the prompt field too', async () => {
    const app = await suite.open({ bridge: session });
    assert.deepEqual(await again(app.page), { hidden: true, disabled: false });
    await app.page.keyboard.press('Control+Shift+Enter');
    await app.page.focus('#prompt-input');
    await app.page.keyboard.press('Control+Shift+Enter');
    await pause(150);
    assert.equal(app.service.calls('/generate-image').length, 0);
    assert.equal(await app.page.textContent('#status'), '');
    await app.close();
  });

  test('while generating the key starts nothing; a history picture shown meanwhile offers the control disabled', async () => {
    const app = await suite.open({ bridge: session });
    await generate(app.page, 'fox');
    const releases = holdAnswers(app);
    await app.page.fill('#prompt-input', 'second');
    await app.page.click('#generate-btn');
    await app.page.waitForSelector('#status .spinner');
    await app.page.keyboard.press('Control+Shift+Enter');
    await app.page.locator('.history-item').click();
    assert.deepEqual(await again(app.page), { hidden: false, disabled: true });
    await app.page.click('#again-btn', { force: true });
    await app.page.keyboard.press('Control+Shift+Enter');
    await pause(150);
    assert.equal(app.service.calls('/generate-image').length, 2);
    releases[0]();
    await idle(app.page);
    assert.deepEqual(await again(app.page), { hidden: false, disabled: false });
    await app.close();
  });
});

test('the control is named "Znovu" and its tooltip names its key', async () => {
  const app = await suite.open({ bridge: session });
  await generate(app.page, 'fox');
  const button = app.page.getByRole('button', { name: 'Znovu', exact: true });
  assert.equal(await button.getAttribute('id'), 'again-btn');
  assert.equal(await button.getAttribute('title'), 'Vygenerovat znovu ze stejného popisu (Ctrl+Shift+Enter)');
  assert.equal(await button.getAttribute('aria-keyshortcuts'), 'Control+Shift+Enter');
  await app.close();
});
