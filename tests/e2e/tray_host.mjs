// The client side of tray_watcher.py, a small tray host for the real-window tests: it owns
// org.kde.StatusNotifierWatcher on the given session bus when told to ("own"), records the
// icons that register and the signals they send, and answers questions about them (props,
// layout, clicks; see the script's header). Every question is bounded in time.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';

import { ROOT, sleep } from './harness.mjs';

export function startWatcher(busAddress) {
  const child = spawn('/usr/bin/python3', [path.join(ROOT, 'tests/e2e/tray_watcher.py')], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const pending = new Map();
  const registered = [];
  const signals = [];
  let next = 1;
  let ready;
  const started = new Promise((r) => (ready = r));
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const record = JSON.parse(line);
    if (record.ready) ready();
    else if ('reply' in record) {
      pending.get(record.reply)?.(record);
      pending.delete(record.reply);
    } else if (record.registered) registered.push(record.registered);
    else if (record.signal) signals.push(record);
  });
  // Every question is bounded: a watcher that died or hangs fails the test instead of holding it.
  const ask = (op, args = {}) => new Promise((resolve, reject) => {
    const n = next++;
    const timer = setTimeout(() => {
      pending.delete(n);
      reject(new Error(`the tray watcher did not answer ${op} within 10 s`));
    }, 10000);
    pending.set(n, (record) => {
      clearTimeout(timer);
      resolve(record);
    });
    child.stdin.write(`${JSON.stringify({ n, op, ...args })}\n`);
  });
  return {
    started,
    registered,
    signals,
    ask,
    async until(what, check, timeoutMs = 10000) {
      for (let waited = 0; waited < timeoutMs; waited += 100) {
        const value = await check();
        if (value) return value;
        await sleep(100);
      }
      assert.fail(`timed out waiting for ${what}`);
    },
    stop: () => child.kill('SIGTERM'),
  };
}
