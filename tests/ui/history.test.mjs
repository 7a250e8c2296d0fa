// The history: storage, the sidebar, clicks, clearing and a full quota.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  afterPaint,
  bridgeCalls,
  dataUrlOf,
  isHidden,
  pageSuite,
  picture,
  reloadApp,
  signInAs,
  text,
} from './harness.mjs';

const suite = pageSuite();

const session = { token: 'tok-r', storage: { qov_user: 'alice' } };
const withHistory = (value, extra = {}) => ({ ...session, ...extra, storage: { ...session.storage, qov_history: value } });
const entry = (i, size = 8) => ({ prompt: `p${i}`, dataUrl: 'data:image/png;base64,' + 'A'.repeat(size), ts: i });

const listed = (page) => page.$$eval('#history-list .h-prompt', (e) => e.map((x) => x.textContent));
// The sidebar once it lists `count` items: pictures read back from the library come a
// moment after the screen shows.
async function listedOnce(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#history-list .history-item').length === n, count).catch(() => {});
  return listed(page);
}
const stored = async (page) => {
  await afterPaint(page);
  return JSON.parse(await page.evaluate(() => localStorage.getItem('qov_history')));
};
const emptyText = (page) => page.$eval('#history-list', (e) => e.innerHTML);
const EMPTY = '<p class="history-empty">Zatím žádné obrázky.</p>';

async function generate(page, prompt) {
  await page.fill('#prompt-input', prompt);
  await page.click('#generate-btn');
  await page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
}

