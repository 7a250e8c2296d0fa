import { el } from './dom.js';
import { cancelGeneration, isGenerating } from './generation.js';
import { isScreenShown } from './screens.js';
import { isViewerOpen, onViewerKey, openViewer } from './viewer.js';

// Keys of the main screen, heard on the whole document: Escape cancels a generation,
// Ctrl+Enter generates, Ctrl+Shift+Enter generates again from the picture's prompt ("Znovu";
// no key of the window or the engine uses it, and it sits beside Ctrl+Enter), Ctrl+S saves, Ctrl+L goes to the prompt field, Ctrl+C on the
// focused picture copies it (elsewhere Ctrl+C stays the engine's own: text fields copy text)
// and Enter on it opens it at full size. Generating, saving, copying and "Znovu" go through
// their buttons, so they do exactly what a press does, and nothing while the button is
// hidden or disabled.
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
  const key = (event.ctrlKey ? 'Ctrl+' : '') + (event.shiftKey ? 'Shift+' : '') + (event.ctrlKey ? event.key.toLowerCase() : event.key);
  const onPicture = event.target === el('result-image');
  if (key === 'Escape' && isGenerating()) {
    cancelGeneration();
  } else if (key === 'Ctrl+enter' && event.target !== el('prompt-input')) {
    // Enter in the prompt field generates on its own already: the key is left to it.
    el('generate-btn').click();
  } else if (key === 'Ctrl+Shift+enter') {
    // Taken in the prompt field too: there it must not also generate from the field.
    press('again-btn');
  } else if (key === 'Ctrl+s') {
    press('save-btn');
  } else if (key === 'Ctrl+c' && onPicture) {
    press('copy-btn');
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

function press(id) {
  if (!el(id).classList.contains('hidden')) el(id).click();
}
