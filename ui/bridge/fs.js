import { invoke } from './invoke.js';

// Writes bytes (a Uint8Array) to path. The bytes travel as the raw body; the
// path percent-encoded and the options as JSON text in headers. Without options
// the header holds "undefined", which the host reads as "no options".
export function writeBinaryFile(path, bytes, options) {
  return invoke('writeBinaryFile', bytes, {
    headers: { path: encodeURIComponent(path), options: String(JSON.stringify(options)) },
  });
}
