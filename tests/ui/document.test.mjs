// The built document, its style sheet and the bundle the host serves.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { distDir, pageSuite, repoRoot } from './harness.mjs';

const suite = pageSuite();

function builtConfiguration() {
  const read = (p) => JSON.parse(readFileSync(join(repoRoot, p), 'utf8'));
  const overlay = process.env.VELUMO_CONF_OVERLAY;
  return overlay ? { ...read('host/velumo.conf.json'), ...read(overlay) } : read('host/velumo.conf.json');
}

const remembered = { token: 'tok-r', storage: { qov_user: 'alice' } };

describe('bundle', () => {
  test('dist holds exactly the document, the style sheet and the script', () => {
    // Dot files (a build stamp of the Makefile) are not part of the bundle.
    const files = readdirSync(distDir, { recursive: true })
      .filter((f) => f.includes('.') && !f.split('/').pop().startsWith('.'))
      .sort();
    assert.deepEqual(files, ['assets/index-CYY2xab7.css', 'assets/index-DWNINB_V.js', 'index.html']);
  });

  test('the head loads the script as a module and the style sheet, nothing inline', () => {
    const html = readFileSync(join(distDir, 'index.html'), 'utf8');
    const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'));
    assert.match(head, /<script type="module" crossorigin src="\/assets\/index-DWNINB_V\.js"><\/script>/);
    assert.match(head, /<link rel="stylesheet" crossorigin href="\/assets\/index-CYY2xab7\.css">/);
    assert.equal((html.match(/<script/g) ?? []).length, 1, 'one script element only');
    assert.doesNotMatch(html, /<style/);
    assert.doesNotMatch(html, /Content-Security-Policy/i);
    assert.ok(html.startsWith('<!doctype html>'), 'the document starts with its doctype (the host sniffs it)');
  });

  test('the script begins with the module-preload routine', () => {
    const js = readFileSync(join(distDir, 'assets/index-DWNINB_V.js'), 'utf8');
    assert.match(js.slice(0, 200), /modulepreload/);
  });

  // 22 KB held the basic page; cancelling, download progress, removing one entry, the
  // shortcuts and the accessible names took it to about 24.8 KB, copying and the notice to
  // 26.6 KB. The full-size view (its dialog markup, zoom and focus handling, about 3.2 KB),
  // "Znovu" (its control and key, 0.6 KB) and the row of controls under the picture (0.2 KB)
  // took it to 30.5 KB: the cap went from 26 to 30 KB. "Otevřít složku" beside the saved
  // status (0.4 KB) and dragging the picture out to other programs took it past 30 KB: the
  // cap is 32 KB. Keeping every picture in the host's library and reading the sidebar's
  // pictures back from it after a restart (1.4 KB) took it to 33.4 KB, "Všechny obrázky" (its
  // screen, grid, filter, keys, saving and copying from it, 9.6 KB) to 43.0 KB: the cap is
  // 44 KB.
  test('the three files stay under 44 KB together', () => {
    const size = ['index.html', 'assets/index-CYY2xab7.css', 'assets/index-DWNINB_V.js']
      .map((f) => readFileSync(join(distDir, f)).length)
      .reduce((a, b) => a + b);
    assert.ok(size < 44 * 1024, `${size} bytes`);
  });
});

