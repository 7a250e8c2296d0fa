// Pictures as data URLs: "data:" + an image MIME type + ";base64," + base64 text.
// Built from the service's answer and checked again when read back from storage, so
// that an img element's source is only ever an inline picture: never a URL the window
// would fetch, never markup, never "data:undefined;base64,undefined".

// An image type without parameters: "image/" (any case) and a subtype of the
// restricted-name characters of RFC 6838.
const IMAGE_TYPE = /^image\/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]{0,126}$/i;
const OUTSIDE_ALPHABET = /[^A-Za-z0-9+/]/;
const WHITE_SPACE = /[\t\n\f\r ]+/g;
const PREFIX = 'data:';
const MARKER = ';base64,';

// Base64 without white space: the closing "=" signs may be left out; at least one byte.
function isCompactBase64(text) {
  let end = text.length;
  if (end % 4 === 0 && text.endsWith('=')) end -= text.endsWith('==') ? 2 : 1;
  if (end === 0 || end % 4 === 1) return false;
  return !OUTSIDE_ALPHABET.test(end === text.length ? text : text.slice(0, end));
}

// Base64 text as the forgiving-base64 decoding of the window and of saving reads it
// (ASCII white space ignored, closing "=" optional), holding at least one byte. The
// usual text without white space is checked in one pass.
export function isBase64(text) {
  if (typeof text !== 'string') return false;
  return isCompactBase64(text) || isCompactBase64(text.replace(WHITE_SPACE, ''));
}

export function isImageType(text) {
  return typeof text === 'string' && IMAGE_TYPE.test(text);
}

// The data URL of a picture, or null when the type is not an image type or the
// content is not base64 text.
export function pictureDataUrl(mimeType, base64) {
  if (!isImageType(mimeType) || !isBase64(base64)) return null;
  return PREFIX + mimeType + MARKER + base64;
}

export function isPictureDataUrl(text) {
  if (typeof text !== 'string' || !text.startsWith(PREFIX)) return false;
  const marker = text.indexOf(MARKER);
  if (marker < 0) return false;
  return isImageType(text.slice(PREFIX.length, marker)) && isBase64(text.slice(marker + MARKER.length));
}
