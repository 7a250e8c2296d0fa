// Pure helpers for saving a picture: the proposed file name and the bytes.

// The name part comes from the first 40 UTF-16 code units of the prompt (cut
// before replacing, so it is at most 40 long); every run of characters other
// than ASCII letters and digits becomes one "_".
export function proposeFileName(prompt) {
  let name = String(prompt).slice(0, 40).replace(/[^A-Za-z0-9]+/g, '_');
  if (name.startsWith('_')) name = name.slice(1);
  if (name.endsWith('_')) name = name.slice(0, -1);
  return (name === '' ? 'obrazek' : name) + '.png';
}

// The bytes of a base64 data URL: the text between its first comma and the
// next one (or the end), decoded by atob, which implements forgiving-base64
// (white space ignored, closing "=" optional, anything else outside the
// alphabet fails). Returns null when there is nothing decodable.
export function dataUrlBytes(dataUrl) {
  const parts = String(dataUrl).split(',');
  if (parts.length < 2) return null;
  let binary;
  try {
    binary = atob(parts[1]);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
