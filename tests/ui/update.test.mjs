// The update notice: banner, question dialog and installation.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCalls, isHidden, pageSuite, signInAs, text } from './harness.mjs';

const suite = pageSuite();

const session = { token: 'tok-r', storage: { qov_user: 'alice' } };
const update = (extra = {}) => ({ rid: 3, currentVersion: '1.0.1', version: '1.2.0', date: null, body: null, rawJson: {}, ...extra });
const withAnswers = (answers) => ({ ...session, answers });
const bannerShown = (page) => page.waitForFunction(() => !document.getElementById('update-banner').classList.contains('hidden'));
const settled = (page) => new Promise((r) => setTimeout(r, 150)).then(() => page.evaluate(() => 0));

describe('update notice', () => {
  test('no update: no banner, no dialog, no console warning', async () => {
    const app = await suite.open({ bridge: withAnswers({ checkForUpdate: { result: null } }) });
    await settled(app.page);
    assert.deepEqual((await bridgeCalls(app.page, 'checkForUpdate')).map((c) => c.args), [{}]);
    assert.equal(await isHidden(app.page, 'update-banner'), true);
    assert.deepEqual(await bridgeCalls(app.page, 'showMessageDialog'), []);
    assert.deepEqual(app.warnings, []);
    await app.close();
  });

  test('a failing check: nothing shown, a console warning "Update check failed:"', async () => {
    const app = await suite.open({ bridge: withAnswers({ checkForUpdate: { error: 'error sending request' } }) });
    await settled(app.page);
    assert.equal(await isHidden(app.page, 'update-banner'), true);
    assert.deepEqual(await bridgeCalls(app.page, 'showMessageDialog'), []);
    assert.equal(app.warnings.length, 1);
    assert.ok(app.warnings[0].startsWith('Update check failed:'), app.warnings[0]);
    assert.ok(app.warnings[0].includes('error sending request'));
    await app.close();
  });

  const notes = [
    { body: null, message: 'Je dostupná nová verze 1.2.0.\n\nChcete ji nainstalovat teď?' },
    { body: '', message: 'Je dostupná nová verze 1.2.0.\n\nChcete ji nainstalovat teď?' },
    { body: 'Opravy chyb.\n- rychlejší start', message: 'Je dostupná nová verze 1.2.0.\n\nOpravy chyb.\n- rychlejší start\n\nChcete ji nainstalovat teď?' },
  ];
  for (const c of notes) {
    test(`offer with notes ${JSON.stringify(c.body)}: banner and question; "Později" leaves the banner`, async () => {
      const app = await suite.open({ bridge: withAnswers({ checkForUpdate: { result: update({ body: c.body }) } }) });
      await bannerShown(app.page);
      await app.page.waitForFunction(() => window.__fake.calls().some((x) => x.operation === 'showMessageDialog'));
      await settled(app.page);
      assert.equal(await text(app.page, '#update-text'), 'Je dostupná verze 1.2.0.');
      const [dialog] = await bridgeCalls(app.page, 'showMessageDialog');
      assert.deepEqual(dialog.args, {
        message: c.message,
        title: 'Aktualizace Velumo',
        kind: 'info',
        buttons: { OkCancelCustom: ['Nainstalovat', 'Později'] },
      });
      assert.equal(await isHidden(app.page, 'update-banner'), false);
      assert.equal(await app.page.isDisabled('#update-btn'), false);
      assert.deepEqual(await bridgeCalls(app.page, 'installUpdate'), []);
      await app.close();
    });
  }

  test('"Nainstalovat": installs with the handle and a channel, then restarts', async () => {
    const app = await suite.open({
      bridge: withAnswers({
        checkForUpdate: { result: update() },
        showMessageDialog: { result: 'Nainstalovat' },
        installUpdate: { pending: true },
      }),
    });
    await app.page.waitForFunction(() => window.__fake.pending.installUpdate?.length === 1);
    assert.equal(await text(app.page, '#update-text'), 'Stahuji a instaluji aktualizaci…');
    assert.equal(await app.page.isDisabled('#update-btn'), true);
    assert.equal(await app.page.isDisabled('#update-dismiss'), false);
    const [install] = await bridgeCalls(app.page, 'installUpdate');
    assert.deepEqual(install.args, { rid: 3, onEvent: { channel: true } });
    assert.deepEqual(await bridgeCalls(app.page, 'restartApp'), []);
    await app.page.evaluate(() => window.__fake.settle('installUpdate', { result: null }));
    await app.page.waitForFunction(() => window.__fake.calls().some((x) => x.operation === 'restartApp'));
    await app.close();
  });

  const installFailures = [
    { name: 'download 404', answers: { installUpdate: { error: 'Download request failed with status: 404 Not Found' } }, text: 'Aktualizace selhala: Download request failed with status: 404 Not Found' },
    { name: 'restart refused', answers: { restartApp: { error: 'Command restartApp not allowed by ACL' } }, text: 'Aktualizace selhala: Command restartApp not allowed by ACL' },
  ];
  for (const c of installFailures) {
    test(`install failure (${c.name}) is shown in the banner; the button retries with the same update`, async () => {
      const app = await suite.open({
        bridge: withAnswers({ checkForUpdate: { result: update() }, showMessageDialog: { result: 'Nainstalovat' }, ...c.answers }),
      });
      await app.page.waitForFunction((t) => document.getElementById('update-text').textContent === t, c.text);
      assert.equal(await app.page.isDisabled('#update-btn'), false);
      await app.page.click('#update-btn');
      await app.page.waitForFunction(() => window.__fake.calls().filter((x) => x.operation === 'installUpdate').length === 2);
      const installs = await bridgeCalls(app.page, 'installUpdate');
      assert.deepEqual(installs.map((i) => i.args.rid), [3, 3]);
      await app.page.waitForFunction((t) => document.getElementById('update-text').textContent === t, c.text);
      await app.close();
    });
  }

  test('"Později" dismisses the banner; a failing dialog is only a console warning', async () => {
    const app = await suite.open({
      bridge: withAnswers({ checkForUpdate: { result: update() }, showMessageDialog: { error: 'dialog failed' } }),
    });
    await bannerShown(app.page);
    await settled(app.page);
    assert.equal(app.warnings.length, 1);
    assert.match(app.warnings[0], /^Update check failed:.*dialog failed/);
    assert.equal(await isHidden(app.page, 'update-banner'), false, 'the banner stays');
    await app.page.click('#update-dismiss');
    assert.equal(await isHidden(app.page, 'update-banner'), true);
    await app.close();
  });

  test('sign-out keeps a working banner; signing in again offers the update again', async () => {
    const app = await suite.open({
      bridge: withAnswers({ checkForUpdate: { result: update() }, installUpdate: { error: 'boom' } }),
    });
    await bannerShown(app.page);
    await app.page.click('#logout-btn');
    assert.equal(await isHidden(app.page, 'update-banner'), false);
    await app.page.click('#update-btn');
    await app.page.waitForFunction(() => document.getElementById('update-text').textContent === 'Aktualizace selhala: boom');
    await signInAs(app.page, 'bob', 'pw');
    await app.page.waitForFunction(() => window.__fake.calls().filter((x) => x.operation === 'showMessageDialog').length === 2);
    assert.equal(await text(app.page, '#update-text'), 'Je dostupná verze 1.2.0.');
    await app.close();
  });
});

