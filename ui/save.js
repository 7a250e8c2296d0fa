import { showSaveDialog } from './bridge/dialog.js';
import { el } from './dom.js';
import { writeBinaryFile } from './bridge/fs.js';
import { dataUrlBytes, proposeFileName } from './picture-file.js';
import { currentPicture } from './result-view.js';
import { setStatus } from './status.js';

export function wireSave() {
  el('save-btn').addEventListener('click', saveCurrentPicture);
}

// Saves the current picture where the user chooses. Cancelling, an
// undecodable picture and a failed write all end silently.
export async function saveCurrentPicture() {
  if (currentPicture === null) return;
  try {
    const path = await showSaveDialog({
      defaultPath: proposeFileName(currentPicture.prompt),
      filters: [{ name: 'PNG obrázek', extensions: ['png'] }],
    });
    if (path === null) return;
    const bytes = dataUrlBytes(currentPicture.dataUrl);
    if (bytes === null) return;
    await writeBinaryFile(path, bytes);
    setStatus('Uloženo do: ' + path);
  } catch {
    // Saving reports nothing on failure; the status line keeps its text.
  }
}
