// Cancelling a generation, the keyboard shortcuts of the main screen, where the focus
// goes, and removing one history entry.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCalls, dataUrlOf, isHidden, pageSuite, picture, signInAs } from './harness.mjs';

const suite = pageSuite();

const session = { token: 'tok-r', storage: { qov_user: 'alice' } };
const idle = (page) => page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
const statusOf = (page) => page.$eval('#status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.className);
const listed = (page) => page.$$eval('#history-list .h-prompt', (e) => e.map((x) => x.textContent));
const storedPrompts = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('qov_history') ?? '[]').map((e) => e.prompt));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// The service holds each answer until the test releases it.
function holdAnswers(app) {
  const releases = [];
  app.service.generate = (req) => new Promise((resolve) => releases.push(() => resolve({ status: 200, json: picture(req.body.prompt) })));
  return releases;
}

describe('cancelling a generation', () => {
  const ways = [
    { name: 'Escape', cancel: (page) => page.keyboard.press('Escape') },
    { name: 'the "Zrušit" control', cancel: (page) => page.click('#cancel-btn') },
  ];
  for (const way of ways) {
    test(`${way.name}: cancel text, button back, late answer ignored, next generation unaffected`, async () => {
      const app = await suite.open({ bridge: session });
      const releases = holdAnswers(app);
      assert.equal(await isHidden(app.page, 'cancel-btn'), true);
      await app.page.fill('#prompt-input', 'regretted');
      await app.page.click('#generate-btn');
      await app.page.waitForSelector('#status .spinner');
      assert.equal(await isHidden(app.page, 'cancel-btn'), false);
      while (releases.length < 1) await pause(20);
      await way.cancel(app.page);
      await idle(app.page);
      assert.deepEqual(await statusOf(app.page), { text: 'Generování zrušeno.', error: false });
      assert.equal(await isHidden(app.page, 'cancel-btn'), true);
      releases[0]();
      await pause(200);
      assert.deepEqual(await statusOf(app.page), { text: 'Generování zrušeno.', error: false });
      assert.equal(await app.page.locator('.history-item').count(), 0);
      assert.equal(await app.page.getAttribute('#result-image', 'src'), null);
      assert.equal(await isHidden(app.page, 'save-btn'), true);

      app.service.generate = () => ({ status: 200, json: picture('second') });
      await app.page.fill('#prompt-input', 'second');
      await app.page.click('#generate-btn');
      await idle(app.page);
      assert.deepEqual(await statusOf(app.page), { text: 'Hotovo ✓  (model: test-model, 1234 ms)', error: false });
      assert.deepEqual(await listed(app.page), ['second']);
      assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('second'));
      await app.close();
    });
  }

  test('Escape with no generation under way changes nothing', async () => {
    const app = await suite.open({ bridge: session });
    await app.page.fill('#prompt-input', 'x');
    await app.page.click('#generate-btn');
    await idle(app.page);
    await app.page.keyboard.press('Escape');
    assert.deepEqual(await statusOf(app.page), { text: 'Hotovo ✓  (model: test-model, 1234 ms)', error: false });
    await app.close();
  });

  test('two requests under way: one Escape cancels both, neither answer is kept', async () => {
    const app = await suite.open({ bridge: session });
    const releases = holdAnswers(app);
    for (const prompt of ['one', 'two']) {
      await app.page.fill('#prompt-input', prompt);
      await app.page.press('#prompt-input', 'Enter');
    }
    while (releases.length < 2) await pause(20);
    await app.page.keyboard.press('Escape');
    await idle(app.page);
    releases.forEach((release) => release());
    await pause(200);
    assert.equal(await app.page.locator('.history-item').count(), 0);
    assert.equal((await statusOf(app.page)).text, 'Generování zrušeno.');
    await app.close();
  });
});

describe('shortcuts', () => {
  test('Ctrl+Enter generates from anywhere on the main screen, once from the prompt field', async () => {
    const app = await suite.open({ bridge: session });
    await app.page.locator('#history-list').click();
    await app.page.keyboard.press('Control+Enter');
    await idle(app.page);
    assert.equal(app.service.calls('/generate-image').length, 1);
    await app.page.focus('#prompt-input');
    await app.page.keyboard.press('Control+Enter');
    await idle(app.page);
    await pause(100);
    assert.equal(app.service.calls('/generate-image').length, 2);
    await app.close();
  });

  test('Ctrl+S saves the picture on screen like the button; nothing without a picture', async () => {
    const app = await suite.open({ bridge: session });
    await app.page.keyboard.press('Control+s');
    assert.deepEqual(await bridgeCalls(app.page, 'showSaveDialog'), []);
    await app.page.fill('#prompt-input', 'a cat');
    await app.page.click('#generate-btn');
    await idle(app.page);
    await app.page.keyboard.press('Control+s');
    await app.page.waitForFunction(() => window.__fake.calls().some((c) => c.operation === 'showSaveDialog'));
    const [call] = await bridgeCalls(app.page, 'showSaveDialog');
    assert.equal(call.args.options.defaultPath, 'a_cat.png');
    await app.close();
  });

  test('Ctrl+L puts the focus into the prompt field', async () => {
    const app = await suite.open({ bridge: session });
    await app.page.focus('#logout-btn');
    await app.page.keyboard.press('Control+l');
    assert.equal(await focused(app.page), 'prompt-input');
    await app.close();
  });

  test('the sign-in screen has no shortcuts', async () => {
    const app = await suite.open();
    await app.page.focus('#login-username');
    await app.page.keyboard.press('Control+Enter');
    await app.page.keyboard.press('Control+l');
    await pause(100);
    assert.equal(app.service.calls('/generate-image').length, 0);
    assert.equal(await focused(app.page), 'login-username');
    await app.close();
  });
});

