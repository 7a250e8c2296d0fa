#include "bridge/page_scripts.h"

#include <nlohmann/json.hpp>

namespace velumo::bridge {
namespace {

// The page side of the bridge. Values arrive as JSON literals, never spliced as code.
constexpr const char* kBridgeSetup = R"JS((() => {
  'use strict';
  if (window.__VELUMO__) return;
  const KEY = __KEY__;
  const OS = __OS__;
  const IPC = __IPC__;
  // Captured now, before any page script runs, so that later changes to window.webkit
  // cannot intercept calls.
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velumo;
  const postMessage = handler ? handler.postMessage.bind(handler) : null;
  const callbacks = new Map();
  let nextCallback = 1;

  function registerCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, (message) => {
      if (once) callbacks.delete(id);
      callback(message);
    });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }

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
        try { this.#listener(message); } catch (error) { console.error(error); }
      }
      if (this.#end !== null && this.#next >= this.#end) unregisterCallback(this.#id);
    }
    toJSON() { return `__CHANNEL__:${this.#id}`; }
  }

  async function invoke(operation, args = {}, options = {}) {
    const binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    if (postMessage && !binary) {
      const message = JSON.stringify({ key: KEY, operation, args: args === undefined ? {} : args });
      const reply = await postMessage(message);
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

  function receive(text) {
    const message = JSON.parse(text);
    const callback = callbacks.get(message.id);
    if (callback) callback(message);
  }

  Object.defineProperty(window, '__VELUMO_RECEIVE__', { value: receive, writable: false, configurable: false });
  Object.defineProperty(window, '__VELUMO__', {
    value: Object.freeze({
      invoke,
      Channel,
      transformCallback: registerCallback,
      unregisterCallback,
      os: OS,
    }),
    writable: false,
    configurable: false,
  });
})();)JS";

// Host-to-page events: listeners per event name, fed through the same receiving function.
constexpr const char* kEventSetup = R"JS((() => {
  'use strict';
  if (window.__VELUMO_EVENTS__) return;
  const listeners = new Map();
  function listen(event, handler) {
    const id = window.__VELUMO__.transformCallback((message) => handler({ event, payload: message.payload }));
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(id);
    return () => { listeners.get(event)?.delete(id); window.__VELUMO__.unregisterCallback(id); };
  }
  Object.defineProperty(window, '__VELUMO_EVENTS__', { value: Object.freeze({ listen }), writable: false, configurable: false });
})();)JS";

constexpr const char* kIdentity = R"JS((() => {
  'use strict';
  Object.defineProperty(window, '__VELUMO_IDENTITY__', {
    value: Object.freeze({ window: Object.freeze({ label: 'main' }), webview: Object.freeze({ label: 'main' }) }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, '__VELUMO_HOSTED__', { value: true, writable: false, configurable: false });
})();)JS";

// alert shows a native message box without waiting; confirm asks the host's confirmation
// operation, whose answer arrives asynchronously.
constexpr const char* kDialogs = R"JS((() => {
  'use strict';
  window.alert = (message) => {
    window.__VELUMO__.invoke('showMessageDialog', { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => window.__VELUMO__.invoke('showConfirmDialog', { message: String(message) });
})();)JS";

void replace_all(std::string& text, const std::string& marker, const std::string& value) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
}

}  // namespace

std::vector<std::string> page_scripts(const PageScriptValues& values) {
  std::string bridge = kBridgeSetup;
  replace_all(bridge, "__KEY__", nlohmann::json(values.key).dump());
  replace_all(bridge, "__OS__", nlohmann::json(values.os_name).dump());
  replace_all(bridge, "__IPC__", nlohmann::json(values.ipc_origin).dump());
  return {bridge, kEventSetup, kIdentity, kDialogs};
}

}  // namespace velumo::bridge
