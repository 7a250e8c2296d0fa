// "Všechny obrázky": every kept picture of the host's library, newest first, in a grid that
// stays smooth with tens of thousands of them: only the items in sight exist (positioned in
// a space as tall as the whole grid), and only their pictures are read, each once, kept as
// blob URLs for the last LIBRARY_THUMBS shown. Typing filters by prompt, without regard to
// case or diacritics. An item opens its picture at full size (it becomes the current
// picture on the main screen, where it can also be dragged out), saves or copies it, stars
// it (kept from the limit), shows its file in the file manager or removes it (from the
// history too).
import { listPictures, readPicture, removePicture, setPictureStarred, showKeptPicture } from './bridge/pictures.js';
import { pictureDataUrl } from './data-url.js';
import { el, hide, show } from './dom.js';
import { escapeHtml } from './history-view.js';
import { removeKeptFromHistory } from './history.js';
import { showPicture } from './result-view.js';
import { showScreen } from './screens.js';
import { setStatus } from './status.js';
import { copyPicture } from './copy.js';
import { savePicture } from './save.js';
import { openViewer } from './viewer.js';

const CELL_WIDTH = 188;
const CELL_HEIGHT = 150;
const PAGE = 1000;  // records a listing call answers
const LIBRARY_THUMBS = 120;
const READS_AT_ONCE = 4;

let records = [];  // every kept picture, newest first
let shown = [];    // those the filter lets through
let folded = new WeakMap();  // record → its prompt folded for the filter
let current = 0;   // index in `shown` of the item that takes the keyboard focus
let opened = 0;    // counts openings: a listing of an earlier one is dropped
const items = new Map();  // id → the item element in sight

// The screen's own status line: what an action on an item came to.
function tell(text) {
  el('library-status').textContent = text;
}

// Text for the filter: lower case, without diacritics (NFD, combining marks dropped).
export function foldText(text) {
  return String(text).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

export function wireLibrary() {
  el('library-btn').addEventListener('click', openLibrary);
  el('library-back').addEventListener('click', closeLibrary);
  el('library-filter').addEventListener('input', applyFilter);
  const grid = el('library-grid');
  let frame = 0;
  grid.addEventListener('scroll', () => {
    if (!frame) frame = requestAnimationFrame(() => { frame = 0; render(); });
  });
  window.addEventListener('resize', () => { if (isOpen()) render(); });
  grid.addEventListener('keydown', onGridKey);
  el('library-screen').addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    event.preventDefault();
    closeLibrary();
  });
}

const isOpen = () => !el('library-screen').classList.contains('hidden');

// Shows the screen and lists the library, the first page at once, the rest as it comes.
export async function openLibrary() {
  const run = ++opened;
  records = [];
  shown = [];
  current = 0;
  el('library-filter').value = '';
  tell('');
  clearItems();
  el('library-grid').scrollTop = 0;
  showScreen('library');
  el('library-count').textContent = 'Načítám…';
  try {
    for (let offset = 0; ; offset += PAGE) {
      const page = await listPictures(offset, PAGE);
      if (run !== opened) return;
      records.push(...page.pictures);
      applyFilter();
      if (page.pictures.length < PAGE || records.length >= page.total) break;
    }
  } catch (error) {
    if (run === opened) tell('Obrázky se nepodařilo načíst: ' + error);
  }
}

export function closeLibrary() {
  opened += 1;
  clearItems();
  showScreen('main');
}

function foldedPrompt(record) {
  let text = folded.get(record);
  if (text === undefined) {
    text = foldText(record.prompt);
    folded.set(record, text);
  }
  return text;
}

function applyFilter() {
  const query = foldText(el('library-filter').value.trim());
  shown = query === '' ? records : records.filter((record) => foldedPrompt(record).includes(query));
  current = Math.min(current, Math.max(0, shown.length - 1));
  const count = shown.length;
  el('library-count').textContent = query === '' ? `${count} ${pictureWord(count)}` : `Nalezeno: ${count}`;
  el('library-empty').textContent = query === '' ? 'Zatím žádné obrázky.' : 'Žádný obrázek neodpovídá hledání.';
  if (count === 0) show(el('library-empty'));
  else hide(el('library-empty'));
  render();
}

function pictureWord(count) {
  if (count === 1) return 'obrázek';
  return count >= 2 && count <= 4 ? 'obrázky' : 'obrázků';
}

function columns() {
  return Math.max(1, Math.floor((el('library-grid').clientWidth - 16) / CELL_WIDTH));
}

function clearItems() {
  for (const item of items.values()) item.remove();
  items.clear();
}

