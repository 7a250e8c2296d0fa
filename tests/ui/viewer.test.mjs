// The picture at full size: opening, zooming, closing and where the focus goes, and how the
// main screen's keys behave while it is open.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCalls, isHidden, pageSuite, picture } from './harness.mjs';

const suite = pageSuite();

const session = { token: 'tok-r', storage: { qov_user: 'alice' } };
const idle = (page) => page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
const focused = (page) => page.evaluate(() => document.activeElement.id);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// A picture of the given size (an SVG, so the test needs no image file).
const svgPicture = (w, h) =>
  picture('x', {
    mime_type: 'image/svg+xml',
    base64: Buffer.from(
      `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}"><rect width="${w}" height="${h}" fill="teal"/><circle cx="${w / 2}" cy="${h / 2}" r="${h / 4}" fill="gold"/></svg>`,
    ).toString('base64'),
  });

async function withPicture(w = 2000, h = 1500, bridge = session) {
  const app = await suite.open({ bridge });
  app.service.generate = () => ({ status: 200, json: svgPicture(w, h) });
  await app.page.fill('#prompt-input', 'a teal field');
  await app.page.click('#generate-btn');
  await idle(app.page);
  await app.page.$eval('#result-image', (i) => i.decode());
  return app;
}

// The viewer as the user meets it: shown or not, the picture's size on screen, the view's
// size and scroll position, the zoom text, and whether the main screen can be reached.
const viewer = (page) =>
  page.evaluate(() => {
    const area = document.getElementById('viewer-area');
    const image = document.getElementById('viewer-image').getBoundingClientRect();
    return {
      open: !document.getElementById('viewer').classList.contains('hidden'),
      width: Math.round(image.width * 100) / 100,
      height: Math.round(image.height * 100) / 100,
      area: { width: area.clientWidth, height: area.clientHeight, left: area.scrollLeft, top: area.scrollTop },
      scrolls: area.scrollWidth > area.clientWidth && area.scrollHeight > area.clientHeight,
      zoom: document.getElementById('viewer-zoom').textContent,
      mainInert: document.getElementById('main-screen').inert,
    };
  });

const untilDecoded = (page) => page.waitForFunction(() => document.getElementById('viewer-image').style.width !== '');

const openings = [
  { name: 'a double click on the picture', open: (page) => page.dblclick('#result-image') },
  { name: 'Enter on the focused picture', open: (page) => page.focus('#result-image').then(() => page.keyboard.press('Enter')) },
];

describe('opening', () => {
  for (const way of openings) {
    test(`${way.name} opens the picture at 1:1 over the main screen, scrolled to its middle`, async () => {
      const app = await withPicture();
      await way.open(app.page);
      await untilDecoded(app.page);
      const v = await viewer(app.page);
      assert.equal(v.open, true);
      assert.deepEqual([v.width, v.height, v.zoom], [2000, 1500, '100 %']);
      assert.equal(v.scrolls, true, 'larger than the window: it scrolls');
      assert.ok(Math.abs(v.area.left - (2000 - v.area.width) / 2) <= 1, `scrolled to the middle: ${v.area.left}`);
      assert.ok(Math.abs(v.area.top - (1500 - v.area.height) / 2) <= 1, `scrolled to the middle: ${v.area.top}`);
      assert.equal(v.mainInert, true, 'the main screen cannot be reached underneath');
      assert.equal(await focused(app.page), 'viewer-image');
      const dialog = app.page.getByRole('dialog', { name: 'Obrázek v plné velikosti', exact: true });
      assert.equal(await dialog.getAttribute('aria-modal'), 'true');
      assert.equal(await dialog.getByRole('img', { name: 'Vygenerovaný obrázek: a teal field', exact: true }).count(), 1);
      await app.close();
    });
  }

  test('a picture smaller than the window sits in the middle, unscaled, without scroll bars', async () => {
    const app = await withPicture(200, 100);
    await app.page.dblclick('#result-image');
    await untilDecoded(app.page);
    const v = await viewer(app.page);
    assert.deepEqual([v.width, v.height, v.scrolls], [200, 100, false]);
    const box = await app.page.$eval('#viewer-image', (i) => i.getBoundingClientRect().toJSON());
    const area = await app.page.$eval('#viewer-area', (a) => a.getBoundingClientRect().toJSON());
    assert.ok(Math.abs(box.left + 100 - (area.left + area.width / 2)) <= 1);
    assert.ok(Math.abs(box.top + 50 - (area.top + area.height / 2)) <= 1);
    await app.close();
  });

  test('a picture that cannot be decoded opens and closes; zoom keys leave it alone', async () => {
    const app = await suite.open({ bridge: session });
    await app.page.click('#generate-btn');
    await idle(app.page);
    await app.page.dblclick('#result-image');
    for (const key of ['+', '-', '0']) await app.page.keyboard.press(key);
    assert.equal((await viewer(app.page)).zoom, '100 %');
    await app.page.keyboard.press('Escape');
    assert.equal((await viewer(app.page)).open, false);
    await app.close();
  });
});

