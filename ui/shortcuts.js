import { el } from './dom.js';
import { cancelGeneration, isGenerating } from './generation.js';
import { isScreenShown } from './screens.js';
import { isViewerOpen, onViewerKey, openViewer } from './viewer.js';

// Keys of the main screen, heard on the whole document: Escape cancels a generation,
// Ctrl+Enter generates, Ctrl+S saves, Ctrl+L goes to the prompt field, Ctrl+C on the
// focused picture copies it (elsewhere Ctrl+C stays the engine's own: text fields copy text)
// and Enter on it opens it at full size. Generating and saving go through their buttons, so
// they do exactly what a press does, and nothing while the button is hidden or disabled.
// While the full-size view is open only its own keys work (viewer.js): Escape closes it and
// cancels nothing. The sign-in screen has none of them.
export function wireShortcuts() {
  // In the capture phase, so a key taken here is marked (defaultPrevented) before the
  // focused field's own Enter handling sees it.
  document.addEventListener('keydown', onShortcut, true);
}

export function onShortcut(event) {
  if (!isScreenShown('main') || event.altKey || event.metaKey) return;
  if (isViewerOpen()) {
    if (onViewerKey(event)) event.preventDefault();
    return;
  }
  if (event.shiftKey) return;
  const key = event.ctrlKey ? 'Ctrl+' + event.key.toLowerCase() : event.key;
  const onPicture = event.target === el('result-image');
  if (key === 'Escape' && isGenerating()) {
    cancelGeneration();
  } else if (key === 'Ctrl+enter') {
    // Enter in the prompt field generates on its own already.
    if (event.target !== el('prompt-input')) el('generate-btn').click();
  } else if (key === 'Ctrl+s') {
    const save = el('save-btn');
    if (!save.classList.contains('hidden')) save.click();
  } else if (key === 'Ctrl+c' && onPicture) {
    const copy = el('copy-btn');
    if (!copy.classList.contains('hidden')) copy.click();
  } else if (key === 'Enter' && onPicture) {
    openViewer();
  } else if (key === 'Ctrl+l') {
    el('prompt-input').select();
    el('prompt-input').focus();
  } else {
    return;
  }
  event.preventDefault();
}
