import { invoke } from './invoke.js';

// Native save dialog. Answers the chosen path, or null when nothing was chosen.
export async function showSaveDialog(options = {}) {
  const path = await invoke('showSaveDialog', { options: Object.freeze({ ...options }) });
  return path ?? null;
}

// Native message dialog. Answers the pressed button's answer text.
export function showMessageDialog({ message, title, kind, buttons } = {}) {
  return invoke('showMessageDialog', { message, title, kind, buttons });
}

function given(label) {
  return typeof label === 'string' && label !== '';
}

// Question form: true exactly when the user chose the OK answer. With an OK or
// Cancel label the dialog shows those two custom buttons; without either, the
// system's Yes and No.
export async function ask(message, { title, kind, okLabel, cancelLabel } = {}) {
  const custom = given(okLabel) || given(cancelLabel);
  const ok = given(okLabel) ? okLabel : 'Yes';
  const cancel = given(cancelLabel) ? cancelLabel : 'No';
  const buttons = custom ? { OkCancelCustom: [ok, cancel] } : 'YesNo';
  const answer = await showMessageDialog({ message, title, kind, buttons });
  return answer === ok;
}