// Builds the items in sight (a row above and below too) and drops the others.
function render() {
  const grid = el('library-grid');
  const cols = columns();
  const rows = Math.ceil(shown.length / cols);
  el('library-space').style.height = `${rows * CELL_HEIGHT}px`;
  const firstRow = Math.max(0, Math.floor(grid.scrollTop / CELL_HEIGHT) - 1);
  const lastRow = Math.min(rows, Math.ceil((grid.scrollTop + grid.clientHeight) / CELL_HEIGHT) + 1);
  const wanted = new Map();
  for (let i = firstRow * cols; i < Math.min(shown.length, lastRow * cols); i += 1) wanted.set(shown[i].id, i);
  if (shown[current]) wanted.set(shown[current].id, current);  // the focused item stays
  for (const [id, item] of items) {
    if (!wanted.has(id) && item !== document.activeElement) {
      item.remove();
      items.delete(id);
    }
  }
  for (const [id, index] of wanted) {
    let item = items.get(id);
    if (!item) {
      item = buildItem(shown[index]);
      items.set(id, item);
      grid.append(item);
    }
    item.style.left = `${8 + (index % cols) * CELL_WIDTH}px`;
    item.style.top = `${Math.floor(index / cols) * CELL_HEIGHT}px`;
    item.setAttribute('aria-posinset', String(index + 1));
    item.setAttribute('aria-setsize', String(shown.length));
    item.tabIndex = index === current ? 0 : -1;
  }
  loadThumbs([...wanted.keys()]);
}

function buildItem(record) {
  const template = document.createElement('template');
  template.innerHTML = `<div class="library-item" role="listitem" aria-label="${escapeHtml(record.prompt)}"><img alt=""><div class="h-prompt">${escapeHtml(record.prompt)}</div><button class="library-star" tabindex="-1" aria-label="Hvězdička" title="Hvězdička: chránit před odstraněním (mezerník)"></button><button class="library-save" tabindex="-1" aria-label="Uložit" title="Uložit (Ctrl+S)">💾</button><button class="library-copy" tabindex="-1" aria-label="Kopírovat" title="Kopírovat (Ctrl+C)">📋</button><button class="library-folder" tabindex="-1" aria-label="Otevřít složku" title="Otevřít složku (O)">📂</button><button class="library-remove" tabindex="-1" aria-label="Odstranit" title="Odstranit (Delete)">×</button></div>`;
  const item = template.content.firstElementChild;
  item.dataset.id = record.id;
  showStar(item, record.starred);
  const thumb = thumbs.get(record.id);
  if (typeof thumb === 'string') item.querySelector('img').src = thumb;
  item.addEventListener('click', (event) => {
    const target = recordOf(item);
    if (!target) return;
    current = shown.indexOf(target);
    if (event.target.classList.contains('library-star')) toggleStar(target);
    else if (event.target.classList.contains('library-remove')) removeRecord(target);
    else if (event.target.classList.contains('library-folder')) showFolder(target);
    else if (event.target.classList.contains('library-save')) saveRecord(target);
    else if (event.target.classList.contains('library-copy')) copyRecord(target);
    else item.focus();
  });
  item.addEventListener('dblclick', (event) => {
    if (event.target.tagName !== 'BUTTON' && recordOf(item)) openRecord(recordOf(item));
  });
  return item;
}

const recordOf = (item) => shown.find((record) => record.id === item.dataset.id);

function showStar(item, starred) {
  const star = item.querySelector('.library-star');
  star.textContent = starred ? '★' : '☆';
  star.setAttribute('aria-pressed', String(starred));
}

function focusAt(index) {
  if (shown.length === 0) return;
  current = Math.max(0, Math.min(shown.length - 1, index));
  const grid = el('library-grid');
  const top = Math.floor(current / columns()) * CELL_HEIGHT;
  if (top < grid.scrollTop) grid.scrollTop = top;
  else if (top + CELL_HEIGHT > grid.scrollTop + grid.clientHeight) grid.scrollTop = top + CELL_HEIGHT - grid.clientHeight;
  render();
  items.get(shown[current].id)?.focus();
}

function onGridKey(event) {
  if (!event.target.classList.contains('library-item')) return;
  if (event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey && shown[current]) {
    const key = event.key.toLowerCase();
    if (key === 's') saveRecord(shown[current]);
    else if (key === 'c') copyRecord(shown[current]);
    else return;
    event.preventDefault();
    return;
  }
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const cols = columns();
  const page = cols * Math.max(1, Math.floor(el('library-grid').clientHeight / CELL_HEIGHT));
  const record = shown[current];
  switch (event.key) {
    case 'ArrowRight': focusAt(current + 1); break;
    case 'ArrowLeft': focusAt(current - 1); break;
    case 'ArrowDown': focusAt(current + cols); break;
    case 'ArrowUp': focusAt(current - cols); break;
    case 'PageDown': focusAt(current + page); break;
    case 'PageUp': focusAt(current - page); break;
    case 'Home': focusAt(0); break;
    case 'End': focusAt(shown.length - 1); break;
    case 'Enter': if (record) openRecord(record); break;
    case ' ': if (record) toggleStar(record); break;
    case 'Delete': if (record) removeRecord(record, true); break;
    case 'o':
    case 'O': if (record) showFolder(record); break;
    default: return;
  }
  event.preventDefault();
}

