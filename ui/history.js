// The history as the rest of the page uses it: each change goes to the store
// (history-store.js) and is then drawn in the sidebar (history-view.js).
import { el } from './dom.js';
import { addEntry, clearEntries, entries, flushHistory, removeEntry } from './history-store.js';
import { focusItemAt, renderItems } from './history-view.js';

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

export function addToHistory(entry) {
  addEntry(entry);
  renderHistory();
}

// Takes one entry out of the list and out of storage at once; the picture on screen
// stays. With `keepFocus` (the entry's item had the keyboard focus) the focus moves to
// the item now in its place, or to the prompt field when the list is empty.
export function removeFromHistory(entry, keepFocus = false) {
  const index = removeEntry(entry);
  if (index < 0) return;
  renderHistory();
  if (keepFocus) focusItemAt(index);
}

export function clearHistory() {
  clearEntries();
  renderHistory();
}
