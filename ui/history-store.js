// The stored history: the list in memory, its validation when read back, the cap, and
// writes that fit the storage quota, made just after the frame that shows a change.
// Rendering lives in history-view.js; history.js joins the two.
import { isPictureDataUrl } from './data-url.js';

const STORAGE_KEY = 'qov_history';
export const HISTORY_LIMIT = 30;

// Newest first, at most HISTORY_LIMIT entries of {prompt, dataUrl, ts}.
let historyEntries = [];

// The list as it is now (replaced, never changed in place, by every change below).
export const entries = () => historyEntries;

export function isQuotaExceeded(error) {
  return (
    error instanceof DOMException &&
    (error.name === 'QuotaExceededError' || error.name === 'NS_ERROR_DOM_QUOTA_REACHED' || error.code === 22)
  );
}

// A whole stored entry: a text prompt, a picture data URL (an image type and base64
// text, so the window never fetches or parses anything for it) and a finite number as
// its time.
function isEntry(value) {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof value.prompt === 'string' &&
    typeof value.ts === 'number' &&
    Number.isFinite(value.ts) &&
    isPictureDataUrl(value.dataUrl)
  );
}

// Parses a stored list. The value may come from an older or damaged build: anything
// that is not an array gives an empty list, and records that are not whole entries
// are skipped, while the whole ones keep their order. Only the newest HISTORY_LIMIT
// are taken (a longer stored list is not even checked past them).
function parseStored(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const entries = [];
  for (const record of value) {
    if (entries.length === HISTORY_LIMIT) break;
    if (isEntry(record)) entries.push({ prompt: record.prompt, dataUrl: record.dataUrl, ts: record.ts });
  }
  return entries;
}

function readStored() {
  return parseStored(localStorage.getItem(STORAGE_KEY) ?? '[]');
}

export function loadHistory() {
  flushHistory();
  historyEntries = readStored();
  storedHead = historyEntries[0];
}

// Serialised form of each entry, made once: a picture is about a megabyte, and the
// whole list is written on every change. '[' + parts + ']' is exactly what
// JSON.stringify gives for the list.
const serialised = new WeakMap();
function entryJson(entry) {
  let json = serialised.get(entry);
  if (json === undefined) {
    json = JSON.stringify(entry);
    serialised.set(entry, json);
  }
  return json;
}

function tryWrite(parts, count) {
  try {
    localStorage.setItem(STORAGE_KEY, `[${parts.slice(0, count).join(',')}]`);
    return true;
  } catch (error) {
    if (!isQuotaExceeded(error)) throw error;
    return false;
  }
}

// The smallest serialised length known not to fit; writes at least that long are not
// tried again. It is forgotten when the history is cleared, which frees the room.
let knownTooLong = Infinity;

// Entries of this session that do not fit the quota even alone. They stay in memory
// and in the sidebar and are left out of every write, so that such a picture never
// costs the stored list anything.
const unstorable = new WeakSet();
// The newest entry of the list in storage (undefined when that list is empty). A write
// is only made when there is a newer entry to store: a stored entry gives way to newer
// ones only, never to nothing.
let storedHead;

// Writes the longest newest-first prefix of `entries` that fits, found by bisection (a
// shorter prefix never needs more room), starting below the length already known to
// fail; answers its length. 0 for a non-empty list means not even the first entry fits,
// and then nothing was written. Failures other than the quota are thrown.
function writeLongestFit(entries) {
  const parts = entries.map(entryJson);
  const lengths = [2];  // lengths[n]: serialised length of the first n entries
  for (const part of parts) lengths.push(lengths[lengths.length - 1] + part.length + (lengths.length > 1 ? 1 : 0));
  const attempt = (count) => {
    if (lengths[count] >= knownTooLong) return false;
    if (tryWrite(parts, count)) return true;
    knownTooLong = Math.min(knownTooLong, lengths[count]);
    return false;
  };
  if (attempt(parts.length)) return parts.length;
  // The longest prefix still under the known limit: when it fits it is the answer,
  // since every longer one is known not to.
  let fails = parts.length;
  while (fails > 0 && lengths[fails] >= knownTooLong) fails -= 1;
  if (fails > 0 && attempt(fails)) return fails;
  let fits = 0;
  while (fails - fits > 1) {
    const mid = (fits + fails) >> 1;
    if (attempt(mid)) fits = mid;
    else fails = mid;
  }
  return fits;
}

