import { showSavedFile } from './bridge/desktop.js';
import { showSaveDialog } from './bridge/dialog.js';
import { el, failureText } from './dom.js';
import { writeBinaryFile } from './bridge/fs.js';
import { dataUrlBytes, proposeFileName } from './picture-file.js';
import { currentPicture } from './result-view.js';
import { setSavedStatus, setStatusError } from './status.js';

export function wireSave() {
  el('save-btn').addEventListener('click', saveCurrentPicture);
  el('open-folder-btn').addEventListener('click', showSaved);
}

// "Otevřít složku": the status line keeps "Uloženo do: …" unless nothing could show it.
async function showSaved() {
  try {
    await showSavedFile();
  } catch (error) {
    setStatusError(failureText(error));
  }
}

// Saves the current picture where the user chooses. Cancelling, an
// undecodable picture and a failed write all end silently.
export async function saveCurrentPicture() {
  if (currentPicture === null) return;
  const path = await savePicture(currentPicture);
  if (path !== null) setSavedStatus(path);
}

// Saves `picture` ({prompt, dataUrl}) where the user chooses: resolves with the path written,
// or null when the user cancelled, the picture did not decode or the write failed.
export async function savePicture(picture) {
  try {
    const path = await showSaveDialog({
      defaultPath: proposeFileName(picture.prompt),
      filters: [{ name: 'PNG obrázek', extensions: ['png'] }],
    });
    if (path === null) return null;
    const bytes = dataUrlBytes(picture.dataUrl);
    if (bytes === null) return null;
    await writeBinaryFile(path, bytes);
    return path;
  } catch {
    // Saving reports nothing on failure; the status line keeps its text.
    return null;
  }
}
