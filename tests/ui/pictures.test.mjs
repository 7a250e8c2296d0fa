// The history's pictures in the host's library (the fake bridge holds it like the host,
// across reloads): each new picture kept whole, removed and cleared with its entry, the
// sidebar's newest 30 brought back after a restart, an earlier history taken over.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { afterPaint, bridgeCalls, dataUrlOf, pageSuite, picture, reloadApp, text } from './harness.mjs';

const suite = pageSuite();

const session = { token: 'tok-r', storage: { qov_user: 'alice' } };
const stored = (entries) => ({ ...session, storage: { ...session.storage, qov_history: JSON.stringify(entries) } });
const entry = (name, ts) => ({ prompt: name, dataUrl: dataUrlOf(`bytes of ${name}`), ts });
const kept = (name, ts, extra = {}) => ({
  id: `${ts}-0000000${ts % 10}`, prompt: name, model: 'm', ts, mime: 'image/png',
  base64: Buffer.from(`bytes of ${name}`).toString('base64'), starred: false, damaged: false, ...extra,
});

const listed = (page) => page.$$eval('#history-list .h-prompt', (e) => e.map((x) => x.textContent));
async function listedOnce(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#history-list .history-item').length === n, count).catch(() => {});
  return listed(page);
}
const library = (page) => page.evaluate(() => window.__fake.pictures());
// Waits until the library holds `count` pictures (keeping is a call the page does not wait for).
async function libraryOnce(page, count) {
  await page.waitForFunction((n) => window.__fake.pictures().length === n, count).catch(() => {});
  return library(page);
}

async function generate(page, prompt) {
  await page.fill('#prompt-input', prompt);
  await page.click('#generate-btn');
  await page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
}

