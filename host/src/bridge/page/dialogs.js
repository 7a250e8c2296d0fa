// alert shows a native message box without waiting; confirm asks the host's confirmation
// operation, whose answer arrives asynchronously.
(() => {
  'use strict';
  window.alert = (message) => {
    window.__VELUMO__.invoke('showMessageDialog', { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => window.__VELUMO__.invoke('showConfirmDialog', { message: String(message) });
})();
