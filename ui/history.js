import { el } from './dom.js';
import { showPicture } from './result-view.js';

const STORAGE_KEY = 'qov_history';
export const HISTORY_LIMIT = 30;

// Newest first, at most HISTORY_LIMIT entries of {prompt, dataUrl, ts}.
export let historyEntries = [];

export function isQuotaExceeded(error) {
  return (
    error instanceof DOMException &&
    (error.name === 'QuotaExceededError' || error.name === 'NS_ERROR_DOM_QUOTA_REACHED' || error.code === 22)
  );
}

function isEntry(value) {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof value.prompt === 'string' &&
    typeof value.dataUrl === 'string'
  );
}

// Parses a stored list. The value may come from an older or damaged build:
// anything that is not an array gives an empty list, and records without a
// text prompt and dataUrl are dropped so that rendering and saving never meet
// them, while the usable ones survive.
function parseStored(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(isEntry).map((e) => ({ prompt: e.prompt, dataUrl: e.dataUrl, ts: e.ts }));
}

function readStored() {
  return parseStored(localStorage.getItem(STORAGE_KEY) ?? '[]');
}

export function loadHistory() {
  historyEntries = readStored();
}

function tryWrite(entries) {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(entries));
    return true;
  } catch (error) {
    if (!isQuotaExceeded(error)) throw error;
    return false;
  }
}

// Each entry holds a whole picture (~1 MB) and the origin's storage quota is
// a few MB, so the full list often does not fit. Then the longest newest-first
// prefix that fits is stored instead, found by bisection (a shorter prefix
// never needs more room). Memory and the sidebar keep every entry; any other
// failure leaves the stored value as it was.
export function storeHistory() {
  const entries = historyEntries;
  try {
    if (tryWrite(entries)) return;
    let fits = 0;
    let fails = entries.length;
    while (fails - fits > 1) {
      const mid = (fits + fails) >> 1;
      if (tryWrite(entries.slice(0, mid))) fits = mid;
      else fails = mid;
    }
    if (fits === 0) tryWrite([]);
  } catch {
    // Storage refused for another reason: keep the last stored value.
  }
}

// Writes a storage item that must not fail just because the history took the
// quota: on a full quota the oldest stored history entries are dropped one by
// one until the item fits. The history in memory is left alone. When no
// history is left to drop, the quota error is thrown.
export function setItemMakingRoom(key, value) {
  for (;;) {
    try {
      localStorage.setItem(key, value);
      return;
    } catch (error) {
      if (!isQuotaExceeded(error)) throw error;
      if (localStorage.getItem(STORAGE_KEY) === null) throw error;
      const stored = readStored();
      if (stored.length === 0) {
        // Nothing usable is stored, yet the item takes room: remove it.
        localStorage.removeItem(STORAGE_KEY);
        continue;
      }
      stored.pop();
      try {
        localStorage.setItem(STORAGE_KEY, JSON.stringify(stored));
      } catch {
        // Even the shorter list did not fit (the old one stays): drop it all.
        localStorage.removeItem(STORAGE_KEY);
      }
    }
  }
}

export function addToHistory(entry) {
  historyEntries.unshift({ prompt: entry.prompt, dataUrl: entry.dataUrl, ts: entry.ts });
  if (historyEntries.length > HISTORY_LIMIT) historyEntries = historyEntries.slice(0, HISTORY_LIMIT);
  storeHistory();
  renderHistory();
}

const REFERENCES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => REFERENCES[c]);
}

export function renderHistory() {
  const list = el('history-list');
  if (historyEntries.length === 0) {
    list.innerHTML = '<p class="history-empty">Zatím žádné obrázky.</p>';
    return;
  }
  list.innerHTML = historyEntries
    .map(
      (e) =>
        `<div class="history-item"><img src="${escapeHtml(e.dataUrl)}" alt=""><div class="h-prompt">${escapeHtml(e.prompt)}</div></div>`,
    )
    .join('');
  const items = list.querySelectorAll('.history-item');
  historyEntries.forEach((entry, i) => {
    items[i].addEventListener('click', () => {
      el('prompt-input').value = entry.prompt;
      showPicture(entry);
      el('status').textContent = 'Zobrazen obrázek z historie.';
    });
  });
}

export function clearHistory() {
  historyEntries = [];
  storeHistory();
  renderHistory();
}
