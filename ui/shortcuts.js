import { el } from './dom.js';
import { cancelGeneration, isGenerating } from './generation.js';
import { isScreenShown } from './screens.js';

// Keys of the main screen, heard on the whole document: Escape cancels a generation,
// Ctrl+Enter generates, Ctrl+S saves, Ctrl+L goes to the prompt field, Ctrl+C on the
// focused picture copies it (elsewhere Ctrl+C stays the engine's own: text fields copy text). Generating and
// saving go through their buttons, so they do exactly what a press does, and nothing
// while the button is hidden or disabled. The sign-in screen has none of them.
export function wireShortcuts() {
  document.addEventListener('keydown', onShortcut);
}

export function onShortcut(event) {
  if (!isScreenShown('main') || event.altKey || event.metaKey || event.shiftKey) return;
  const key = event.ctrlKey ? 'Ctrl+' + event.key.toLowerCase() : event.key;
  if (key === 'Escape' && isGenerating()) {
    cancelGeneration();
  } else if (key === 'Ctrl+enter') {
    // Enter in the prompt field generates on its own already.
    if (event.target !== el('prompt-input')) el('generate-btn').click();
  } else if (key === 'Ctrl+s') {
    const save = el('save-btn');
    if (!save.classList.contains('hidden')) save.click();
  } else if (key === 'Ctrl+c' && event.target === el('result-image')) {
    const copy = el('copy-btn');
    if (!copy.classList.contains('hidden')) copy.click();
  } else if (key === 'Ctrl+l') {
    el('prompt-input').select();
    el('prompt-input').focus();
  } else {
    return;
  }
  event.preventDefault();
}
