import { el, hide, show } from './dom.js';

// The status line under the picture (#status, a live region) has this one owner: every
// other module sets its text and state through these functions. "Otevřít složku" beside it
// belongs to the text "Uloženo do: …" and leaves with it.

// Sets the text; the error state stays as it is.
export function setStatus(text) {
  el('status').textContent = text;
  hide(el('open-folder-btn'));
}

// "Uloženo do: <path>", with "Otevřít složku" beside it.
export function setSavedStatus(path) {
  setStatus('Uloženo do: ' + path);
  show(el('open-folder-btn'));
}

// Sets the text and marks it as an error.
export function setStatusError(text) {
  setStatus(text);
  el('status').classList.add('error');
}

// Takes the error mark away; the text stays.
export function clearStatusError() {
  el('status').classList.remove('error');
}

// Shows the text behind a spinner: something is under way.
export function setStatusBusy(text) {
  const spinner = document.createElement('span');
  spinner.className = 'spinner';
  el('status').replaceChildren(spinner, ' ' + text);
  hide(el('open-folder-btn'));
}
