// The page's identity: the window and web view it runs in, and the mark of a hosted page.
(() => {
  'use strict';
  Object.defineProperty(window, '__VELUMO_IDENTITY__', {
    value: Object.freeze({ window: Object.freeze({ label: 'main' }), webview: Object.freeze({ label: 'main' }) }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, '__VELUMO_HOSTED__', { value: true, writable: false, configurable: false });
})();
