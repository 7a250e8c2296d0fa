// Hostile script messages in the real window: any script in the page can post to the
// bridge's message handler without the bridge key. Whatever it posts (nested a hundred
// thousand levels deep, huge, cut off, not a text), the program keeps running, gives such
// a message no answer, and keeps answering the page's own calls.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { environment, invokeIn } from './harness.mjs';

// Each builder runs in the page and returns the value to post.
const HOSTILE = [
  ['arguments nested 100 000 arrays deep, no key', () => `{"operation":"getName","args":${'['.repeat(100000)}${']'.repeat(100000)}}`],
  ['arguments nested 100 000 objects deep, forged key', () =>
    `{"key":"${'A'.repeat(20)}","operation":"writeBinaryFile","args":${'{"a":'.repeat(100000)}1${'}'.repeat(100000)}}`],
  ['1 000 000 arrays before the key', () => `{"args":${'['.repeat(1000000)}${']'.repeat(1000000)},"key":"x","operation":"getName"}`],
  ['a top-level array 1 000 000 deep', () => `${'['.repeat(1000000)}${']'.repeat(1000000)}`],
  ['the key nested 100 000 deep', () => `{"key":${'['.repeat(100000)}"k"${']'.repeat(100000)},"operation":"getName"}`],
  ['the operation nested 100 000 deep', () => `{"key":"k","operation":${'{"o":'.repeat(100000)}1${'}'.repeat(100000)}}`],
  ['100 000 open brackets, never closed', () => `{"operation":"getName","args":${'['.repeat(100000)}`],
  ['mixed arrays and objects 500 000 deep', () => `{"operation":"exists","args":${'[{"p":'.repeat(250000)}0${'}]'.repeat(250000)}}`],
  ['a 64 MiB text argument', () => `{"operation":"rememberToken","args":{"token":"${'x'.repeat(64 << 20)}"}}`],
  ['a 4 MiB operation name', () => `{"key":"k","operation":"${'o'.repeat(4 << 20)}","args":${'['.repeat(100000)}${']'.repeat(100000)}}`],
  ['a non-string message: an object nested 10 000 deep', () => {
    let value = {};
    for (let i = 0; i < 10000; i += 1) value = { a: value };
    return value;
  }],
];

describe('hostile script messages in the real window', () => {
  let env;
  let page;
  before(async () => {
    env = await environment();
    page = await env.start();
  });
  after(async () => { await env?.stop(); });

  test('every hostile message gets no answer, and the program keeps answering', async () => {
    for (const [what, build] of HOSTILE) {
      // The builder's source becomes part of the script the page runs (the page itself
      // allows no eval).
      const state = await page.run(`async () => {
        const message = (${build})();
        let reply = 'pending';
        window.webkit.messageHandlers.velumo.postMessage(message)
          .then((v) => { reply = v === undefined ? 'no answer' : 'answered ' + v; }, (e) => { reply = 'failed ' + e; });
        for (let i = 0; i < 100 && reply === 'pending'; i += 1) await new Promise((r) => setTimeout(r, 50));
        const name = await window.__VELUMO__.invoke('getName');
        return { reply, name };
      }`);
      assert.deepEqual({ what, ...state }, { what, reply: 'no answer', name: 'Velumo' });
    }
  });

  test('a burst of deep messages leaves the program answering', async () => {
    const state = await page.run(async () => {
      const deep = `{"operation":"getName","args":${'['.repeat(100000)}${']'.repeat(100000)}}`;
      const replies = await Promise.all(Array.from({ length: 50 }, () => window.webkit.messageHandlers.velumo.postMessage(deep)));
      return { unanswered: replies.filter((r) => r === undefined).length, name: await window.__VELUMO__.invoke('getName') };
    });
    assert.deepEqual(state, { unanswered: 50, name: 'Velumo' });
    // The page's own calls through both transports still work.
    assert.deepEqual(await invokeIn(page, 'getVersion'), { ok: true, value: '1.0.1' });
    const raw = await page.run(() => window.__VELUMO__.invoke('rememberToken', new Uint8Array([1])).then(() => 'ok', (e) => e));
    assert.equal(raw, 'command rememberToken expected a value for key token but the IPC call used a bytes payload');
  });
});
