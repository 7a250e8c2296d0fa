// Saving the current picture: proposed name, dialog, bytes and write.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dataUrlBytes, proposeFileName } from '../../ui/picture-file.js';
import { bridgeCalls, pageSuite, text } from './harness.mjs';

describe('proposed file name', () => {
  const cases = [
    ['A majestic eagle soaring over snowy mountains, photorealistic', 'A_majestic_eagle_soaring_over_snowy_moun.png'],
    ['středověký hrad na útesu při západu slunce', 'st_edov_k_hrad_na_tesu_p_i_z_padu_slun.png'],
    ['!!!', 'obrazek.png'],
    ['', 'obrazek.png'],
    ['čaj', 'aj.png'],
    ['__a__', 'a.png'],
    ['a🦅b', 'a_b.png'],
    // The cut at 40 code units splits the surrogate pair; the half still becomes "_".
    ['x'.repeat(39) + '🦅tail', 'x'.repeat(39) + '.png'],
    ['y'.repeat(38) + '🦅', 'y'.repeat(38) + '.png'],
    ['ABC-def 123', 'ABC_def_123.png'],
    ['a'.repeat(60), 'a'.repeat(40) + '.png'],
  ];
  for (const [prompt, name] of cases) {
    test(`${JSON.stringify(prompt)} → ${name}`, () => assert.equal(proposeFileName(prompt), name));
  }
});

const suite = pageSuite();

const b64 = (s) => Buffer.from(s, 'latin1').toString('base64');

const decoding = [
  { name: 'white space and line breaks', url: `data:image/png;base64, ${b64('hello world!').replace(/(.{4})/g, '$1\n')}\t`, bytes: 'hello world!' },
  { name: 'missing padding', url: `data:image/png;base64,${b64('ab').replace(/=+$/, '')}`, bytes: 'ab' },
  { name: 'JPEG bytes under the png name', url: `data:image/jpeg;base64,${b64('\xff\xd8\xff\xe0JFIF')}`, bytes: '\xff\xd8\xff\xe0JFIF' },
  { name: 'text after a second comma', url: `data:image/png;base64,${b64('abc')},ignored`, bytes: 'abc', reachable: false },
  { name: 'a character outside the alphabet', url: 'data:image/png;base64,QUJD*', bytes: null, reachable: false },
  { name: 'a lone trailing character', url: 'data:image/png;base64,QUJDR', bytes: null, reachable: false },
];
describe('bytes of a data URL', () => {
  for (const c of decoding) {
    test(c.name, () => {
      const bytes = dataUrlBytes(c.url);
      assert.deepEqual(bytes && [...bytes], c.bytes && [...Buffer.from(c.bytes, 'latin1')]);
    });
  }
});

// Opens the main screen with one history entry and makes it the current picture.
async function openWithPicture(dataUrl, answers = {}, prompt = 'A majestic eagle soaring over snowy mountains, photorealistic') {
  const app = await suite.open({
    bridge: {
      token: 't',
      storage: { qov_user: 'alice', qov_history: JSON.stringify([{ prompt, dataUrl, ts: 1 }]) },
      answers,
    },
  });
  await app.page.click('.history-item');
  await app.page.evaluate(() => {
    const s = document.getElementById('status');
    s.textContent = 'before';
    s.classList.add('error');
  });
  return app;
}

const saveAndSettle = async (page) => {
  await page.click('#save-btn');
  await new Promise((r) => setTimeout(r, 150));
};

