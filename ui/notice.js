import { notify } from './bridge/desktop.js';

// Tells the desktop that a generation ended, only when the window is not in front:
// whoever watches the window sees the status line. A notice that cannot be shown is
// no loss, so its failure is dropped.
export function noticeIfAway(kind, prompt) {
  if (document.hasFocus()) return;
  notify(kind, prompt).catch(() => {});
}
