// The picture at full size (#viewer): a modal dialog over the main screen, opened by a
// double click on the picture or Enter on the focused picture (shortcuts.js). It starts at
// the picture's natural size (1:1) and scrolls when the picture is larger than the window.
// While it is open everything else on the page is inert, so neither the mouse, Tab nor
// assistive technology reach what lies underneath; closing gives the focus back to the
// element that had it.
import { el, hide, show } from './dom.js';
import { currentPicture } from './result-view.js';

const STEP = 1.25;
const MIN_SCALE = 0.1;
const MAX_SCALE = 8;
// Room left around a picture zoomed to fit, so it does not touch the window's edges.
const FIT_MARGIN = 32;

let scale = 1;
let returnFocus = null;

export const isViewerOpen = () => !el('viewer').classList.contains('hidden');

export function wireViewer() {
  el('result-image').addEventListener('dblclick', openViewer);
  el('viewer-fit').addEventListener('click', () => zoomTo(fitScale()));
  el('viewer-actual').addEventListener('click', () => zoomTo(1));
  el('viewer-close').addEventListener('click', closeViewer);
  const area = el('viewer-area');
  area.addEventListener('click', (event) => {
    // A click on the area's scroll bars is not a click outside the picture.
    const box = area.getBoundingClientRect();
    const inside = event.clientX < box.left + area.clientWidth && event.clientY < box.top + area.clientHeight;
    if (event.target === area && inside) closeViewer();
  });
  area.addEventListener('wheel', (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    if (event.deltaY !== 0) zoomBy(event.deltaY < 0 ? STEP : 1 / STEP, event.clientX, event.clientY);
  }, { passive: false });
}

export function openViewer() {
  if (currentPicture === null || isViewerOpen()) return;
  returnFocus = document.activeElement;
  const image = el('viewer-image');
  image.removeAttribute('style');
  image.src = currentPicture.dataUrl;
  image.alt = 'Vygenerovaný obrázek: ' + currentPicture.prompt;
  for (const part of document.body.children) part.inert = part !== el('viewer');
  show(el('viewer'));
  showScale(1);
  image.focus();
  // At 1:1 the middle of a large picture shows first.
  image.decode().then(() => {
    if (!isViewerOpen()) return;
    zoomTo(1);
    const area = el('viewer-area');
    area.scrollLeft = (area.scrollWidth - area.clientWidth) / 2;
    area.scrollTop = (area.scrollHeight - area.clientHeight) / 2;
  }, () => {});
}

export function closeViewer() {
  if (!isViewerOpen()) return;
  hide(el('viewer'));
  for (const part of document.body.children) part.inert = false;
  (returnFocus ?? el('result-image')).focus();
}

// The viewer's keys, heard by shortcuts.js while the viewer is open: Escape closes it,
// + (or =) and - zoom in and out by a quarter, 0 goes to 1:1, or to fit the window when
// the picture is at 1:1 already. Returns whether the key was one of them.
export function onViewerKey(event) {
  const key = event.key;
  if (key === 'Escape') closeViewer();
  else if (key === '+' || key === '=') zoomBy(STEP);
  else if (key === '-') zoomBy(1 / STEP);
  else if (key === '0') zoomTo(Math.round(scale * 100) === 100 ? fitScale() : 1);
  else return false;
  return true;
}

function fitScale() {
  const image = el('viewer-image');
  const box = el('viewer-area').getBoundingClientRect();
  return Math.min((box.width - FIT_MARGIN) / image.naturalWidth, (box.height - FIT_MARGIN) / image.naturalHeight);
}

function zoomBy(factor, x, y) {
  const next = scale * factor;
  if ((factor > 1 && next > MAX_SCALE) || (factor < 1 && next < MIN_SCALE)) return;
  zoomTo(next, x, y);
}

// Sets the scale, keeping the picture's point under (x, y) in place (the middle of the
// view when no point is given). A picture that cannot be decoded has no size to scale.
function zoomTo(next, x, y) {
  const image = el('viewer-image');
  if (!image.naturalWidth || !(next > 0)) return;
  const area = el('viewer-area');
  const view = area.getBoundingClientRect();
  x ??= view.left + area.clientWidth / 2;
  y ??= view.top + area.clientHeight / 2;
  const before = image.getBoundingClientRect();
  const fx = (x - before.left) / before.width;
  const fy = (y - before.top) / before.height;
  image.style.width = image.naturalWidth * next + 'px';
  image.style.height = image.naturalHeight * next + 'px';
  const after = image.getBoundingClientRect();
  area.scrollLeft += after.left + fx * after.width - x;
  area.scrollTop += after.top + fy * after.height - y;
  showScale(next);
}

function showScale(next) {
  scale = next;
  el('viewer-zoom').textContent = Math.round(next * 100) + ' %';
}
