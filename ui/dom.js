export const el = (id) => document.getElementById(id);

export function show(element) {
  element.classList.remove('hidden');
}

export function hide(element) {
  element.classList.add('hidden');
}

// Calls `handler` when Enter is pressed in the element (a text field), unless a shortcut
// of the page has taken the key already (shortcuts.js).
export function onEnter(element, handler) {
  element.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.defaultPrevented) handler();
  });
}

// The text shown for a failure: a plain string as it is (the bridge rejects
// with texts), otherwise the error's message; empty when there is neither.
export function failureText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return '';
}
