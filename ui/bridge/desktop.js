import { invoke } from './invoke.js';

// Puts a picture (a Uint8Array) on the system clipboard under its MIME type. The
// bytes travel as the raw body, like writeBinaryFile's: a picture of megabytes
// would triple in size and cost a decode as JSON or base64 text.
export function copyImageToClipboard(bytes, mime) {
  return invoke('copyImageToClipboard', bytes, { headers: { mime } });
}

// Shows the file the host saved last, selected in the file manager (or opens its folder).
// The host knows the path; the page names none.
export function showSavedFile() {
  return invoke('showSavedFile');
}

// Drags the picture (a Uint8Array of type `mime`) out of the window as the file `name` in
// the host's cache folder and as its bytes; call from the image's dragstart.
export function dragPicture(bytes, mime, name) {
  return invoke('dragPicture', bytes, { headers: { mime, name: encodeURIComponent(name) } });
}

// A desktop notice that a generation ended: kind "ready" or "failed". The host
// writes the texts; the prompt becomes the notice's body.
export function notify(kind, prompt) {
  return invoke('notify', { kind, prompt });
}
