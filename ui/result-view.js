import { el, hide, show } from './dom.js';

// The picture on screen: {prompt, dataUrl}, null before the first one.
export let currentPicture = null;

export function showPicture(picture) {
  currentPicture = { prompt: picture.prompt, dataUrl: picture.dataUrl };
  const image = el('result-image');
  image.src = picture.dataUrl;
  // Screen readers hear what the picture shows; the alt text stays as the document has it.
  image.setAttribute('aria-label', 'Vygenerovaný obrázek: ' + picture.prompt);
  hide(el('placeholder'));
  show(el('result-image'));
  show(el('save-btn'));
  show(el('copy-btn'));
  show(el('again-btn'));
}
