// The order of start-up, run once the document has been parsed: each module wires its
// own elements, then a remembered session opens the main screen (or the sign-in screen
// the document starts with stays) and the host hears that the first screen is painted.
import { wireCopy } from './copy.js';
import { wireDragOut } from './drag-out.js';
import { wireGeneration } from './generation.js';
import { wireHistory } from './history.js';
import { wireLibrary } from './library.js';
import { wireSave } from './save.js';
import { restoreSession, wireSession } from './session.js';
import { wireShortcuts } from './shortcuts.js';
import { wireViewer } from './viewer.js';

// Tells whoever listens (the host's start-up measurement) that the chosen
// screen has been painted: fires after the next animation frame.
export function markScreenReady() {
  requestAnimationFrame(() => setTimeout(() => window.dispatchEvent(new CustomEvent('velumo:screen-ready'))));
}

export async function startUp() {
  wireSession();
  wireGeneration();
  wireSave();
  wireCopy();
  wireDragOut();
  wireShortcuts();
  wireViewer();
  wireHistory();
  wireLibrary();
  await restoreSession();
  markScreenReady();
}
