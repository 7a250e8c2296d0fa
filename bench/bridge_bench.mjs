// Bridge cost in the real window, timed in the page: the round trip of a trivial call and
// the throughput of an 8 MB raw body, each next to the web view's own floor measured in
// the same run (a script message with reply that the host answers at once).
import { environment } from '../tests/e2e/harness.mjs';

const env = await environment();
try {
  const page = await env.start();
  const result = await page.run(async () => {
    const rounds = 2000;
    const time = async (fn, n) => {
      for (let i = 0; i < 50; i++) await fn();  // warm-up
      const t0 = performance.now();
      for (let i = 0; i < n; i++) await fn();
      return (performance.now() - t0) / n;
    };
    const floorHandler = window.webkit.messageHandlers.velumoFloor;
    const bridge = await time(() => window.__VELUMO__.invoke('getName'), rounds);
    const floor = await time(() => floorHandler.postMessage('x'), rounds);
    // 8 MB raw body over the ipc scheme: the gate answers at once ("not allowed by ACL"
    // for a refused raw-body operation still reads the whole body first).
    const body = new Uint8Array(8 * 1024 * 1024);
    for (let i = 0; i < body.length; i += 4096) body[i] = i & 0xff;
    const sendRaw = () => window.__VELUMO__.invoke('getName', body, { headers: { path: 'x' } }).catch(() => {});
    const rawMs = await time(sendRaw, 20);
    const floorRawMs = await time(() => floorHandler.postMessage(body.buffer.slice(0)), 5).catch(() => NaN);
    return { bridge, floor, rawMs, floorRawMs };
  });
  const mbps = (ms) => (8 / (ms / 1000)).toFixed(0);
  console.log(`bridge round trip (getName)      ${(result.bridge * 1000).toFixed(0)} µs   floor (script message with reply) ${(result.floor * 1000).toFixed(0)} µs   ratio ${(result.bridge / result.floor).toFixed(2)}x`);
  console.log(`8 MB raw body (ipc scheme)       ${result.rawMs.toFixed(1)} ms = ${mbps(result.rawMs)} MB/s   floor (script message, bytes not read by the host)  ${Number.isNaN(result.floorRawMs) ? 'n/a' : `${result.floorRawMs.toFixed(1)} ms = ${mbps(result.floorRawMs)} MB/s`}`);
} finally {
  await env.stop();
}