describe('kept pictures', () => {
  test('each new picture is kept whole with its prompt, model, time and type', async () => {
    const app = await suite.open({ bridge: session });
    app.service.generate = () => ({ status: 200, json: picture('první', { mime_type: 'image/jpeg', model: 'm2' }) });
    await generate(app.page, 'Hrad na útesu');
    app.service.generate = () => ({ status: 200, json: picture('druhý', { model: undefined }) });
    await generate(app.page, 'Hrad <b>v noci</b>');
    const pictures = await libraryOnce(app.page, 2);
    const shown = await app.page.evaluate(() => JSON.parse(localStorage.getItem('qov_history')));
    assert.deepEqual(pictures.map(({ prompt, model, mime, base64, ts }) => ({ prompt, model, mime, base64, ts })), [
      { prompt: 'Hrad <b>v noci</b>', model: null, mime: 'image/png', base64: Buffer.from('druhý').toString('base64'), ts: shown[0].ts },
      { prompt: 'Hrad na útesu', model: 'm2', mime: 'image/jpeg', base64: Buffer.from('první').toString('base64'), ts: shown[1].ts },
    ]);
    assert.deepEqual(Object.keys(shown[0]), ['prompt', 'dataUrl', 'ts'], 'the stored history keeps its form');
    await app.close();
  });

  test('a keep that fails is said in the status line; the picture stays in the sidebar', async () => {
    const error = 'failed to write /home/u/.local/share/cz.qov.velumo/pictures/1-0.png: No space left on device';
    const app = await suite.open({ bridge: { ...session, answers: { keepPicture: { error } } } });
    await generate(app.page, 'plný disk');
    await app.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Obrázek'));
    assert.equal(await text(app.page, '#status'), `Obrázek se nepodařilo uložit do knihovny: ${error}`);
    assert.ok(await app.page.evaluate(() => document.getElementById('status').classList.contains('error')));
    assert.deepEqual(await listed(app.page), ['plný disk']);
    await app.close();
  });

  test('removing an entry removes its kept picture; clearing clears the library after any keep under way', async () => {
    const app = await suite.open({ bridge: session });
    for (const p of ['a', 'b', 'c']) await generate(app.page, p);
    await libraryOnce(app.page, 3);
    await app.page.hover('#history-list .history-item:nth-child(2)');
    await app.page.click('#history-list .history-item:nth-child(2) .h-remove');
    assert.deepEqual((await libraryOnce(app.page, 2)).map((p) => p.prompt), ['c', 'a']);

    // A keep still under way when the history is cleared is cleared too.
    await app.page.evaluate(() => { window.__fake.answers.keepPicture = { pending: true }; });
    await generate(app.page, 'd');
    await app.page.click('#clear-history');
    await app.page.evaluate(() => {
      delete window.__fake.answers.keepPicture;
      window.__fake.settle('keepPicture', { result: { id: 'd' } });
    });
    await app.page.waitForFunction(() => window.__fake.calls().some((c) => c.operation === 'clearPictures'));
    const order = (await bridgeCalls(app.page)).map((c) => c.operation).filter((op) => /Picture/.test(op));
    assert.equal(order.at(-1), 'clearPictures');
    assert.deepEqual(await library(app.page), []);
    await app.close();
  });

  test('after a restart the sidebar shows the newest 30, those web storage lacks read back from the library', async () => {
    // Web storage could hold the newest two only; the library holds all 32.
    const all = Array.from({ length: 32 }, (_, i) => kept(`p${32 - i}`, 1000 - i));
    const app = await suite.open({
      bridge: { ...stored([entry('p32', 1000), entry('p31', 999)]), pictures: all },
    });
    const shown = await listedOnce(app.page, 30);
    assert.deepEqual(shown, all.slice(0, 30).map((p) => p.prompt));
    const images = await app.page.$$eval('#history-list img', (e) => e.map((x) => x.getAttribute('src')));
    assert.deepEqual(images, all.slice(0, 30).map((p) => `data:image/png;base64,${p.base64}`), 'each picture whole');
    assert.equal((await bridgeCalls(app.page, 'keepPicture')).length, 0, 'nothing kept twice');
    assert.equal((await bridgeCalls(app.page, 'readPicture')).length, 28, 'only the missing ones are read');
    // A click on a read-back entry shows its picture, as any entry's.
    await app.page.click('#history-list .history-item:nth-child(5)');
    assert.equal(await app.page.getAttribute('#result-image', 'src'), images[4]);
    await app.close();
  });

  test('a history stored before pictures were kept is taken over, and survives web storage lost', async () => {
    const earlier = [entry('třetí', 30), entry('druhý', 20), entry('první', 10)];
    const app = await suite.open({ bridge: stored(earlier) });
    const pictures = await libraryOnce(app.page, 3);
    assert.deepEqual(pictures.map(({ prompt, ts, model, base64 }) => ({ prompt, ts, model, dataUrl: `data:image/png;base64,${base64}` })),
      earlier.map(({ prompt, ts, dataUrl }) => ({ prompt, ts, model: null, dataUrl })));
    await app.page.evaluate(() => localStorage.removeItem('qov_history'));
    await reloadApp(app.page);
    assert.deepEqual(await listedOnce(app.page, 3), ['třetí', 'druhý', 'první']);
    assert.equal((await bridgeCalls(app.page, 'keepPicture')).length, 3, 'each kept once');
    await app.close();
  });

  test('a kept picture that cannot be read back is left out; a library that cannot be reached leaves web storage\'s list', async () => {
    const damaged = [kept('c', 3), kept('b', 2, { damaged: true }), kept('a', 1)];
    let app = await suite.open({ bridge: { ...session, pictures: damaged, answers: {} } });
    assert.deepEqual(await listedOnce(app.page, 2), ['c', 'a']);
    await app.close();
    app = await suite.open({
      bridge: { ...stored([entry('x', 5)]), pictures: damaged, answers: { readPicture: { error: 'the kept picture `3-00000003` is damaged: its bytes are not the ones kept' } } },
    });
    await afterPaint(app.page);
    await app.page.waitForFunction(() => window.__fake.calls().filter((c) => c.operation === 'readPicture').length === 2);
    await afterPaint(app.page);
    assert.deepEqual(await listed(app.page), ['x']);
    await app.close();
    app = await suite.open({ bridge: { ...stored([entry('x', 5)]), answers: { listPictures: { error: 'Command listPictures not found' } } } });
    await afterPaint(app.page);
    assert.deepEqual(await listed(app.page), ['x']);
    assert.equal(await text(app.page, '#status'), '');
    await app.close();
  });
});
