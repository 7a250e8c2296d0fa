// Accessibility of both screens in each state, checked with axe-core, and the names
// assistive technology reads for the fields, the picture and the history.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pageSuite, picture, repoRoot, signInAs } from './harness.mjs';

const suite = pageSuite();

const AXE = readFileSync(join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');
const session = { token: 'tok-r', storage: { qov_user: 'alice' } };
const offered = { checkForUpdate: { result: { rid: 3, currentVersion: '1.0.1', version: '1.2.0', date: null, body: null, rawJson: {} } } };
const idle = (page) => page.waitForFunction(() => !document.getElementById('generate-btn').disabled);
const held = () => new Promise(() => {});

// White text on the accent colour of the primary buttons has a contrast of 3.1:1; the
// design fixes both colours. This one finding is expected; every other serious or
// critical one fails.
const DESIGN_CONTRAST = (v, node) => v.id === 'color-contrast' && /button\.primary|#(login|generate|update)-btn/.test(node.html + node.target);

async function seriousViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: AXE });
  const violations = await page.evaluate(async () =>
    (await window.axe.run(document, { resultTypes: ['violations'] })).violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html.slice(0, 120) })),
    })),
  );
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .flatMap((v) => v.nodes.filter((n) => !DESIGN_CONTRAST(v, n)).map((n) => `${v.id} (${v.impact}): ${n.target} ${n.html}`));
}

// Each state: how to open the app and bring it there.
const states = [
  { name: 'sign-in, empty', bridge: {}, reach: async () => {} },
  {
    name: 'sign-in, busy',
    bridge: {},
    reach: async (app) => {
      app.service.login = held;
      await app.page.fill('#login-username', 'alice');
      await app.page.fill('#login-password', 'pw');
      await app.page.click('#login-btn');
      await app.page.waitForFunction(() => document.getElementById('login-btn').disabled);
    },
  },
  {
    name: 'sign-in, error',
    bridge: {},
    reach: async (app) => {
      app.service.login = () => ({ status: 401, json: { detail: 'Špatné heslo' } });
      await signInAs(app.page, 'alice', 'bad');
    },
  },
  {
    name: 'sign-in, banner',
    bridge: { ...session, answers: offered },
    reach: async (app) => {
      await app.page.waitForSelector('#update-banner:not(.hidden)');
      await app.page.click('#logout-btn');
    },
  },
  { name: 'main, empty', bridge: session, reach: async () => {} },
  {
    name: 'main, busy',
    bridge: session,
    reach: async (app) => {
      app.service.generate = held;
      await app.page.click('#generate-btn');
      await app.page.waitForSelector('#status .spinner');
    },
  },
  {
    name: 'main, result',
    bridge: session,
    reach: async (app) => {
      await app.page.click('#generate-btn');
      await idle(app.page);
      await app.page.click('#generate-btn');
      await idle(app.page);
      await app.page.locator('.history-item').nth(1).focus();
    },
  },
  {
    name: 'main, full-size view',
    bridge: session,
    reach: async (app) => {
      await app.page.click('#generate-btn');
      await idle(app.page);
      await app.page.focus('#result-image');
      await app.page.keyboard.press('Enter');
      await app.page.waitForSelector('#viewer:not(.hidden)');
      await app.page.keyboard.press('+');
    },
  },
  {
    name: 'all pictures, one focused and starred',
    bridge: session,
    reach: async (app) => {
      for (let i = 0; i < 3; i++) {
        await app.page.click('#generate-btn');
        await idle(app.page);
      }
      await app.page.waitForFunction(() => window.__fake.pictures().length === 3);
      await app.page.click('#library-btn');
      await app.page.waitForSelector('.library-item');
      await app.page.keyboard.press('Tab');
      await app.page.keyboard.press(' ');
      await app.page.waitForSelector('.library-star[aria-pressed="true"]');
    },
  },
  {
    name: 'all pictures, nothing found',
    bridge: session,
    reach: async (app) => {
      await app.page.click('#library-btn');
      await app.page.fill('#library-filter', 'nic');
    },
  },
  {
    name: 'main, error',
    bridge: session,
    reach: async (app) => {
      app.service.generate = () => ({ status: 500, json: { detail: 'Nejde to' } });
      await app.page.click('#generate-btn');
      await idle(app.page);
    },
  },
  {
    name: 'main, banner installing',
    bridge: { ...session, answers: { ...offered, installUpdate: { pending: true } } },
    reach: async (app) => {
      await app.page.click('#update-btn');
      await app.page.evaluate(() => {
        const channel = window.__fake.lastArgs.installUpdate.onEvent;
        channel.onmessage({ event: 'Started', data: { contentLength: 1000 } });
        channel.onmessage({ event: 'Progress', data: { chunkLength: 300 } });
      });
    },
  },
];