describe('zoom', () => {
  test('+ and - zoom by a quarter around the middle; 0 fits the window, and from there goes back to 1:1', async () => {
    const app = await withPicture();
    await app.page.dblclick('#result-image');
    await untilDecoded(app.page);
    const middle = async () => {
      const v = await viewer(app.page);
      // The picture's point in the middle of the view, as a fraction of the picture.
      return [(v.area.left + v.area.width / 2) / v.width, (v.area.top + v.area.height / 2) / v.height];
    };
    const steps = [
      { key: '+', size: [2500, 1875], zoom: '125 %' },
      { key: '+', size: [3125, 2343.75], zoom: '156 %' },
      { key: '-', size: [2500, 1875], zoom: '125 %' },
      { key: '-', size: [2000, 1500], zoom: '100 %' },
      { key: '=', size: [2500, 1875], zoom: '125 %' },
      { key: '0', size: [2000, 1500], zoom: '100 %' },
    ];
    for (const step of steps) {
      await app.page.keyboard.press(step.key);
      const v = await viewer(app.page);
      assert.deepEqual([v.width, v.height, v.zoom], [...step.size, step.zoom], step.key);
      const [x, y] = await middle();
      assert.ok(Math.abs(x - 0.5) < 0.01 && Math.abs(y - 0.5) < 0.01, `${step.key}: the middle stays (${x}, ${y})`);
    }
    await app.page.keyboard.press('0');
    const fit = await viewer(app.page);
    assert.equal(fit.scrolls, false, 'fitted: nothing to scroll');
    assert.ok(fit.width <= fit.area.width && fit.height <= fit.area.height);
    assert.ok(Math.abs(fit.width / fit.height - 4 / 3) < 0.01, 'the proportions stay');
    assert.ok(fit.area.height - fit.height <= 33, `the window's height is used: ${fit.height} of ${fit.area.height}`);
    await app.page.keyboard.press('0');
    assert.deepEqual([(await viewer(app.page)).width, (await viewer(app.page)).zoom], [2000, '100 %']);
    await app.close();
  });

  test('the controls fit and reset; - stops at 10 %, + at 800 %', async () => {
    const app = await withPicture(400, 300);
    await app.page.dblclick('#result-image');
    await untilDecoded(app.page);
    await app.page.click('#viewer-fit');
    const fit = await viewer(app.page);
    assert.ok(fit.width > 400 && fit.area.height - fit.height <= 33, 'a small picture is enlarged to fit');
    await app.page.click('#viewer-actual');
    assert.equal((await viewer(app.page)).width, 400);
    for (let i = 0; i < 15; i++) await app.page.keyboard.press('-');
    assert.equal((await viewer(app.page)).zoom, '11 %');
    for (let i = 0; i < 25; i++) await app.page.keyboard.press('+');
    assert.equal((await viewer(app.page)).zoom, '745 %');
    assert.equal((await viewer(app.page)).open, true, 'the controls do not close the viewer');
    await app.close();
  });

  test('Ctrl with the wheel zooms around the pointer; the wheel alone scrolls', async () => {
    const app = await withPicture();
    await app.page.dblclick('#result-image');
    await untilDecoded(app.page);
    const area = await app.page.$eval('#viewer-area', (a) => a.getBoundingClientRect().toJSON());
    const [px, py] = [area.left + 200, area.top + 150];
    const under = () =>
      app.page.evaluate(([x, y]) => {
        const r = document.getElementById('viewer-image').getBoundingClientRect();
        return [(x - r.left) / r.width, (y - r.top) / r.height];
      }, [px, py]);
    await app.page.mouse.move(px, py);
    const before = await under();
    await app.page.keyboard.down('Control');
    await app.page.mouse.wheel(0, -100);
    await app.page.waitForFunction(() => document.getElementById('viewer-zoom').textContent === '125 %');
    await app.page.mouse.wheel(0, -100);
    await app.page.waitForFunction(() => document.getElementById('viewer-zoom').textContent === '156 %');
    await app.page.keyboard.up('Control');
    const after = await under();
    assert.ok(Math.abs(after[0] - before[0]) < 0.005 && Math.abs(after[1] - before[1]) < 0.005, `${before} → ${after}`);
    const top = (await viewer(app.page)).area.top;
    await app.page.mouse.wheel(0, 200);
    await app.page.waitForFunction((t) => document.getElementById('viewer-area').scrollTop > t, top);
    assert.equal((await viewer(app.page)).zoom, '156 %');
    await app.close();
  });
});

