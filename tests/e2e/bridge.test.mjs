// The bridge in the real window: the gate's texts, the wrong key, resources, channels,
// the token store across two starts.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { environment, invokeIn } from './harness.mjs';

describe('bridge in the real window', () => {
  let env;
  let page;
  before(async () => {
    env = await environment();
    page = await env.start();
  });
  after(async () => { await env?.stop(); });

  test('the gate answers with its texts', async () => {
    const cases = [
      ['setTitle', { title: 'x' }, 'Command setTitle not allowed by ACL'],
      ['print', {}, 'Command print not allowed by ACL'],
      ['showConfirmDialog', { message: 'x' }, 'Command showConfirmDialog not allowed by ACL'],
      ['removeFile!', {}, 'Command removeFile! not found'],
      ['menuItemText', {}, 'command menuItemText missing required key rid'],
      ['closeResource', {}, 'command closeResource missing required key rid'],
      ['closeResource', { rid: 'one' }, 'invalid args `rid` for command `closeResource`: invalid type: string "one", expected u32'],
      ['closeResource', { rid: 4242 }, 'The resource id 4242 is invalid.'],
      ['rememberToken', {}, 'command rememberToken missing required key token'],
    ];
    for (const [op, args, text] of cases) {
      assert.deepEqual(await invokeIn(page, op, args), { ok: false, error: text }, op);
    }
    const title = await page.run(() => document.title);
    assert.equal(title, 'Velumo');
  });

  test('a bytes payload where a value is expected is refused', async () => {
    const r = await page.run(() => window.__VELUMO__.invoke('rememberToken', new Uint8Array([1, 2, 3])).then(
      (v) => ({ ok: true, v }), (error) => ({ ok: false, error })));
    assert.deepEqual(r, { ok: false, error: 'command rememberToken expected a value for key token but the IPC call used a bytes payload' });
  });

  test('application information is answered', async () => {
    assert.deepEqual(await invokeIn(page, 'getName'), { ok: true, value: 'Velumo' });
    assert.deepEqual(await invokeIn(page, 'getVersion'), { ok: true, value: '1.0.1' });
    // Only the packaging step stamps a kind (`make package`: "deb"); the test build has none.
    assert.deepEqual(await invokeIn(page, 'getInstallerKind'), { ok: true, value: null });
    const shell = await invokeIn(page, 'getShellVersion');
    assert.match(shell.value, /^WebKitGTK \d+\.\d+\.\d+$/);
  });

  test('a call with a wrong key gets no answer at all', async () => {
    const state = await page.run(async () => {
      let settled = 'pending';
      fetch('ipc://localhost/getName', {
        method: 'POST', headers: { 'Velumo-Key': 'x'.repeat(20), 'Content-Type': 'application/json' }, body: '{}',
      }).then(() => { settled = 'answered'; }, () => { settled = 'failed'; });
      await new Promise((r) => setTimeout(r, 1500));
      // A correct call made afterwards still goes through.
      const name = await window.__VELUMO__.invoke('getName');
      return { settled, name };
    });
    assert.deepEqual(state, { settled: 'pending', name: 'Velumo' });
    assert.match(env.driver.log.join(''), /wrong bridge key/);
    assert.doesNotMatch(env.driver.log.join(''), /x{20}/);
  });

  test('channel messages reach the listener in index order, then the end mark closes it', async () => {
    const got = await page.run(async () => {
      const channel = new window.__VELUMO__.Channel();
      const seen = [];
      channel.onmessage = (m) => seen.push(m);
      const id = channel.id;
      const deliver = (data) => window.__VELUMO_RECEIVE__(JSON.stringify({ id, ...data }));
      deliver({ index: 2, message: 'c' });
      deliver({ end: 4 });
      deliver({ index: 0, message: 'a' });
      const afterFirst = seen.slice();
      deliver({ index: 3, message: 'd' });
      deliver({ index: 1, message: 'b' });
      deliver({ index: 4, message: 'late' });  // after the end mark: the channel is closed
      return { afterFirst, seen, json: JSON.stringify({ onEvent: channel }) };
    });
    assert.deepEqual(got.afterFirst, ['a']);
    assert.deepEqual(got.seen, ['a', 'b', 'c', 'd']);
    assert.match(got.json, /^\{"onEvent":"__CHANNEL__:\d+"\}$/);
  });

  test('the token store keeps one token across program starts and forgets it', async () => {
    assert.deepEqual(await invokeIn(page, 'forgetToken'), { ok: true, value: null });
    assert.deepEqual(await invokeIn(page, 'forgetToken'), { ok: true, value: null }, 'forget without a token succeeds');
    assert.deepEqual(await invokeIn(page, 'recallToken'), { ok: true, value: null });
    assert.deepEqual(await invokeIn(page, 'rememberToken', { token: 'first-token' }), { ok: true, value: null });
    assert.deepEqual(await invokeIn(page, 'rememberToken', { token: 'tok-ěšč-2' }), { ok: true, value: null });
    page = await env.restart();
    assert.deepEqual(await invokeIn(page, 'recallToken'), { ok: true, value: 'tok-ěšč-2' });
    assert.deepEqual(await invokeIn(page, 'forgetToken'), { ok: true, value: null });
    assert.deepEqual(await invokeIn(page, 'recallToken'), { ok: true, value: null });
  });
});
