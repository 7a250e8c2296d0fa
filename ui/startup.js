import { el } from './dom.js';
import { cancelGeneration, generatePicture } from './generation.js';
import { clearHistory, flushHistory } from './history.js';
import { copyCurrentPicture } from './copy.js';
import { saveCurrentPicture } from './save.js';
import { onShortcut } from './shortcuts.js';
import { restoreSession, signIn, signOut } from './session.js';

// Tells whoever listens (the host's start-up measurement) that the chosen
// screen has been painted: fires after the next animation frame.
export function markScreenReady() {
  requestAnimationFrame(() => setTimeout(() => window.dispatchEvent(new CustomEvent('velumo:screen-ready'))));
}

function onEnter(element, handler) {
  element.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') handler();
  });
}

// Runs once the document has been parsed: wires the handlers, then restores
// a remembered session or leaves the sign-in screen showing.
export async function startUp() {
  el('login-btn').addEventListener('click', signIn);
  onEnter(el('login-password'), signIn);
  el('logout-btn').addEventListener('click', signOut);
  el('generate-btn').addEventListener('click', generatePicture);
  onEnter(el('prompt-input'), generatePicture);
  el('cancel-btn').addEventListener('click', cancelGeneration);
  el('save-btn').addEventListener('click', saveCurrentPicture);
  el('copy-btn').addEventListener('click', copyCurrentPicture);
  document.addEventListener('keydown', onShortcut);
  el('clear-history').addEventListener('click', clearHistory);
  // A history entry waiting for its write must not be lost with the page.
  window.addEventListener('pagehide', flushHistory);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushHistory();
  });
  await restoreSession();
  markScreenReady();
}