describe('history', () => {
  test('the 31st picture pushes out the oldest; 30 listed and stored, newest first', async () => {
    const thirty = Array.from({ length: 30 }, (_, i) => entry(i));
    const app = await suite.open({ bridge: withHistory(JSON.stringify(thirty)) });
    assert.equal((await listed(app.page)).length, 30);
    await generate(app.page, 'newest');
    const shown = await listed(app.page);
    assert.equal(shown.length, 30);
    assert.equal(shown[0], 'newest');
    assert.equal(shown[29], 'p28', 'p29, the oldest, is gone');
    const saved = await stored(app.page);
    assert.equal(saved.length, 30);
    assert.deepEqual(saved.map((e) => e.prompt), shown);
    await app.close();
  });

  test('the same prompt twice gives two entries', async () => {
    const app = await suite.open({ bridge: session });
    await generate(app.page, 'same');
    await generate(app.page, 'same');
    assert.deepEqual(await listed(app.page), ['same', 'same']);
    await app.close();
  });

  test('markup in a prompt stays text', async () => {
    const hostile = [{ prompt: `<img src=x onerror="window.__owned=1">'&"`, dataUrl: dataUrlOf('h'), ts: 1 }];
    const app = await suite.open({ bridge: withHistory(JSON.stringify(hostile)) });
    await generate(app.page, '<b>x</b>');
    const items = await app.page.$$eval('.history-item', (els) =>
      els.map((e) => ({ children: [...e.children].map((c) => c.tagName), prompt: e.querySelector('.h-prompt').textContent, src: e.querySelector('img').getAttribute('src'), alt: e.querySelector('img').getAttribute('alt') })),
    );
    assert.deepEqual(items[0], { children: ['IMG', 'DIV'], prompt: '<b>x</b>', src: dataUrlOf('pic-1'), alt: '' });
    assert.deepEqual(items[1], { children: ['IMG', 'DIV'], prompt: `<img src=x onerror="window.__owned=1">'&"`, src: dataUrlOf('h'), alt: '' });
    assert.equal(await app.page.locator('#history-list b').count(), 0);
    assert.equal(await app.page.evaluate(() => window.__owned), undefined);
    await app.close();
  });

  // Stored records that are not whole entries, each between two good ones (g0, g1, …).
  const good = (i) => JSON.stringify({ prompt: `g${i}`, dataUrl: dataUrlOf(`g${i}`), ts: 100 + i });
  const record = (fields) => JSON.stringify({ prompt: 'bad', dataUrl: dataUrlOf('bad'), ts: 1, ...fields });
  const deep = (n) => '['.repeat(n) + ']'.repeat(n);
  const damaged = [
    '5', 'null', '"x"', '[]', '{}',
    record({ prompt: 2 }), record({ prompt: undefined }), record({ prompt: null }),
    record({ ts: undefined }), record({ ts: '5' }), record({ ts: null }), record({ ts: { n: 1 } }), record({ ts: [1] }),
    '{"prompt":"bad","dataUrl":"data:image/png;base64,QUJD","ts":1e999}',
    `{"prompt":"bad","dataUrl":"data:image/png;base64,QUJD","ts":${deep(100000)}}`,
    record({ dataUrl: undefined }), record({ dataUrl: ['data:image/png;base64,QUJD'] }),
    record({ dataUrl: 'https://example.com/x.png' }),
    record({ dataUrl: 'javascript:window.__owned=3' }),
    record({ dataUrl: `x" onerror="window.__owned=2` }),
    record({ dataUrl: 'data:text/html;base64,PGI+eDwvYj4=' }),
    record({ dataUrl: 'data:image/svg+xml,<svg onload="window.__owned=4"/>' }),
    record({ dataUrl: 'data:image/png,QUJD' }),
    record({ dataUrl: 'data:image/png;base64,' }),
    record({ dataUrl: 'data:image/png;base64,QUJD*' }),
    record({ dataUrl: 'data:image/png;base64,QUJDR' }),
    record({ dataUrl: 'data:image/png;base64,YWJj,ignored' }),
    record({ dataUrl: 'data:image/png;base64,QQ==QUJD' }),
    record({ dataUrl: 'data:image/png" onerror="x;base64,QUJD' }),
    record({ dataUrl: 'data:;base64,QUJD' }),
  ];
  const interleaved = '[' + damaged.flatMap((bad, i) => [good(i), bad]).join(',') + ',' + good(damaged.length) + ']';
  const thousands = JSON.stringify(Array.from({ length: 5000 }, (_, i) => entry(i)));
  const odd = [
    { name: 'text that is not JSON', value: 'not json{', kept: [] },
    { name: 'a JSON object', value: '{"prompt":"a","dataUrl":"b"}', kept: [] },
    { name: 'a JSON string', value: '"text"', kept: [] },
    { name: 'JSON null', value: 'null', kept: [] },
    { name: 'an array of damaged records', value: `[${damaged.join(',')}]`, kept: [] },
    {
      name: 'an array with damaged records among good ones',
      value: interleaved,
      kept: Array.from({ length: damaged.length + 1 }, (_, i) => `g${i}`).slice(0, 30),
    },
    { name: '5 000 records', value: thousands, kept: Array.from({ length: 30 }, (_, i) => `p${i}`) },
    {
      name: 'records with white space in the base64 text and without closing "="',
      value: JSON.stringify([
        { prompt: 'spaced', dataUrl: 'data:image/png;base64,QUJD\nRA==', ts: 1 },
        { prompt: 'unpadded', dataUrl: 'data:image/jpeg;base64,QUJDRA', ts: 2 },
      ]),
      kept: ['spaced', 'unpadded'],
    },
  ];
  for (const c of odd) {
    test(`stored ${c.name}: whole records kept, newest 30 at most, the rest skipped; nothing breaks`, async () => {
      const app = await suite.open({ bridge: withHistory(c.value) });
      if (c.kept.length === 0) assert.equal(await emptyText(app.page), EMPTY);
      else assert.deepEqual(await listed(app.page), c.kept);
      assert.ok(await app.page.$$eval('#history-list img', (imgs) => imgs.every((i) => i.getAttribute('src').startsWith('data:image/'))));
      assert.equal(await app.page.evaluate(() => localStorage.getItem('qov_history')), c.value, 'loading changes nothing');
      assert.equal((await bridgeCalls(app.page, 'checkForUpdate')).length, 1, 'the main screen was entered whole');
      await generate(app.page, 'new');
      assert.match(await text(app.page, '#status'), /^Hotovo/);
      assert.deepEqual((await stored(app.page)).map((e) => e.prompt), ['new', ...c.kept].slice(0, 30));
      assert.equal(await app.page.evaluate(() => window.__owned), undefined);
      await app.close();
    });
  }

  test('a click shows the entry again: prompt, picture, save button and status, order unchanged', async () => {
    const entries = [
      { prompt: 'first', dataUrl: dataUrlOf('one'), ts: 2 },
      { prompt: 'second', dataUrl: dataUrlOf('two'), ts: 1 },
    ];
    const app = await suite.open({ bridge: withHistory(JSON.stringify(entries)) });
    app.service.generate = () => ({ status: 500, json: {} });
    await generate(app.page, 'fails');
    await app.page.locator('.history-item').nth(1).click();
    assert.equal(await app.page.inputValue('#prompt-input'), 'second');
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('two'));
    assert.equal(await isHidden(app.page, 'save-btn'), false);
    assert.equal(await isHidden(app.page, 'placeholder'), true);
    assert.equal(await text(app.page, '#status'), 'Zobrazen obrázek z historie.');
    assert.equal(await app.page.$eval('#status', (e) => e.classList.contains('error')), true, 'error marking stays');
    assert.deepEqual(await listed(app.page), ['first', 'second']);
    await app.close();
  });

  test('equal entries stay separate items, in order, after a sign-out and sign-in', async () => {
    const same = { prompt: 'same', dataUrl: dataUrlOf('one'), ts: 5 };
    const other = { prompt: 'other', dataUrl: dataUrlOf('two'), ts: 4 };
    // Same prompt, time and picture length, another picture: never shown through the
    // item of the entries above.
    const twin = { prompt: 'same', dataUrl: dataUrlOf('ONE'), ts: 5 };
    const app = await suite.open({ bridge: withHistory(JSON.stringify([same, other, twin, same])) });
    const pictures = () => app.page.$$eval('.history-item img', (imgs) => imgs.map((i) => i.getAttribute('src')));
    for (let round = 0; round < 2; round++) {
      await app.page.click('#logout-btn');
      await signInAs(app.page, 'alice', 'pw');
      assert.deepEqual(await listed(app.page), ['same', 'other', 'same', 'same'], `round ${round}`);
      assert.deepEqual(await pictures(), [same, other, twin, same].map((e) => e.dataUrl), `round ${round}`);
    }
    await generate(app.page, 'new');
    assert.deepEqual(await listed(app.page), ['new', 'same', 'other', 'same', 'same']);
    await app.page.locator('.history-item').nth(4).click();
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('one'));
    await app.page.locator('.history-item').nth(3).click();
    assert.equal(await app.page.getAttribute('#result-image', 'src'), dataUrlOf('ONE'));
    await app.close();
  });

  test('an entry still waiting for its write is stored when the page goes away', async () => {
    const app = await suite.open({ bridge: session });
    // No paint and no fallback timer: only leaving the page can write the entry.
    await app.page.evaluate(() => {
      window.requestAnimationFrame = () => 0;
      const setTimer = window.setTimeout;
      window.setTimeout = (f, ms, ...rest) => (ms >= 100 ? 0 : setTimer(f, ms, ...rest));
    });
    await generate(app.page, 'kept');
    assert.deepEqual(await listed(app.page), ['kept']);
    assert.equal(await app.page.evaluate(() => localStorage.getItem('qov_history')), null, 'not written yet');
    await reloadApp(app.page);
    assert.deepEqual(await listed(app.page), ['kept']);
    await app.close();
  });

  test('clear empties list and storage without confirmation, keeps the picture; a restart stays empty', async () => {
    const app = await suite.open({ bridge: session });
    await generate(app.page, 'a');
    await app.page.click('#clear-history');
    assert.equal(await emptyText(app.page), EMPTY);
    assert.equal(await app.page.evaluate(() => localStorage.getItem('qov_history')), '[]');
    assert.equal(await isHidden(app.page, 'result-image'), false);
    assert.equal(await isHidden(app.page, 'save-btn'), false);
    await reloadApp(app.page);
    assert.equal(await emptyText(app.page), EMPTY);
    await app.close();
  });
});

