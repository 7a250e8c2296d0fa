// The history sidebar: one item per entry, built once and reused by every redraw,
// with its click, Enter/Space and Delete handling. Knows nothing of storage: removing
// goes through the `remove` action it is given.
import { el } from './dom.js';
import { showPicture } from './result-view.js';
import { setStatus } from './status.js';

const REFERENCES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => REFERENCES[c]);
}

// Sidebar items already built, by entry. A picture's markup is about a megabyte, so
// an item is made once (through escapeHtml) and reused by every later redraw.
const items = new WeakMap();
// Entries read back from storage are new objects. Each takes over the item of an entry
// last shown with the same content, in list order, and no item goes to two entries:
// equal entries keep items of their own.
let itemsByContent = new Map();  // content key → items shown with it, in list order
// The key holds the picture's length, not the picture: a key with the whole data URL in
// it is a megabyte-sized string per entry and redraw, which the engines keep long after
// (the window's memory grew by some 130 MiB over 20 pictures). An item is taken over only
// when the entry it shows is equal in full.
const contentKey = (entry) => `${entry.ts}\u0000${entry.prompt}\u0000${entry.dataUrl.length}`;
const shownWith = new WeakMap();  // item → the entry it shows
const sameContent = (a, b) =>
  a !== undefined && a.ts === b.ts && a.prompt === b.prompt && a.dataUrl === b.dataUrl;

function buildItem(entry) {
  const template = document.createElement('template');
  // The item is one button named by its prompt (the thumbnail beside the text stays
  // decorative). The remove mark sits inside the prompt block without text of its own,
  // so the prompt's text is unchanged; keyboards remove with Delete on the item.
  template.innerHTML = `<div class="history-item" role="button" tabindex="0" aria-keyshortcuts="Delete"><img src="${escapeHtml(entry.dataUrl)}" alt=""><div class="h-prompt">${escapeHtml(entry.prompt)}<span class="h-remove" aria-hidden="true" title="Odebrat z historie"></span></div></div>`;
  return template.content.firstElementChild;
}

// Shows `entries` (newest first) in the sidebar. `remove(entry, keepFocus)` is called
// for the remove mark (keepFocus false) and for Delete on an item (keepFocus true).
export function renderItems(entries, { remove }) {
  const list = el('history-list');
  const previous = itemsByContent;
  itemsByContent = new Map();
  if (entries.length === 0) {
    list.innerHTML = '<p class="history-empty">Zatím žádné obrázky.</p>';
    return;
  }
  const taken = new Set();
  for (const entry of entries) {
    const item = items.get(entry);
    if (item) taken.add(item);
  }
  const keys = entries.map(contentKey);
  const shown = entries.map((entry, i) => {
    let item = items.get(entry);
    if (!item) {
      const candidates = previous.get(keys[i]) ?? [];
      while (!item && candidates.length > 0) {
        const candidate = candidates.shift();
        if (!taken.has(candidate) && sameContent(shownWith.get(candidate), entry)) item = candidate;
      }
      item ??= buildItem(entry);
      items.set(entry, item);
      shownWith.set(item, entry);
      taken.add(item);
    }
    // Each redraw gives the item handlers for the entry it now shows.
    item.onclick = (event) => {
      if (event.target.classList.contains('h-remove')) {
        remove(entry, false);
        return;
      }
      el('prompt-input').value = entry.prompt;
      showPicture(entry);
      setStatus('Zobrazen obrázek z historie.');
    };
    item.onkeydown = (event) => {
      if (event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return;
      if (event.key === 'Enter' || event.key === ' ') item.click();
      else if (event.key === 'Delete') remove(entry, true);
      else return;
      event.preventDefault();
    };
    return item;
  });
  keys.forEach((key, i) => {
    if (itemsByContent.has(key)) itemsByContent.get(key).push(shown[i]);
    else itemsByContent.set(key, [shown[i]]);
  });
  list.replaceChildren(...shown);
}

// Moves the keyboard focus to the item now at `index` (the last one when the list got
// shorter), or to the prompt field when the list is empty.
export function focusItemAt(index) {
  const shown = el('history-list').querySelectorAll('.history-item');
  (shown[Math.min(index, shown.length - 1)] ?? el('prompt-input')).focus();
}