describe('saving', () => {
  test('dialog request, raw bytes, path header, no options, status text', async () => {
    const path = '/home/u/Obrázky/moje foto#1.png';
    const app = await openWithPicture(`data:image/png;base64,${b64('PNG\x00\x01\xff')}`, { showSaveDialog: { result: path } });
    await app.page.click('#save-btn');
    await app.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Uloženo'));
    const [dialog] = await bridgeCalls(app.page, 'showSaveDialog');
    assert.deepEqual(dialog.args, {
      options: { defaultPath: 'A_majestic_eagle_soaring_over_snowy_moun.png', filters: [{ name: 'PNG obrázek', extensions: ['png'] }] },
      optionsFrozen: true,
    });
    const [write] = await bridgeCalls(app.page, 'writeBinaryFile');
    assert.deepEqual(write.args.bytes, [...Buffer.from('PNG\x00\x01\xff', 'latin1')]);
    assert.equal(write.options.headers.path, encodeURIComponent(path));
    assert.equal(decodeURIComponent(write.options.headers.path), path);
    const options = write.options.headers.options;
    assert.equal(typeof options, 'string');
    let parsed;
    try {
      parsed = JSON.parse(options);
    } catch {
      parsed = undefined;
    }
    assert.ok(parsed === undefined || typeof parsed !== 'object', 'the options header is no JSON object');
    assert.equal(await text(app.page, '#status'), 'Uloženo do: ' + path);
    assert.equal(await app.page.$eval('#status', (e) => e.classList.contains('error')), true, 'error marking stays');
    await app.close();
  });

  test('the name comes from the clicked entry', async () => {
    const app = await openWithPicture(`data:image/png;base64,${b64('x')}`, {}, 'čaj');
    await saveAndSettle(app.page);
    const [dialog] = await bridgeCalls(app.page, 'showSaveDialog');
    assert.equal(dialog.args.options.defaultPath, 'aj.png');
    await app.close();
  });

  // Data URLs that no stored record or answer can carry any more (they are skipped or
  // refused before they become a picture) are checked on the decoding alone.
  for (const c of decoding.filter((d) => d.reachable !== false)) {
    test(`decoding: ${c.name}`, async () => {
      const app = await openWithPicture(c.url, { showSaveDialog: { result: '/tmp/x.png' } });
      await saveAndSettle(app.page);
      const writes = await bridgeCalls(app.page, 'writeBinaryFile');
      assert.deepEqual(writes[0].args.bytes, [...Buffer.from(c.bytes, 'latin1')]);
      await app.close();
    });
  }

  const silent = [
    { name: 'the user cancels', answers: { showSaveDialog: { result: null } }, writes: 0 },
    { name: 'the dialog call fails', answers: { showSaveDialog: { error: 'invalid args' } }, writes: 0 },
    { name: 'the write is refused', answers: { showSaveDialog: { result: '/etc/x.png' }, writeBinaryFile: { error: 'forbidden path: /etc/x.png' } }, writes: 1 },
  ];
  for (const c of silent) {
    test(`${c.name}: nothing shown, the picture stays current`, async () => {
      const app = await openWithPicture(`data:image/png;base64,${b64('pic')}`, c.answers);
      await saveAndSettle(app.page);
      assert.equal((await bridgeCalls(app.page, 'writeBinaryFile')).length, c.writes);
      assert.equal(await text(app.page, '#status'), 'before');
      assert.equal(await app.page.getAttribute('#result-image', 'src'), `data:image/png;base64,${b64('pic')}`);
      await app.close(); // also checks that no rejection escaped
    });
  }

  test('"Otevřít složku" comes with "Uloženo do: …", names no path and leaves with the text', async () => {
    const hidden = (page) => page.$eval('#open-folder-btn', (b) => b.classList.contains('hidden'));
    const answers = { showSaveDialog: { result: '/tmp/x.png' } };
    const app = await openWithPicture(`data:image/png;base64,${b64('pic')}`, answers);
    assert.equal(await hidden(app.page), true);
    await saveAndSettle(app.page);
    assert.equal(await hidden(app.page), false);
    await app.page.click('#open-folder-btn');
    await new Promise((r) => setTimeout(r, 100));
    const [call] = await bridgeCalls(app.page, 'showSavedFile');
    assert.deepEqual(call.args, {}, 'the host knows the path');
    assert.equal(await text(app.page, '#status'), 'Uloženo do: /tmp/x.png');

    // Nothing could show it: the host's text as an error; the button goes with the line.
    answers.showSavedFile = { error: 'Složku s obrázkem se nepodařilo otevřít.' };
    await app.page.evaluate((a) => {
      Object.assign(window.__fake.answers, a);
      document.getElementById('status').classList.remove('error');
    }, answers);
    await app.page.click('#open-folder-btn');
    await app.page.waitForFunction(() => document.getElementById('status').classList.contains('error'));
    assert.equal(await text(app.page, '#status'), 'Složku s obrázkem se nepodařilo otevřít.');
    assert.equal(await hidden(app.page), true);
    await app.close();
  });

  test('save before any picture does nothing', async () => {
    const app = await suite.open({ bridge: { token: 't', storage: { qov_user: 'alice' } } });
    await app.page.$eval('#save-btn', (b) => b.click());
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(await bridgeCalls(app.page, 'showSaveDialog'), []);
    await app.close();
  });
});