describe('history on a full storage quota', () => {
  const big = 3000;
  const answer = (name) => ({ status: 200, json: { mime_type: 'image/png', base64: name.padEnd(big, 'A') } });

  test('the longest newest-first prefix that fits is stored; memory and sidebar keep all', async () => {
    // Room for two pictures of this size, not three.
    const app = await suite.open({ bridge: { ...session, quota: 2 * big + 400 } });
    let n = 0;
    app.service.generate = () => answer(`p${++n}`);
    for (const p of ['a', 'b', 'c', 'd']) await generate(app.page, p);
    assert.deepEqual(await listed(app.page), ['d', 'c', 'b', 'a']);
    assert.deepEqual((await stored(app.page)).map((e) => e.prompt), ['d', 'c']);
    assert.match(await text(app.page, '#status'), /^Hotovo/, 'the user is not told');
    await reloadApp(app.page);
    assert.deepEqual(await listedOnce(app.page, 4), ['d', 'c', 'b', 'a'], 'what storage could not hold comes from the kept pictures');
    await app.close();
  });

  test('a picture too large to store even alone stays for the session; the stored list is not touched', async () => {
    // Thirty stored pictures and room for one more small one; the huge one alone is over the quota.
    const thirty = JSON.stringify(Array.from({ length: 30 }, (_, i) => ({ ...entry(i), ts: 100 - i })));
    const app = await suite.open({ bridge: { ...withHistory(thirty), quota: thirty.length + 600 } });
    const seeded = (await stored(app.page)).map((e) => e.prompt);
    app.service.generate = () => answer('huge');
    await generate(app.page, 'huge');
    assert.match(await text(app.page, '#status'), /^Hotovo/, 'the user is not told');
    assert.deepEqual((await listed(app.page)).slice(0, 2), ['huge', 'p0']);
    assert.equal((await listed(app.page)).length, 30);
    assert.equal(await app.page.evaluate(() => localStorage.getItem('qov_history')), thirty, 'stored value unchanged, the oldest included');

    // The next picture that fits is stored after the older ones; the huge one is left out.
    app.service.generate = () => ({ status: 200, json: picture('small') });
    await generate(app.page, 'small');
    assert.deepEqual((await listed(app.page)).slice(0, 3), ['small', 'huge', 'p0']);
    assert.deepEqual((await stored(app.page)).map((e) => e.prompt), ['small', ...seeded.slice(0, 28)]);
    await reloadApp(app.page);
    assert.deepEqual(await listedOnce(app.page, 30), ['small', 'huge', ...seeded.slice(0, 28)]);
    await app.close();
  });

  test('a picture too large to store, with nothing stored before: nothing is written', async () => {
    const app = await suite.open({ bridge: { ...session, quota: big / 2 } });
    app.service.generate = () => answer('huge');
    await generate(app.page, 'huge');
    assert.deepEqual(await listed(app.page), ['huge']);
    assert.equal(await stored(app.page), null);
    await reloadApp(app.page);
    assert.deepEqual(await listedOnce(app.page, 1), ['huge'], 'from the kept pictures alone');
    await app.close();
  });

  test('storage that refuses for another reason is ignored', async () => {
    const app = await suite.open({ bridge: session });
    await app.page.evaluate(() => {
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        if (k === 'qov_history') throw new DOMException('denied', 'SecurityError');
        return setItem.call(this, k, v);
      };
    });
    await generate(app.page, 'a');
    assert.deepEqual(await listed(app.page), ['a']);
    assert.match(await text(app.page, '#status'), /^Hotovo/);
    await app.close();
  });
});