describe('axe-core', () => {
  for (const state of states) {
    test(`${state.name}: no serious or critical violation`, async () => {
      const app = await suite.open({ bridge: state.bridge });
      await state.reach(app);
      assert.deepEqual(await seriousViolations(app.page), []);
      await app.close();
    });
  }

  test('the checker sees a field without a name (it is not blind here)', async () => {
    const app = await suite.open();
    await app.page.evaluate(() => {
      const field = document.getElementById('login-username');
      field.removeAttribute('aria-labelledby');
      field.removeAttribute('placeholder');
    });
    const found = await seriousViolations(app.page);
    assert.ok(found.some((v) => v.startsWith('label ')), found.join('\n'));
    await app.close();
  });
});

describe('names and live regions', () => {
  test('fields are named by their labels; the status line and the sign-in errors are live', async () => {
    const app = await suite.open();
    const { page } = app;
    assert.equal(await page.getByRole('textbox', { name: 'Uživatel / e-mail', exact: true }).count(), 1);
    assert.equal(await page.getByLabel('Heslo', { exact: true }).getAttribute('id'), 'login-password');
    assert.equal(await page.getByRole('checkbox', { name: 'Zůstat přihlášen' }).count(), 1);
    assert.equal(await page.getByRole('alert').getAttribute('id'), 'login-error');
    assert.equal(await page.$eval('#status', (e) => e.getAttribute('role')), 'status');
    await signInAs(page);
    assert.equal(await page.getByRole('textbox', { name: 'Popis obrázku' }).getAttribute('id'), 'prompt-input');
    await app.close();
  });

  test('the picture and each history item are named by their prompts', async () => {
    const app = await suite.open({ bridge: session });
    const { page } = app;
    app.service.generate = (req) => ({ status: 200, json: picture(req.body.prompt) });
    for (const prompt of ['a red fox', '<b>owl</b>']) {
      await page.fill('#prompt-input', prompt);
      await page.click('#generate-btn');
      await idle(page);
    }
    assert.equal(await page.getByRole('img', { name: 'Vygenerovaný obrázek: <b>owl</b>', exact: true }).getAttribute('id'), 'result-image');
    for (const prompt of ['a red fox', '<b>owl</b>']) {
      assert.equal(await page.getByRole('button', { name: prompt, exact: true }).getAttribute('class'), 'history-item');
    }
    await page.getByRole('button', { name: 'a red fox', exact: true }).click();
    assert.equal(await page.getByRole('img', { name: 'Vygenerovaný obrázek: a red fox', exact: true }).count(), 1);
    await app.close();
  });

  test('the full-size view is a named modal dialog; what lies under it leaves the tree', async () => {
    const app = await suite.open({ bridge: session });
    const { page } = app;
    await page.click('#generate-btn');
    await idle(page);
    assert.equal(await page.getByRole('dialog').count(), 0);
    await page.dblclick('#result-image');
    const dialog = page.getByRole('dialog', { name: 'Obrázek v plné velikosti', exact: true });
    assert.equal(await dialog.getAttribute('aria-modal'), 'true');
    for (const name of ['Přizpůsobit', '1:1', 'Zavřít']) assert.equal(await dialog.getByRole('button', { name, exact: true }).count(), 1, name);
    // The engine's own accessibility tree, as assistive technology gets it.
    const cdp = await app.context.newCDPSession(page);
    const exposed = async () =>
      (await cdp.send('Accessibility.getFullAXTree')).nodes
        .filter((n) => !n.ignored && ['button', 'textbox', 'dialog'].includes(n.role?.value))
        .filter((n) => ['Generovat', 'Popis obrázku', 'Obrázek v plné velikosti'].includes(n.name?.value))
        .map((n) => n.name.value)
        .sort();
    assert.deepEqual(await exposed(), ['Obrázek v plné velikosti'], 'the main screen is inert');
    await page.keyboard.press('Escape');
    assert.deepEqual(await exposed(), ['Generovat', 'Popis obrázku']);
    await app.close();
  });

  test('the update banner buttons are reached with Tab', async () => {
    const app = await suite.open({ bridge: { ...session, answers: offered } });
    await app.page.waitForSelector('#update-banner:not(.hidden)');
    const reached = [];
    await app.page.focus('#prompt-input');
    for (let i = 0; i < 12; i++) {
      await app.page.keyboard.press('Tab');
      reached.push(await app.page.evaluate(() => document.activeElement.id));
    }
    assert.ok(reached.includes('update-btn') && reached.includes('update-dismiss'), reached.join(','));
    await app.close();
  });

  test('keyboard focus is drawn on buttons, the checkbox and history items', async () => {
    const app = await suite.open({ bridge: session });
    await app.page.click('#generate-btn');
    await idle(app.page);
    const outline = async (selector) => {
      await app.page.focus(selector);
      return app.page.$eval(selector, (e) => getComputedStyle(e).outlineStyle);
    };
    await app.page.keyboard.press('Shift+Tab');
    await app.page.keyboard.press('Tab');
    for (const selector of ['#generate-btn', '#logout-btn', '#clear-history', '.history-item', '#save-btn']) {
      assert.equal(await outline(selector), 'solid', selector);
    }
    await app.close();
  });
});
