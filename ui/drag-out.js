import { dragPicture } from './bridge/desktop.js';
import { dataUrlMime } from './copy.js';
import { el } from './dom.js';
import { dataUrlBytes, proposeFileName } from './picture-file.js';
import { currentPicture } from './result-view.js';

// Dragging the picture out to other programs: the host drags it as a file named like the
// proposed save name and as its bytes. The engine's own drag of the image is cancelled, as
// it would offer a data: URL and a re-encoded copy.
export function wireDragOut() {
  el('result-image').addEventListener('dragstart', (event) => {
    event.preventDefault();
    const bytes = currentPicture && dataUrlBytes(currentPicture.dataUrl);
    const mime = currentPicture && dataUrlMime(currentPicture.dataUrl);
    if (!bytes || !mime) return;
    const name = proposeFileName(currentPicture.prompt).replace(/png$/, mime === 'image/jpeg' ? 'jpg' : 'png');
    // A refused drag (the button already released, say) just does not happen.
    dragPicture(bytes, mime, name).catch(() => {});
  });
}