describe('initial document', () => {
  test('sign-in screen shows; everything else starts hidden or empty', async () => {
    const app = await suite.open();
    const state = await app.page.evaluate(() => {
      const hidden = (id) => document.getElementById(id).classList.contains('hidden');
      const $ = (id) => document.getElementById(id);
      return {
        lang: document.documentElement.lang,
        title: document.title,
        viewport: document.querySelector('meta[name=viewport]').content,
        charset: document.characterSet,
        hidden: ['login-screen', 'main-screen', 'library-screen', 'update-banner', 'result-image', 'save-btn', 'placeholder'].map(
          (id) => [id, hidden(id)],
        ),
        status: $('status').textContent,
        loginError: $('login-error').textContent,
        remember: $('remember-me').checked,
        prompt: $('prompt-input').value,
        history: $('history-list').innerHTML.trim(),
        resultSrc: $('result-image').getAttribute('src'),
      };
    });
    assert.equal(state.lang, 'cs');
    assert.equal(state.title, 'Velumo');
    assert.equal(state.viewport, 'width=device-width, initial-scale=1.0');
    assert.equal(state.charset, 'UTF-8');
    assert.deepEqual(Object.fromEntries(state.hidden), {
      'login-screen': false,
      'main-screen': true,
      'library-screen': true,
      'update-banner': true,
      'result-image': true,
      'save-btn': true,
      placeholder: false,
    });
    assert.equal(state.status, '');
    assert.equal(state.loginError, '');
    assert.equal(state.remember, true);
    assert.equal(state.prompt, 'A majestic eagle soaring over snowy mountains, photorealistic');
    assert.equal(state.history, '<p class="history-empty">Zatím žádné obrázky.</p>');
    assert.equal(state.resultSrc, null);
    await app.close();
  });

  test('texts, classes and attributes of the elements', async () => {
    const app = await suite.open();
    const expected = [
      ['#login-screen', { cls: 'screen' }],
      ['#login-screen .card h1', { text: 'Velumo' }],
      ['#login-screen .subtitle', { text: 'Přihlaste se pro generování obrázků' }],
      ['#login-username', { type: 'text', autocomplete: 'username', value: '' }],
      ['#login-password', { type: 'password', autocomplete: 'current-password', placeholder: '••••••••', value: '' }],
      ['.checkbox-row', { text: 'Zůstat přihlášen' }],
      ['#login-btn', { cls: 'primary', text: 'Přihlásit se' }],
      ['#login-error', { cls: 'error', text: '' }],
      ['.hint', { text: 'Nemáte účet? Kontaktujte administrátora.' }],
      ['#main-screen', { cls: 'screen hidden' }],
      ['.topbar .brand', { text: 'Velumo' }],
      ['#version-badge', { cls: 'badge', text: 'v' + builtConfiguration().version }],
      ['#user-badge', { cls: 'user', text: '' }],
      ['#logout-btn', { cls: 'link', text: 'Odhlásit' }],
      ['aside.history .history-head', { text: 'Historie Všechny obrázky Vymazat' }],
      ['#clear-history', { cls: 'link small', title: 'Vymazat historii', text: 'Vymazat' }],
      ['#history-list', { cls: 'history-list' }],
      [
        '#prompt-input',
        { type: 'text', placeholder: "Popiš obrázek, např. 'středověký hrad na útesu při západu slunce'" },
      ],
      ['#generate-btn', { cls: 'primary', text: 'Generovat' }],
      ['#status', { cls: 'status', text: '' }],
      ['#image-wrap', { cls: 'image-wrap' }],
      ['#placeholder', { cls: 'placeholder', text: '🖼️ Zde se zobrazí vygenerovaný obrázek' }],
      ['#result-image', { cls: 'result-image hidden', alt: 'Vygenerovaný obrázek' }],
      ['#save-btn', { cls: 'save-btn hidden', title: 'Uložit obrázek do počítače', text: '💾 Uložit' }],
      ['#update-banner', { cls: 'update-banner hidden' }],
      ['#update-text', { text: 'Je dostupná nová verze.' }],
      ['#update-btn', { cls: 'primary small', text: 'Aktualizovat teď' }],
      ['#update-dismiss', { cls: 'link small', text: 'Později' }],
    ];
    for (const [selector, want] of expected) {
      const got = await app.page.$eval(
        selector,
        (e, keys) =>
          Object.fromEntries(
            keys.map((k) => [
              k,
              k === 'text' ? e.textContent.replace(/\s+/g, ' ').trim() : k === 'cls' ? e.className : k === 'value' ? e.value : e.getAttribute(k),
            ]),
          ),
        Object.keys(want),
      );
      assert.deepEqual(got, want, selector);
    }
    await app.close();
  });

  test('the label above each field is not tied to it; the checkbox row toggles its box', async () => {
    const app = await suite.open();
    const { page } = app;
    await page.click('text=Uživatel / e-mail');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'login-username');
    await page.click('.checkbox-row', { position: { x: 100, y: 8 } });
    assert.equal(await page.isChecked('#remember-me'), false);
    await app.close();
  });

  test('the logo is one SVG data URL, used twice, drawn at 100 × 100', async () => {
    const app = await suite.open();
    const logos = await app.page.$$eval('img.logo, img.logo-sm', (imgs) =>
      imgs.map((i) => ({ src: i.getAttribute('src'), alt: i.alt, natural: [i.naturalWidth, i.naturalHeight] })),
    );
    assert.equal(logos.length, 2);
    assert.ok(logos[0].src.startsWith('data:image/svg+xml,'));
    assert.equal(logos[0].src, logos[1].src);
    assert.deepEqual(logos[0].natural, [100, 100]);
    assert.deepEqual(
      logos.map((l) => l.alt),
      ['QOV', 'QOV'],
    );
    const svg = decodeURIComponent(logos[0].src.slice('data:image/svg+xml,'.length));
    for (const part of ['#6d8bff', '#a76dff', 'rx="20"', 'points="30,70 50,30 70,70"', 'stroke-width="7"']) {
      assert.ok(svg.includes(part), part);
    }
    await app.close();
  });
});

