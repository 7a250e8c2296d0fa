// The history as the rest of the page uses it: each change goes to the store
// (history-store.js) and to the picture library (picture-library.js), and is then drawn
// in the sidebar (history-view.js).
import { el } from './dom.js';
import { HISTORY_LIMIT, addEntry, clearEntries, entries, flushHistory, mergeEntries, removeEntry } from './history-store.js';
import { focusItemAt, renderItems } from './history-view.js';
import { forgetAll, forgetEntry, keepEntry, restoreKept } from './picture-library.js';

export { HISTORY_LIMIT, flushHistory, isQuotaExceeded, loadHistory, setItemMakingRoom, storeHistory } from './history-store.js';
export { escapeHtml } from './history-view.js';

// Wires the clear button, and writes an entry still waiting for its write when the
// page goes away or out of sight, so it is not lost with the page.
export function wireHistory() {
  el('clear-history').addEventListener('click', clearHistory);
  window.addEventListener('pagehide', flushHistory);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushHistory();
  });
}

export function renderHistory() {
  renderItems(entries(), { remove: removeFromHistory });
}

// `model` is the service's name for it, kept with the picture in the library.
export function addToHistory(entry, model = null) {
  keepEntry(addEntry(entry), model);
  renderHistory();
}

// Counts clears, so that pictures read back from the library while the user cleared the
// history are not added after it.
let clears = 0;

// Brings back the pictures of the newest HISTORY_LIMIT that the list read from web storage
// lacks, from the picture library, and takes a history stored before pictures were kept
// into it. Called after loadHistory; the sidebar shows the stored list at once and the rest
// as it is read back.
export async function restoreHistory() {
  const clearsBefore = clears;
  const additions = await restoreKept(entries(), HISTORY_LIMIT);
  if (clears !== clearsBefore || additions.length === 0) return;
  mergeEntries(additions);
  renderHistory();
}

// Takes one entry out of the list and out of storage at once; the picture on screen
// stays. With `keepFocus` (the entry's item had the keyboard focus) the focus moves to
// the item now in its place, or to the prompt field when the list is empty.
export function removeFromHistory(entry, keepFocus = false) {
  const index = removeEntry(entry);
  if (index < 0) return;
  forgetEntry(entry);
  renderHistory();
  if (keepFocus) focusItemAt(index);
}

// Takes the entry of a kept picture (same time and prompt) out of the history, when it is
// listed; the picture library has removed the picture itself.
export function removeKeptFromHistory(record) {
  const entry = entries().find((e) => e.ts === record.ts && e.prompt === record.prompt);
  if (entry) removeFromHistory(entry);
}

export function clearHistory() {
  clears += 1;
  clearEntries();
  forgetAll();
  renderHistory();
}
