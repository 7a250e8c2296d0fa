// "Všechny obrázky": the kept pictures newest first, filtered as the user types, only the
// items in sight built, and each item opened, starred or removed with the mouse or keys.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCalls, pageSuite, text } from './harness.mjs';

const suite = pageSuite();
const session = { token: 'tok-r', storage: { qov_user: 'alice' } };

// A 1×1 PNG: each kept picture decodes.
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const kept = (prompt, ts, extra = {}) => ({
  id: `${ts}-${String(ts).padStart(8, '0').slice(-8)}`, prompt, model: 'm', ts, mime: 'image/png', base64: PIXEL,
  starred: false, damaged: false, ...extra,
});
const many = (count) => Array.from({ length: count }, (_, i) => kept(`obrázek ${count - i}`, 1_000_000 + count - i));

const shownPrompts = (page) => page.$$eval('#library-grid .library-item', (items) =>
  items.sort((a, b) => Number(a.getAttribute('aria-posinset')) - Number(b.getAttribute('aria-posinset')))
    .map((item) => item.querySelector('.h-prompt').textContent));

async function openLibrary(page) {
  await page.click('#library-btn');
  await page.waitForFunction(() => !document.getElementById('library-count').textContent.startsWith('Načítám'));
}

describe('all pictures', () => {
  test('lists every kept picture newest first, building only the items in sight', async () => {
    const app = await suite.open({ bridge: { ...session, pictures: many(2500) } });
    await openLibrary(app.page);
    assert.equal(await text(app.page, '#library-count'), '2500 obrázků');
    assert.equal(await app.page.evaluate(() => document.activeElement.id), 'library-filter');
    const first = await shownPrompts(app.page);
    assert.deepEqual(first.slice(0, 3), ['obrázek 2500', 'obrázek 2499', 'obrázek 2498']);
    assert.ok(first.length < 80, `${first.length} items built`);
    assert.equal((await bridgeCalls(app.page, 'listPictures')).filter((c) => c.args.count === 1000).length, 3, 'pages of 1000');
    // Scrolled to the end: the oldest are built, the first ones gone.
    await app.page.$eval('#library-grid', (grid) => { grid.scrollTop = grid.scrollHeight; });
    await app.page.waitForFunction(() => [...document.querySelectorAll('.library-item .h-prompt')].some((p) => p.textContent === 'obrázek 1'));
    const last = await shownPrompts(app.page);
    assert.ok(!last.includes('obrázek 2499') && last.length < 80, 'only the item that takes the focus stays from the top');
    assert.equal(await app.page.$eval('.library-item[aria-posinset="2500"]', (e) => e.getAttribute('aria-setsize')), '2500');
    await app.close();
  });

  test('typing filters by prompt, without regard to case or diacritics', async () => {
    const pictures = [kept('Západ slunce nad HRADEM', 5), kept('hrad v mlze', 4), kept('Žluťoučký kůň', 3), kept('<b>zapad</b>', 2)];
    const app = await suite.open({ bridge: { ...session, pictures } });
    await openLibrary(app.page);
    const cases = [
      ['zapad', ['Západ slunce nad HRADEM', '<b>zapad</b>']],
      ['HRAD', ['Západ slunce nad HRADEM', 'hrad v mlze']],
      ['zlutoucky KUN', ['Žluťoučký kůň']],
      ['  kůň ', ['Žluťoučký kůň']],
      ['<b>', ['<b>zapad</b>']],
      ['nic', []],
      ['', pictures.map((p) => p.prompt)],
    ];
    for (const [query, expected] of cases) {
      await app.page.fill('#library-filter', query);
      assert.deepEqual(await shownPrompts(app.page), expected, query);
    }
    await app.page.fill('#library-filter', 'nic');
    assert.equal(await text(app.page, '#library-count'), 'Nalezeno: 0');
    assert.equal(await text(app.page, '#library-empty'), 'Žádný obrázek neodpovídá hledání.');
    await app.close();
  });

  test('keys: arrows move, Space stars, O shows the file, Delete removes (from the history too), Enter opens at full size, Escape goes back', async () => {
    const pictures = [kept('c', 30), kept('b', 20), kept('a', 10)];
    const history = JSON.stringify([{ prompt: 'b', dataUrl: `data:image/png;base64,${PIXEL}`, ts: 20 }]);
    const app = await suite.open({ bridge: { ...session, pictures, storage: { ...session.storage, qov_history: history } } });
    await openLibrary(app.page);
    await app.page.keyboard.press('Tab');
    const focused = () => app.page.evaluate(() => document.activeElement.querySelector?.('.h-prompt')?.textContent);
    assert.equal(await focused(), 'c');
    await app.page.keyboard.press('ArrowRight');
    assert.equal(await focused(), 'b');
    await app.page.keyboard.press(' ');
    await app.page.waitForFunction(() => document.activeElement.querySelector('.library-star').getAttribute('aria-pressed') === 'true');
    assert.equal((await app.page.evaluate(() => window.__fake.calls().filter((c) => c.operation === 'setPictureStarred').map((c) => c.args)))[0].starred, true);

    await app.page.keyboard.press('o');
    await app.page.waitForFunction(() => window.__fake.calls().some((c) => c.operation === 'showKeptPicture'));
    assert.deepEqual((await bridgeCalls(app.page, 'showKeptPicture')).map((c) => c.args), [{ id: pictures[1].id }], 'its file shown');

    await app.page.keyboard.press('Delete');
    await app.page.waitForFunction(() => document.querySelectorAll('.library-item').length === 2);
    assert.deepEqual(await shownPrompts(app.page), ['c', 'a']);
    assert.equal(await focused(), 'a', 'the focus moves to the item now in its place');
    assert.deepEqual((await app.page.evaluate(() => window.__fake.pictures())).map((p) => p.prompt), ['c', 'a']);
    assert.deepEqual(await app.page.$$eval('#history-list .h-prompt', (e) => e.map((x) => x.textContent)), ['c', 'a'], 'its history entry went too');

    await app.page.keyboard.press('Enter');
    await app.page.waitForFunction(() => !document.getElementById('viewer').classList.contains('hidden'));
    assert.equal(await app.page.getAttribute('#result-image', 'src'), `data:image/png;base64,${PIXEL}`);
    assert.equal(await app.page.inputValue('#prompt-input'), 'a');
    assert.equal(await text(app.page, '#status'), 'Zobrazen obrázek z knihovny.');
    await app.page.keyboard.press('Escape');
    await openLibrary(app.page);
    await app.page.keyboard.press('Escape');
    assert.equal(await app.page.evaluate(() => document.getElementById('main-screen').classList.contains('hidden')), false);
    await app.close();
  });

  test('a star past the limit, a failed listing: said in the screen\'s status line, nothing else changes', async () => {
    const error = 'the starred pictures may not pass the limit (30 pictures, 67108864 bytes): unstar some first';
    const app = await suite.open({ bridge: { ...session, pictures: [kept('a', 1)], answers: { setPictureStarred: { error } } } });
    await openLibrary(app.page);
    await app.page.click('.library-star');
    await app.page.waitForFunction(() => document.getElementById('library-status').textContent.startsWith('Hvězdičku'));
    assert.equal(await text(app.page, '#library-status'), `Hvězdičku se nepodařilo změnit: ${error}`);
    assert.equal(await app.page.getAttribute('.library-star', 'aria-pressed'), 'false');
    await app.page.click('#library-back');
    await app.page.evaluate(() => { window.__fake.answers.listPictures = { error: 'failed to read /x: Permission denied' }; });
    await app.page.click('#library-btn');
    await app.page.waitForFunction(() => document.getElementById('library-status').textContent.startsWith('Obrázky'));
    assert.equal(await text(app.page, '#library-status'), 'Obrázky se nepodařilo načíst: failed to read /x: Permission denied');
    await app.close();
  });

  test('Ctrl+S saves the focused picture where the user chooses, Ctrl+C copies it; the screen says so', async () => {
    const path = '/home/u/Obrázky/zapad.png';
    const app = await suite.open({ bridge: { ...session, pictures: [kept('Západ', 7)], answers: { showSaveDialog: { result: path }, copyImageToClipboard: { result: null } } } });
    await openLibrary(app.page);
    await app.page.keyboard.press('Tab');
    await app.page.keyboard.press('Control+s');
    await app.page.waitForFunction(() => document.getElementById('library-status').textContent.startsWith('Uloženo'));
    assert.equal(await text(app.page, '#library-status'), `Uloženo do: ${path}`);
    const [dialog] = await bridgeCalls(app.page, 'showSaveDialog');
    assert.equal(dialog.args.options.defaultPath, 'Z_pad.png');
    const [write] = await bridgeCalls(app.page, 'writeBinaryFile');
    assert.deepEqual(write.args.bytes, [...Buffer.from(PIXEL, 'base64')], 'the bytes as kept');
    await app.page.keyboard.press('Control+c');
    await app.page.waitForFunction(() => document.getElementById('library-status').textContent.startsWith('Obrázek'));
    assert.equal(await text(app.page, '#library-status'), 'Obrázek zkopírován do schránky.');
    const [copy] = await bridgeCalls(app.page, 'copyImageToClipboard');
    assert.deepEqual(copy.args.bytes, [...Buffer.from(PIXEL, 'base64')]);
    assert.equal(await app.page.evaluate(() => document.getElementById('library-screen').classList.contains('hidden')), false, 'the screen stays');
    await app.close();
  });
});