describe('focus', () => {
  test('after sign-in the prompt field, after sign-out the user-name field', async () => {
    const app = await suite.open();
    await signInAs(app.page);
    assert.equal(await focused(app.page), 'prompt-input');
    await app.page.click('#logout-btn');
    assert.equal(await focused(app.page), 'login-username');
    await app.close();
  });

  test('Tab reaches the history items; Enter and Space open one', async () => {
    const stored = [
      { prompt: 'p0', dataUrl: dataUrlOf('p0'), ts: 2 },
      { prompt: 'p1', dataUrl: dataUrlOf('p1'), ts: 1 },
    ];
    const app = await suite.open({ bridge: { ...session, storage: { ...session.storage, qov_history: JSON.stringify(stored) } } });
    await app.page.focus('#clear-history');
    await app.page.keyboard.press('Tab');
    assert.equal(await app.page.evaluate(() => document.activeElement.textContent), 'p0');
    await app.page.keyboard.press('Enter');
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('p0'));
    await app.page.keyboard.press('Tab');
    await app.page.keyboard.press(' ');
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('p1'));
    assert.equal(await app.page.inputValue('#prompt-input'), 'p1');
    assert.equal((await statusOf(app.page)).text, 'Zobrazen obrázek z historie.');
    await app.close();
  });
});

describe('removing one history entry', () => {
  const entries = (n) => Array.from({ length: n }, (_, i) => ({ prompt: `p${i}`, dataUrl: dataUrlOf(`p${i}`), ts: 100 - i }));
  const withHistory = (list, extra = {}) => ({ ...session, ...extra, storage: { ...session.storage, qov_history: JSON.stringify(list) } });

  const ways = [
    { name: 'Delete on the focused item', remove: (page, i) => page.locator('.history-item').nth(i).press('Delete') },
    { name: 'the remove mark', remove: (page, i) => page.locator('.history-item').nth(i).hover().then(() => page.locator('.h-remove').nth(i).click()) },
  ];
  for (const way of ways) {
    for (const index of [0, 1, 2]) {
      test(`${way.name}, entry ${index} of 3: gone from the list and storage at once, the picture stays`, async () => {
        const app = await suite.open({ bridge: withHistory(entries(3)) });
        await app.page.locator('.history-item').nth(index).click();
        const status = await statusOf(app.page);
        await way.remove(app.page, index);
        const want = ['p0', 'p1', 'p2'].filter((_, i) => i !== index);
        assert.deepEqual(await listed(app.page), want);
        assert.deepEqual(await storedPrompts(app.page), want, 'stored without waiting for a paint');
        assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf(`p${index}`));
        assert.equal(await isHidden(app.page, 'save-btn'), false);
        assert.deepEqual(await statusOf(app.page), status);
        await app.close();
      });
    }
  }

  test('Delete moves the focus to the item in its place; the last one leaves the empty text', async () => {
    const app = await suite.open({ bridge: withHistory(entries(2)) });
    await app.page.locator('.history-item').nth(0).press('Delete');
    assert.equal(await app.page.evaluate(() => document.activeElement.textContent), 'p1');
    await app.page.keyboard.press('Delete');
    assert.equal(await app.page.$eval('#history-list', (e) => e.innerHTML), '<p class="history-empty">Zatím žádné obrázky.</p>');
    assert.equal(await focused(app.page), 'prompt-input');
    assert.deepEqual(await storedPrompts(app.page), []);
    await app.close();
  });

  test('removing right after a generation keeps the new entry, waiting for its write', async () => {
    const app = await suite.open({ bridge: withHistory(entries(2)) });
    await app.page.fill('#prompt-input', 'new');
    await app.page.click('#generate-btn');
    await idle(app.page);
    // In one task, before the deferred write of the new entry has run.
    await app.page.evaluate(() => {
      const item = document.querySelectorAll('.history-item')[2];
      item.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true }));
    });
    assert.deepEqual(await listed(app.page), ['new', 'p0']);
    assert.deepEqual(await storedPrompts(app.page), ['new', 'p0']);
    await app.close();
  });

  test('equal entries: the removed one goes, its twin stays', async () => {
    const twin = { prompt: 'same', dataUrl: dataUrlOf('same'), ts: 5 };
    const app = await suite.open({ bridge: withHistory([twin, twin, { ...twin, prompt: 'other' }]) });
    await app.page.locator('.history-item').nth(1).press('Delete');
    assert.deepEqual(await listed(app.page), ['same', 'other']);
    assert.deepEqual(await storedPrompts(app.page), ['same', 'other']);
    await app.close();
  });

  test('with a full quota, removing makes room for an older entry that did not fit', async () => {
    // Each entry about 1 000 characters; the quota holds two of them next to the user name.
    const big = (i) => ({ prompt: `b${i}`, dataUrl: 'data:image/png;base64,' + 'A'.repeat(1000), ts: 10 - i });
    const app = await suite.open({ bridge: withHistory([big(0), big(1)], { quota: 2200 }) });
    await app.page.fill('#prompt-input', 'b-new');
    app.service.generate = () => ({ status: 200, json: { ...picture('x'), base64: 'A'.repeat(1000) } });
    await app.page.click('#generate-btn');
    await idle(app.page);
    await app.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done))));
    assert.deepEqual(await storedPrompts(app.page), ['b-new', 'b0']);
    await app.page.locator('.history-item').nth(0).press('Delete');
    assert.deepEqual(await listed(app.page), ['b0', 'b1']);
    assert.deepEqual(await storedPrompts(app.page), ['b0', 'b1']);
    await app.close();
  });
});
