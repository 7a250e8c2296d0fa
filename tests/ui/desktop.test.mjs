// Copying the picture to the clipboard (control and Ctrl+C on the picture) and the desktop
// notice when a generation ends while the window is in the background.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCalls, isHidden, pageSuite, picture } from './harness.mjs';

const suite = pageSuite();

const remembered = { token: 'tok-r', storage: { qov_user: 'alice' } };
const idle = (page) => page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
const statusOf = (page) =>
  page.$eval('#status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
const settle = () => new Promise((r) => setTimeout(r, 150));

async function generate(page, prompt = 'kočka') {
  await page.fill('#prompt-input', prompt);
  await page.click('#generate-btn');
  await idle(page);
}

describe('copying the picture', () => {
  const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46]);
  test('the control sends exactly the picture bytes under their type; the status says so', async () => {
    for (const [mime, bytes] of [
      ['image/png', Buffer.from('\x89PNG\r\n\x1a\n\x00\xff', 'latin1')],
      ['image/jpeg', jpeg],
    ]) {
      const app = await suite.open({ bridge: { ...remembered, answers: { copyImageToClipboard: { result: null } } } });
      assert.equal(await isHidden(app.page, 'copy-btn'), true, 'no picture, no control');
      app.service.generate = () => ({ status: 200, json: { mime_type: mime, base64: bytes.toString('base64') } });
      await generate(app.page);
      assert.equal(await isHidden(app.page, 'copy-btn'), false);
      await app.page.evaluate(() => document.getElementById('status').classList.add('error'));
      await app.page.click('#copy-btn');
      await app.page.waitForFunction(() => document.getElementById('status').textContent.includes('schránky'));
      const [copy] = await bridgeCalls(app.page, 'copyImageToClipboard');
      assert.deepEqual(copy.args.bytes, [...bytes], mime);
      assert.deepEqual(copy.options, { headers: { mime } });
      assert.deepEqual(await statusOf(app.page), { text: 'Obrázek zkopírován do schránky.', error: false });
      await app.close();
    }
  });

  test('a refused copy shows an error and changes nothing else', async () => {
    const app = await suite.open({
      bridge: { ...remembered, answers: { copyImageToClipboard: { error: 'the clipboard could not be taken' } } },
    });
    await generate(app.page);
    const src = await app.page.getAttribute('#result-image', 'src');
    await app.page.click('#copy-btn');
    await app.page.waitForFunction(() => document.getElementById('status').classList.contains('error'));
    assert.deepEqual(await statusOf(app.page), { text: 'Obrázek se nepodařilo zkopírovat do schránky.', error: true });
    assert.equal(await app.page.getAttribute('#result-image', 'src'), src);
    assert.equal(await isHidden(app.page, 'copy-btn'), false);
    assert.equal(await isHidden(app.page, 'save-btn'), false);
    await app.close();
  });

  test('the control hides with the save control while generating', async () => {
    const app = await suite.open({ bridge: remembered });
    await generate(app.page);
    let release;
    const held = new Promise((r) => (release = r));
    app.service.generate = async () => {
      await held;
      return { status: 200, json: picture('second') };
    };
    await app.page.click('#generate-btn');
    await app.page.waitForSelector('#status .spinner');
    assert.equal(await isHidden(app.page, 'copy-btn'), true);
    release();
    await idle(app.page);
    assert.equal(await isHidden(app.page, 'copy-btn'), false);
    await app.close();
  });

  test('Ctrl+C copies only while the picture has the focus', async () => {
    const app = await suite.open({ bridge: { ...remembered, answers: { copyImageToClipboard: { result: null } } } });
    await generate(app.page, 'pes');
    // In the prompt field Ctrl+C is the field's own copy.
    await app.page.focus('#prompt-input');
    await app.page.keyboard.press('Control+KeyC');
    await settle();
    assert.equal((await bridgeCalls(app.page, 'copyImageToClipboard')).length, 0);
    await app.page.focus('#result-image');
    assert.equal(await app.page.evaluate(() => document.activeElement.id), 'result-image');
    await app.page.keyboard.press('Control+KeyC');
    await app.page.waitForFunction(() => document.getElementById('status').textContent === 'Obrázek zkopírován do schránky.');
    assert.equal((await bridgeCalls(app.page, 'copyImageToClipboard')).length, 1);
    await app.close();
  });
});

describe('notice when a generation ends', () => {
  const cases = [
    { name: 'ready, in the background', focused: false, answer: { status: 200, json: picture('x') }, notice: 'ready' },
    { name: 'failed, in the background', focused: false, answer: { status: 500, json: { detail: 'x' } }, notice: 'failed' },
    { name: 'ready, in front', focused: true, answer: { status: 200, json: picture('x') }, notice: null },
    { name: 'failed, in front', focused: true, answer: { status: 500, json: { detail: 'x' } }, notice: null },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const app = await suite.open({ bridge: { ...remembered, answers: { notify: { result: null } } } });
      await app.page.evaluate((focused) => {
        document.hasFocus = () => focused;
      }, c.focused);
      app.service.generate = () => c.answer;
      await generate(app.page, ' západ slunce ');
      await settle();
      const calls = await bridgeCalls(app.page, 'notify');
      assert.deepEqual(calls.map((n) => n.args), c.notice ? [{ kind: c.notice, prompt: 'západ slunce' }] : []);
      await app.close();
    });
  }

  test('a cancelled generation gives no notice; a failing notice leaves the page as it is', async () => {
    const app = await suite.open({ bridge: { ...remembered, answers: { notify: { error: 'no bus' } } } });
    await app.page.evaluate(() => {
      document.hasFocus = () => false;
    });
    let release;
    app.service.generate = () => new Promise((r) => (release = () => r({ status: 200, json: picture('x') })));
    await app.page.fill('#prompt-input', 'pes');
    await app.page.click('#generate-btn');
    await app.page.waitForSelector('#status .spinner');
    await app.page.click('#cancel-btn');
    await idle(app.page);
    release();
    await settle();
    assert.equal((await bridgeCalls(app.page, 'notify')).length, 0);
    app.service.generate = () => ({ status: 200, json: picture('y') });
    await generate(app.page, 'pes');
    await settle();
    assert.equal((await bridgeCalls(app.page, 'notify')).length, 1);
    assert.equal((await statusOf(app.page)).error, false, 'the refused notice is not an error of the page');
    await app.close();
  });
});