describe('design', () => {
  const rgb = (hex) => {
    const n = parseInt(hex.slice(1), 16);
    return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
  };

  test('colours and font of the page, the card and the header', async () => {
    const app = await suite.open();
    const styles = await app.page.evaluate(() => {
      const cs = (sel) => getComputedStyle(document.querySelector(sel));
      return {
        bodyBg: cs('body').backgroundColor,
        bodyColor: cs('body').color,
        font: cs('body').fontFamily,
        overflow: cs('body').overflow,
        cardBg: cs('.card').backgroundColor,
        cardBorder: cs('.card').borderTopColor,
        cardWidth: cs('.card').width,
        loginBtnBg: cs('#login-btn').backgroundColor,
        loginBtnColor: cs('#login-btn').color,
        errorColor: cs('#login-error').color,
        topbarBg: cs('.topbar').backgroundColor,
        checkboxRowColor: cs('.checkbox-row').color,
        accent: cs(':root').getPropertyValue('--accent').trim(),
      };
    });
    assert.equal(styles.bodyBg, rgb('#0f1115'));
    assert.equal(styles.bodyColor, rgb('#e6e8ee'));
    assert.match(styles.font, /^"Segoe UI", system-ui, -apple-system, sans-serif$/);
    assert.equal(styles.overflow, 'hidden');
    assert.equal(styles.cardBg, rgb('#1a1d24'));
    assert.equal(styles.cardBorder, rgb('#2a2e38'));
    assert.equal(styles.cardWidth, '360px');
    assert.equal(styles.loginBtnBg, rgb('#6d8bff'));
    assert.equal(styles.loginBtnColor, rgb('#ffffff'));
    assert.equal(styles.errorColor, rgb('#ff6b6b'));
    assert.equal(styles.topbarBg, rgb('#1a1d24'));
    assert.equal(styles.checkboxRowColor, rgb('#e6e8ee'), 'the checkbox row wins over the label colour');
    assert.equal(styles.accent, '#6d8bff');
    await app.close();
  });

  test('hidden wins over every display rule', async () => {
    const app = await suite.open();
    const displays = await app.page.$$eval('.hidden', (els) => els.map((e) => getComputedStyle(e).display));
    assert.ok(displays.length >= 4);
    assert.ok(displays.every((d) => d === 'none'));
    await app.close();
  });

  test('at 720 × 560 the sidebar is 240 wide and only the history list scrolls', async () => {
    const entries = Array.from({ length: 30 }, (_, i) => ({
      prompt: `entry ${i} ` + 'very long prompt text '.repeat(20),
      dataUrl: 'data:image/png;base64,AAAA',
      ts: i,
    }));
    const app = await suite.open({
      viewport: { width: 720, height: 560 },
      bridge: { token: 'tok-r', storage: { qov_user: 'a-very-long-user-name@example-company.cz', qov_history: JSON.stringify(entries) } },
    });
    const m = await app.page.evaluate(() => {
      const box = (sel) => document.querySelector(sel).getBoundingClientRect();
      const scrolls = (el) => el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1;
      const scrolling = [...document.querySelectorAll('*')]
        .filter((el) => ['auto', 'scroll'].includes(getComputedStyle(el).overflowY) && scrolls(el))
        .map((el) => el.id || el.className);
      const prompt = document.querySelector('.h-prompt');
      return {
        sidebar: box('aside.history').width,
        content: box('main.content').width,
        mainHeight: box('#main-screen').height,
        pageScrolls: scrolls(document.scrollingElement),
        scrolling,
        listScrolls: scrolls(document.getElementById('history-list')),
        promptHeight: prompt.getBoundingClientRect().height,
        promptLine: parseFloat(getComputedStyle(prompt).lineHeight),
        userBadge: document.getElementById('user-badge').scrollWidth <= document.getElementById('user-badge').clientWidth + 1,
        imageWrapBottom: box('#image-wrap').bottom,
      };
    });
    assert.equal(m.sidebar, 240);
    assert.equal(m.content, 720 - 240);
    assert.equal(m.mainHeight, 560);
    assert.equal(m.pageScrolls, false);
    assert.equal(m.listScrolls, true);
    assert.deepEqual(m.scrolling, ['history-list']);
    assert.ok(m.promptHeight <= 2 * m.promptLine + 0.5, 'a long prompt is cut to two lines');
    assert.ok(m.userBadge, 'the user name is not shortened');
    assert.ok(m.imageWrapBottom <= 560);
    await app.close();
  });

  test('the status line is left-aligned, and centred in the error colour with the class "error"', async () => {
    const app = await suite.open({ bridge: remembered });
    const look = () =>
      app.page.$eval('#status', (e) => [getComputedStyle(e).textAlign, getComputedStyle(e).color]);
    assert.deepEqual(await look(), ['start', rgb('#8b90a0')]);
    await app.page.$eval('#status', (e) => e.classList.add('error'));
    assert.deepEqual(await look(), ['center', rgb('#ff6b6b')]);
    await app.close();
  });

  test('the update banner floats at the bottom centre, over the sign-in card too', async () => {
    const app = await suite.open();
    const m = await app.page.evaluate(() => {
      document.getElementById('update-banner').classList.remove('hidden');
      const b = document.getElementById('update-banner').getBoundingClientRect();
      const cs = getComputedStyle(document.getElementById('update-banner'));
      return { centre: b.left + b.width / 2, bottom: innerHeight - b.bottom, position: cs.position, z: cs.zIndex };
    });
    assert.ok(Math.abs(m.centre - 490) <= 1, `centre ${m.centre}`);
    assert.ok(Math.abs(m.bottom - 18) <= 1, `bottom ${m.bottom}`);
    assert.equal(m.position, 'fixed');
    assert.equal(m.z, '100');
    await app.close();
  });

  const svgAnswer = (w, h) => ({
    mime_type: 'image/svg+xml',
    base64: Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}"><rect width="${w}" height="${h}" fill="red"/></svg>`).toString('base64'),
  });
  const layouts = [
    { viewport: { width: 980, height: 720 }, picture: [4000, 1000] },
    { viewport: { width: 980, height: 720 }, picture: [1000, 4000] },
    { viewport: { width: 980, height: 720 }, picture: [1600, 900] },
    { viewport: { width: 720, height: 560 }, picture: [1600, 900] },
    { viewport: { width: 720, height: 560 }, picture: [50, 40] },
  ];
  test('the picture\'s controls stand in one row below the picture, inside its area, never over it', async () => {
    for (const { viewport, picture: [w, h] } of layouts) {
      const app = await suite.open({ bridge: remembered, viewport });
      app.service.generate = () => ({ status: 200, json: svgAnswer(w, h) });
      await app.page.click('#generate-btn');
      await app.page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
      const m = await app.page.evaluate(async () => {
        await document.getElementById('result-image').decode();
        const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        return { image: box('result-image'), wrap: box('image-wrap'), buttons: ['save-btn', 'copy-btn', 'again-btn'].map(box) };
      });
      const where = `${w}×${h} in ${viewport.width}×${viewport.height}`;
      const within = (inner, outer) =>
        inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;
      assert.ok(within(m.image, m.wrap), `${where}: the picture stays in its area`);
      assert.ok(m.image.width > 0 && m.image.height > 0, where);
      for (const [i, b] of m.buttons.entries()) {
        assert.ok(b.top >= m.image.bottom, `${where}: control ${i} is below the picture`);
        assert.ok(within(b, m.wrap), `${where}: control ${i} is inside the area`);
        assert.equal(b.top, m.buttons[0].top, `${where}: one row`);
        if (i > 0) assert.ok(b.left >= m.buttons[i - 1].right, `${where}: in the order of the document, not overlapping`);
      }
      await app.close();
    }
  });

  test('a wide picture is scaled down to fit, a small one is not enlarged', async () => {
    const app = await suite.open({ bridge: remembered });
    const sizes = await app.page.evaluate(async () => {
      const svg = (w, h) =>
        'data:image/svg+xml,' +
        encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}"><rect width="${w}" height="${h}" fill="red"/></svg>`);
      const img = document.getElementById('result-image');
      img.classList.remove('hidden');
      document.getElementById('placeholder').classList.add('hidden');
      const out = [];
      for (const [w, h] of [
        [4000, 1000],
        [50, 40],
      ]) {
        img.src = svg(w, h);
        await img.decode();
        const r = img.getBoundingClientRect();
        const wrap = document.getElementById('image-wrap').getBoundingClientRect();
        out.push({ w: r.width, h: r.height, wrapW: wrap.width });
      }
      return out;
    });
    assert.ok(sizes[0].w <= sizes[0].wrapW, 'wide picture fits the area');
    assert.deepEqual([sizes[1].w, sizes[1].h], [50, 40]);
    await app.close();
  });
});
