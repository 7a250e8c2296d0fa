// Host-to-page events: listeners per event name, fed through the same receiving function.
(() => {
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
})();
