import { copyImageToClipboard } from './bridge/desktop.js';
import { el } from './dom.js';
import { dataUrlBytes } from './picture-file.js';
import { currentPicture } from './result-view.js';
import { clearStatusError, setStatus, setStatusError } from './status.js';

// The MIME type of a base64 data URL ("data:image/png;base64,…"), or null.
export function dataUrlMime(dataUrl) {
  const match = /^data:([^;,]+)[;,]/.exec(String(dataUrl));
  return match ? match[1].toLowerCase() : null;
}

export function wireCopy() {
  el('copy-btn').addEventListener('click', copyCurrentPicture);
}

// Puts the current picture's bytes on the clipboard, as generated. Only the status line
// tells how it went.
export async function copyCurrentPicture() {
  if (currentPicture === null) return;
  if (await copyPicture(currentPicture)) {
    clearStatusError();
    setStatus('Obrázek zkopírován do schránky.');
  } else {
    setStatusError('Obrázek se nepodařilo zkopírovat do schránky.');
  }
}

// Puts `picture`'s ({dataUrl}) bytes on the clipboard; resolves with whether it worked.
export async function copyPicture(picture) {
  const bytes = dataUrlBytes(picture.dataUrl);
  const mime = dataUrlMime(picture.dataUrl);
  try {
    if (bytes === null || mime === null) throw new Error('undecodable picture');
    await copyImageToClipboard(bytes, mime);
    return true;
  } catch {
    return false;
  }
}