// The picture as {prompt, dataUrl}, or null (said in the status line) when it cannot be read.
async function pictureOf(record) {
  try {
    const { mime, base64 } = await readPicture(record.id);
    const dataUrl = pictureDataUrl(mime, base64);
    if (dataUrl !== null) return { prompt: record.prompt, dataUrl };
    tell('Obrázek se nepodařilo otevřít.');
  } catch (error) {
    tell('Obrázek se nepodařilo otevřít: ' + error);
  }
  return null;
}

async function saveRecord(record) {
  const picture = await pictureOf(record);
  if (!picture) return;
  const path = await savePicture(picture);
  if (path !== null) tell('Uloženo do: ' + path);
}

async function copyRecord(record) {
  const picture = await pictureOf(record);
  if (!picture) return;
  tell((await copyPicture(picture)) ? 'Obrázek zkopírován do schránky.' : 'Obrázek se nepodařilo zkopírovat do schránky.');
}

// The picture becomes the current one on the main screen and opens at full size.
async function openRecord(record) {
  const picture = await pictureOf(record);
  if (picture === null || !isOpen()) return;
  const { dataUrl } = picture;
  closeLibrary();
  el('prompt-input').value = record.prompt;
  showPicture({ prompt: record.prompt, dataUrl });
  setStatus('Zobrazen obrázek z knihovny.');
  openViewer();
}

function showFolder(record) {
  showKeptPicture(record.id).catch((error) => tell(String(error)));
}

async function toggleStar(record) {
  try {
    const changed = await setPictureStarred(record.id, !record.starred);
    record.starred = changed.starred;
    const item = items.get(record.id);
    if (item) showStar(item, record.starred);
  } catch (error) {
    tell('Hvězdičku se nepodařilo změnit: ' + error);
  }
}

async function removeRecord(record, keepFocus = false) {
  try {
    await removePicture(record.id);
  } catch (error) {
    tell('Obrázek se nepodařilo odstranit: ' + error);
    return;
  }
  const index = shown.indexOf(record);
  records = records.filter((r) => r !== record);
  items.get(record.id)?.remove();
  items.delete(record.id);
  forgetThumb(record.id);
  removeKeptFromHistory(record);
  applyFilter();
  if (keepFocus && index >= 0) focusAt(index);
}

// ---- pictures of the items in sight ----

// id → blob URL (string) once read, or the promise of it; the last LIBRARY_THUMBS read stay.
const thumbs = new Map();
let reading = 0;
const waiting = [];

function forgetThumb(id) {
  const thumb = thumbs.get(id);
  if (typeof thumb === 'string') URL.revokeObjectURL(thumb);
  thumbs.delete(id);
}

function loadThumbs(ids) {
  waiting.length = 0;  // only what is in sight now is worth reading
  for (const id of ids) {
    const thumb = thumbs.get(id);
    if (thumb === undefined) waiting.push(id);
    else if (typeof thumb === 'string') {
      // Used again: it moves to the end of the order in which thumbnails are given up.
      thumbs.delete(id);
      thumbs.set(id, thumb);
    }
  }
  while (reading < READS_AT_ONCE && waiting.length > 0) readThumb(waiting.shift());
}

async function readThumb(id) {
  reading += 1;
  thumbs.set(id, null);
  try {
    const { mime, base64 } = await readPicture(id);
    const dataUrl = pictureDataUrl(mime, base64);
    if (dataUrl === null) throw new Error('not a picture');
    // The bytes as a blob: a picture's base64 text is megabytes the script would hold.
    const url = URL.createObjectURL(await (await fetch(dataUrl)).blob());
    thumbs.set(id, url);
    const img = items.get(id)?.querySelector('img');
    if (img) img.src = url;
    while (thumbs.size > LIBRARY_THUMBS) {
      const [oldest, old] = thumbs.entries().next().value;
      if (typeof old === 'string' && items.has(oldest)) break;  // in sight: kept
      forgetThumb(oldest);
    }
  } catch {
    thumbs.delete(id);
    items.get(id)?.classList.add('library-damaged');
  } finally {
    reading -= 1;
    if (waiting.length > 0) readThumb(waiting.shift());
  }
}
