// The page side of the bridge. Values arrive as JSON literals, never spliced as code:
// the host fills in the three placeholders below before injecting this.
(() => {
  'use strict';
  if (window.__VELUMO__) return;
  const KEY = __KEY__;
  const OS = __OS__;
  const IPC = __IPC__;
  const callbacks = new Map();
  let nextCallback = 1;

  // The host's messages (channels, events): each names the callback it is for.
  function deliver(message) {
    const callback = message && callbacks.get(message.id);
    if (callback) callback(message);
  }

  // The transport of ordinary calls, captured now, before any page script runs, so that
  // later changes to window.webkit or window.chrome cannot intercept calls. `send(message)`
  // posts the call's JSON text and resolves with the host's reply text, or with undefined
  // when the host drops the call.
  //   WebKitGTK: a script message with a reply.
  //   WebView2: a web message "<call id>:<message>"; the host answers with the string
  //   "<call id>:<reply>", and posts its own messages as JSON objects, which go to deliver().
  function webkitTransport() {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velumo;
    return handler ? handler.postMessage.bind(handler) : null;
  }
  function webviewTransport() {
    const webview = window.chrome && window.chrome.webview;
    if (!webview || typeof webview.postMessage !== 'function') return null;
    const post = webview.postMessage.bind(webview);
    const waiting = new Map();
    let nextCall = 1;
    webview.addEventListener('message', (event) => {
      const data = event.data;
      if (typeof data !== 'string') {
        deliver(data);
        return;
      }
      const colon = data.indexOf(':');
      const id = Number(data.slice(0, colon));
      const resolve = waiting.get(id);
      if (colon < 1 || !resolve) return;
      waiting.delete(id);
      resolve(data.slice(colon + 1));
    });
    return (message) => new Promise((resolve) => {
      const id = nextCall++;
      waiting.set(id, resolve);
      post(`${id}:${message}`);
    });
  }
  const send = webkitTransport() || webviewTransport();

  function registerCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, (message) => {
      if (once) callbacks.delete(id);
      callback(message);
    });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }

  // Promises returned by channel listeners, until they settle. When the user closes the
  // window, the host waits (a bounded time) for `settled()` after the "exitRequested"
  // message, so a listener that returns its work's promise finishes it before the close.
  const unsettled = new Set();
  function track(result) {
    if (!result || typeof result.then !== 'function') return;
    const done = Promise.resolve(result).then(() => {}, (error) => console.error(error));
    unsettled.add(done);
    done.then(() => unsettled.delete(done));
  }
  const settled = () => Promise.allSettled([...unsettled]).then(() => null);

  // Messages carry an index from 0; a message that arrives before its predecessors is
  // held back; the end mark (index after the last message) closes the channel once
  // everything before it was delivered.
  class Channel {
    #id; #next = 0; #held = new Map(); #end = null; #listener = () => {};
    constructor() {
      this.#id = registerCallback((data) => this.#receive(data));
    }
    get id() { return this.#id; }
    set onmessage(listener) { this.#listener = typeof listener === 'function' ? listener : () => {}; }
    get onmessage() { return this.#listener; }
    #receive(data) {
      if (data.end !== undefined) this.#end = data.end;
      else this.#held.set(data.index, data.message);
      while (this.#held.has(this.#next)) {
        const message = this.#held.get(this.#next);
        this.#held.delete(this.#next);
        this.#next += 1;
        try { track(this.#listener(message)); } catch (error) { console.error(error); }
      }
      if (this.#end !== null && this.#next >= this.#end) unregisterCallback(this.#id);
    }
    toJSON() { return `__CHANNEL__:${this.#id}`; }
  }

  async function invoke(operation, args = {}, options = {}) {
    const binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    if (send && !binary) {
      const message = JSON.stringify({ key: KEY, operation, args: args === undefined ? {} : args });
      const reply = await send(message);
      // No reply at all (a dropped call): the promise stays pending, like an unanswered request.
      if (reply === undefined) return new Promise(() => {});
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.error;
    }
    const headers = { 'Velumo-Key': KEY };
    for (const [name, value] of Object.entries((options && options.headers) || {})) headers[name] = String(value);
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      headers['Content-Type'] = 'application/octet-stream';
      body = args;
    } else {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(args === undefined ? {} : args);
    }
    const response = await fetch(`${IPC}/${encodeURIComponent(operation)}`, { method: 'POST', headers, body });
    const text = await response.text();
    const value = text === '' ? null : JSON.parse(text);
    if (response.ok) return value;
    throw value;
  }

  // WebKitGTK hands the host's messages over as JSON text through this one function.
  function receive(text) {
    deliver(JSON.parse(text));
  }

  Object.defineProperty(window, '__VELUMO_RECEIVE__', { value: receive, writable: false, configurable: false });
  Object.defineProperty(window, '__VELUMO__', {
    value: Object.freeze({
      invoke,
      Channel,
      transformCallback: registerCallback,
      unregisterCallback,
      settled,
      os: OS,
    }),
    writable: false,
    configurable: false,
  });
})();
