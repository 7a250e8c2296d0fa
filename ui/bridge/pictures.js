import { invoke } from './invoke.js';

// The host's picture library: every generated picture kept whole in the data folder.
// A record is {id, prompt, model, ts, mime, size, starred, damaged}.

// Keeps a picture (a Uint8Array) with its prompt, model (or null), time and type; resolves
// with its record. The bytes travel as the raw body, the rest as percent-encoded JSON in a
// header (header values hold no other characters).
export function keepPicture(bytes, { prompt, model = null, ts, mime }) {
  const options = encodeURIComponent(JSON.stringify({ prompt, model, ts, mime }));
  return invoke('keepPicture', bytes, { headers: { options } });
}

// {total, pictures}: `count` records (1 to 1000) from `offset` on, newest first.
export function listPictures(offset = 0, count = 30) {
  return invoke('listPictures', { offset, count });
}

// {mime, base64}: the picture's bytes as kept.
export function readPicture(id) {
  return invoke('readPicture', { id });
}

export function removePicture(id) {
  return invoke('removePicture', { id });
}

// Removes every kept picture but the starred ones.
export function clearPictures() {
  return invoke('clearPictures');
}

export function setPictureStarred(id, starred) {
  return invoke('setPictureStarred', { id, starred });
}

// Shows the kept picture's file selected in the file manager (or opens its folder).
export function showKeptPicture(id) {
  return invoke('showKeptPicture', { id });
}

// {maxCount, maxBytes}: how much the library keeps (the newest pictures within both).
export function getPictureLimit() {
  return invoke('getPictureLimit');
}

export function setPictureLimit(maxCount, maxBytes) {
  return invoke('setPictureLimit', { maxCount, maxBytes });
}
