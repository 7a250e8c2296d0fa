import { el, hide, show } from './dom.js';

// The picture on screen: {prompt, dataUrl}, null before the first one.
export let currentPicture = null;

export function showPicture(picture) {
  currentPicture = { prompt: picture.prompt, dataUrl: picture.dataUrl };
  el('result-image').src = picture.dataUrl;
  hide(el('placeholder'));
  show(el('result-image'));
  show(el('save-btn'));
}
