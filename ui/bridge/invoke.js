// The one door to the native side. The host's injected set-up script provides
// window.__VELUMO__; everything in ui/ goes through these wrappers and never
// touches the transport. A call resolves with the result and rejects with the
// host's error text (a plain string).

function bridge() {
  return typeof window !== 'undefined' ? window.__VELUMO__ : undefined;
}

export function invoke(operation, args = {}, options = {}) {
  const b = bridge();
  if (!b || typeof b.invoke !== 'function') {
    return Promise.reject('native bridge unavailable');
  }
  return b.invoke(operation, args, options);
}

// A progress channel the host can send messages through; the page passes it
// as an argument and the transport serialises it.
export function newChannel() {
  const b = bridge();
  if (!b || typeof b.Channel !== 'function') {
    throw 'native bridge unavailable';
  }
  return new b.Channel();
}