// Each entry holds a whole picture (~1 MB) and the origin's storage quota is a few MB,
// so the full list often does not fit. Then the newest entries that fit are stored:
// older stored entries give way to newer ones. A newest entry that does not fit even
// alone is kept out of storage for the session, and what is stored stays as it was.
// Memory and the sidebar keep every entry; any other failure leaves the stored value
// as it was. `force` writes even when the newest entry is already stored: clearing
// writes the empty list, removing an entry the shorter one.
function writeHistory(force) {
  try {
    for (;;) {
      const entries = historyEntries.filter((entry) => !unstorable.has(entry));
      if (!force && (entries.length === 0 || entries[0] === storedHead)) return;
      if (writeLongestFit(entries) > 0 || entries.length === 0) {
        storedHead = entries[0];
        return;
      }
      unstorable.add(entries[0]);
    }
  } catch {
    // Storage refused for another reason: keep the last stored value.
  }
}

export function storeHistory() {
  writeHistory(false);
}

// Writes a storage item that must not fail just because the history took the
// quota: on a full quota the oldest stored history entries are dropped one by
// one until the item fits. The history in memory is left alone. When no
// history is left to drop, the quota error is thrown.
export function setItemMakingRoom(key, value) {
  flushHistory();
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
        storedHead = undefined;
        continue;
      }
      stored.pop();
      if (stored.length === 0) storedHead = undefined;
      try {
        localStorage.setItem(STORAGE_KEY, JSON.stringify(stored));
      } catch {
        // Even the shorter list did not fit (the old one stays): drop it all.
        localStorage.removeItem(STORAGE_KEY);
        storedHead = undefined;
      }
    }
  }
}

// Storing the list is one synchronous write of up to the whole quota (a few MB), which
// takes a few hundred milliseconds in the engines. A new entry is therefore written just
// after the frame that shows it has been painted, so the picture and the sidebar appear
// at once. The engine itself puts storage on disk later still, so this moves the write by
// about one frame. Whatever reads storage or needs room in it writes the pending list
// first, and so does leaving the page. The timer covers a hidden page, where animation
// frames do not come.
let pendingStore = null;

function storeAfterPaint() {
  if (pendingStore) return;
  pendingStore = {
    frame: requestAnimationFrame(() => setTimeout(flushHistory)),
    timer: setTimeout(flushHistory, 100),
  };
}

function cancelPendingStore() {
  if (!pendingStore) return false;
  cancelAnimationFrame(pendingStore.frame);
  clearTimeout(pendingStore.timer);
  pendingStore = null;
  return true;
}

// Writes a list change that is still waiting for the next paint, if any.
export function flushHistory() {
  if (cancelPendingStore()) storeHistory();
}

// Puts a new entry first (dropping the oldest past the cap) and writes the list just
// after the frame that shows it. Answers the entry as the list holds it.
export function addEntry(entry) {
  const added = { prompt: entry.prompt, dataUrl: entry.dataUrl, ts: entry.ts };
  historyEntries = [added, ...historyEntries].slice(0, HISTORY_LIMIT);
  storeAfterPaint();
  return added;
}

// Adds entries read back from elsewhere (the picture library) by time: each goes before
// the first listed entry older than it, so the list's own order is kept as it is. An entry
// equal in time and prompt to one listed already is not added again. The newest
// HISTORY_LIMIT stay.
export function mergeEntries(additions) {
  const key = (entry) => `${entry.ts}\u0000${entry.prompt}`;
  const listed = new Set(historyEntries.map(key));
  const added = additions.filter((entry) => !listed.has(key(entry))).sort((a, b) => b.ts - a.ts);
  if (added.length === 0) return;
  const merged = [...historyEntries];
  let at = 0;
  for (const entry of added) {
    while (at < merged.length && merged[at].ts >= entry.ts) at += 1;
    merged.splice(at, 0, entry);
    at += 1;
  }
  historyEntries = merged.slice(0, HISTORY_LIMIT);
  storeAfterPaint();
}

// Takes one entry out of the list and out of storage at once; answers the index it had,
// or -1 when it is not in the list (nothing changes then).
export function removeEntry(entry) {
  const index = historyEntries.indexOf(entry);
  if (index < 0) return -1;
  historyEntries = historyEntries.filter((_, i) => i !== index);
  // A pending write would only store the newer list later; the shorter list is written
  // now, also when the removed entry was not the newest (a write of its own, since
  // ordinary writes happen only for a new head).
  cancelPendingStore();
  writeHistory(true);
  return index;
}

export function clearEntries() {
  cancelPendingStore();
  historyEntries = [];
  knownTooLong = Infinity;
  writeHistory(true);
}
