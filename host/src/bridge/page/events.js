// Host events for the page: a listener is a Channel the host's `listen` operation keeps
// (the host drops it when the page goes away), so events from the page's own emits and
// from native code arrive in emit order, each as {event, id, payload}.
//   listen(event, handler, {target}?) → Promise of an unlisten function
//   emit(event, payload?) / emitTo(target, event, payload?) → Promise (null)
(() => {
  'use strict';
  if (window.__VELUMO_EVENTS__) return;
  const { invoke, Channel } = window.__VELUMO__;
  async function listen(event, handler, options = {}) {
    const channel = new Channel();
    channel.onmessage = handler;
    const target = options && options.target;
    const eventId = await invoke('listen', { event, handler: channel, ...(target ? { target } : {}) });
    return () => invoke('unlisten', { event, eventId });
  }
  const emit = (event, payload) => invoke('emit', { event, payload });
  const emitTo = (target, event, payload) => invoke('emitTo', { target, event, payload });
  Object.defineProperty(window, '__VELUMO_EVENTS__', { value: Object.freeze({ listen, emit, emitTo }), writable: false, configurable: false });
})();