describe('download progress', () => {
  const installing = () =>
    withAnswers({ checkForUpdate: { result: update() }, showMessageDialog: { result: 'Nainstalovat' }, installUpdate: { pending: true } });
  // Sends download events through the channel the page passed, then reads the banner.
  const send = (page, events) =>
    page.evaluate((list) => {
      for (const event of list) window.__fake.lastArgs.installUpdate.onEvent.onmessage(event);
      const bar = document.getElementById('update-progress');
      return {
        text: document.getElementById('update-text').textContent,
        bar: bar.classList.contains('hidden') ? 'hidden' : bar.hasAttribute('value') ? bar.value : 'moving',
        amount: document.getElementById('update-amount').textContent,
      };
    }, events);
  const started = (contentLength) => ({ event: 'Started', data: { contentLength } });
  const chunk = (chunkLength) => ({ event: 'Progress', data: { chunkLength } });
  const TEXT = 'Stahuji a instaluji aktualizaci…';
  const pct = (n) => n + '\u00a0%';

  const cases = [
    { name: 'known size: percent', events: [started(2000), chunk(500)], want: { text: TEXT, bar: 0.25, amount: pct(25) } },
    { name: 'known size, finished', events: [started(2000), chunk(500), { event: 'Finished' }], want: { text: TEXT, bar: 1, amount: pct(100) } },
    { name: 'more than announced stops at 100 %', events: [started(100), chunk(80), chunk(80)], want: { text: TEXT, bar: 1, amount: pct(100) } },
    { name: 'unknown size: bytes', events: [started(null), chunk(900)], want: { text: TEXT, bar: 'moving', amount: '900 B' } },
    { name: 'unknown size: kilobytes', events: [started(null), chunk(1500), chunk(400)], want: { text: TEXT, bar: 'moving', amount: '2 kB' } },
    { name: 'unknown size: megabytes with a decimal comma', events: [started(0), chunk(12_400_000)], want: { text: TEXT, bar: 'moving', amount: '12,4 MB' } },
    { name: 'unknown size, finished: a full bar', events: [started(null), chunk(10), { event: 'Finished' }], want: { text: TEXT, bar: 1, amount: '10 B' } },
    { name: 'no event yet: nothing shown', events: [], want: { text: TEXT, bar: 'hidden', amount: '' } },
    { name: 'odd messages are ignored', events: [started(1000), chunk('x'), chunk(-5), null, { event: 'Other' }, chunk(100)], want: { text: TEXT, bar: 0.1, amount: pct(10) } },
  ];
  for (const c of cases) {
    test(`${c.name}; the banner text stays`, async () => {
      const app = await suite.open({ bridge: installing() });
      await app.page.waitForFunction(() => window.__fake.pending.installUpdate?.length === 1);
      assert.deepEqual(await send(app.page, c.events), c.want);
      await app.close();
    });
  }

  test('a failed download hides the progress; a retry starts from nothing', async () => {
    const app = await suite.open({ bridge: installing() });
    await app.page.waitForFunction(() => window.__fake.pending.installUpdate?.length === 1);
    await send(app.page, [started(1000), chunk(600)]);
    await app.page.evaluate(() => window.__fake.settle('installUpdate', { error: 'Download request failed with status: 404 Not Found' }));
    await app.page.waitForFunction(() => document.getElementById('update-text').textContent.startsWith('Aktualizace selhala: '));
    assert.equal(await isHidden(app.page, 'update-progress'), true);
    assert.equal(await isHidden(app.page, 'update-amount'), true);
    await app.page.click('#update-btn');
    await app.page.waitForFunction(() => window.__fake.pending.installUpdate?.length === 1);
    assert.equal((await send(app.page, [])).bar, 'hidden');
    assert.equal(await isHidden(app.page, 'update-amount'), true);
    assert.deepEqual(await send(app.page, [started(1000), chunk(100)]), { text: TEXT, bar: 0.1, amount: pct(10) });
    await app.close();
  });
});