describe('closing', () => {
  const closings = [
    { name: 'Escape', close: (page) => page.keyboard.press('Escape') },
    // Beside the picture, which at 200 × 100 leaves most of the area empty.
    { name: 'a click outside the picture', close: (page) => page.mouse.click(20, 300) },
    { name: 'the "Zavřít" control', close: (page) => page.click('#viewer-close') },
  ];
  for (const way of closings) {
    for (const opening of openings) {
      test(`${way.name} closes what ${opening.name} opened; the focus is back on the picture`, async () => {
        const app = await withPicture(200, 100);
        await opening.open(app.page);
        await untilDecoded(app.page);
        await way.close(app.page);
        const v = await viewer(app.page);
        assert.equal(v.open, false);
        assert.equal(v.mainInert, false);
        assert.equal(await focused(app.page), 'result-image');
        // The page works as before: the keys of the main screen are back.
        await app.page.keyboard.press('Control+l');
        assert.equal(await focused(app.page), 'prompt-input');
        await app.close();
      });
    }
  }

  test('a click on the picture itself does not close the viewer', async () => {
    const app = await withPicture(200, 100);
    await app.page.dblclick('#result-image');
    await untilDecoded(app.page);
    await app.page.click('#viewer-image');
    assert.equal((await viewer(app.page)).open, true);
    await app.close();
  });
});

describe('the main screen while the viewer is open', () => {
  test('Escape closes the viewer and leaves a running generation alone; the next Escape cancels it', async () => {
    const app = await withPicture(200, 100);
    let release;
    app.service.generate = () => new Promise((r) => (release = () => r({ status: 200, json: svgPicture(300, 200) })));
    await app.page.click('#generate-btn');
    await app.page.waitForSelector('#status .spinner');
    await app.page.dblclick('#result-image');
    await app.page.keyboard.press('Escape');
    assert.equal((await viewer(app.page)).open, false);
    assert.equal(await app.page.locator('#status .spinner').count(), 1, 'still generating');
    assert.equal(await isHidden(app.page, 'cancel-btn'), false);
    await app.page.keyboard.press('Escape');
    await idle(app.page);
    assert.equal(await app.page.textContent('#status'), 'Generování zrušeno.');
    release();
    await app.close();
  });

  test('the main screen keys do nothing underneath; the viewer stays open with the focus', async () => {
    const app = await withPicture(200, 100, { ...session, answers: { copyImageToClipboard: { result: null } } });
    await app.page.dblclick('#result-image');
    for (const key of ['Control+Enter', 'Control+s', 'Control+c', 'Control+l', 'Enter', 'Delete']) {
      await app.page.keyboard.press(key);
    }
    await pause(150);
    assert.equal(app.service.calls('/generate-image').length, 1, 'no generation started');
    assert.deepEqual(await bridgeCalls(app.page, 'showSaveDialog'), []);
    assert.deepEqual(await bridgeCalls(app.page, 'copyImageToClipboard'), []);
    assert.equal(await app.page.locator('.history-item').count(), 1);
    assert.equal((await viewer(app.page)).open, true);
    assert.equal(await focused(app.page), 'viewer-image');
    await app.close();
  });

  test('Tab stays inside the viewer', async () => {
    const app = await withPicture(200, 100);
    await app.page.dblclick('#result-image');
    const reached = new Set();
    for (let i = 0; i < 8; i++) {
      await app.page.keyboard.press('Tab');
      reached.add(await app.page.evaluate(() => document.activeElement.closest('#viewer') ? document.activeElement.id : 'outside:' + document.activeElement.id));
    }
    assert.deepEqual([...reached].filter((id) => id.startsWith('outside:') && id !== 'outside:'), []);
    assert.ok(reached.has('viewer-close') && reached.has('viewer-image'), [...reached].join(','));
    await app.close();
  });

  test('a session that expires while the viewer is open closes it; the sign-in screen can be used', async () => {
    const app = await withPicture(200, 100);
    let release;
    app.service.generate = () => new Promise((r) => (release = () => r({ status: 401, json: {} })));
    await app.page.click('#generate-btn');
    await app.page.waitForSelector('#status .spinner');
    await app.page.dblclick('#result-image');
    while (!release) await pause(20);
    release();
    await app.page.waitForFunction(() => !document.getElementById('login-screen').classList.contains('hidden'));
    assert.equal((await viewer(app.page)).open, false);
    assert.equal(await app.page.$eval('#login-screen', (s) => s.inert), false);
    assert.equal(await focused(app.page), 'login-username');
    await app.close();
  });
});
