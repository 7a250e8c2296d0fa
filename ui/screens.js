// The page's screens and the one way to switch between them. Each screen is a
// <section class="screen"> in index.html whose id is its name + "-screen"; exactly one
// shows at a time, the others carry the class "hidden" (the page's only show/hide
// mechanism, see style.css). The sign-in screen is the one the document starts with.
import { el } from './dom.js';
import { closeViewer } from './viewer.js';

// Name → the field that takes the keyboard focus when the screen is entered, so
// typing can start at once.
const SCREENS = {
  login: { focus: 'login-username' },
  main: { focus: 'prompt-input' },
  library: { focus: 'library-filter' },
};

// Shows the named screen, hides every other one and focuses the screen's field. The
// full-size view belongs to the main screen and closes with it (a session that expires
// while it is open).
export function showScreen(name) {
  closeViewer();
  for (const other in SCREENS) el(other + '-screen').classList.toggle('hidden', other !== name);
  el(SCREENS[name].focus).focus();
}

export const isScreenShown = (name) => !el(name + '-screen').classList.contains('hidden');
