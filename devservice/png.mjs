// Minimal PNG encoder: 8-bit RGB, no interlace, one IDAT chunk.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** CRC-32 (ISO 3309) over one or more byte arrays, as PNG chunks use it. */
export function crc32(...parts) {
  let c = 0xffffffff;
  for (const bytes of parts) {
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

export function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(head.subarray(4), data), 0);
  return [head, data, tail];
}

export const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/**
 * Encodes packed RGB pixels (width*height*3 bytes, rows top to bottom) as PNG.
 * Each scanline uses the "Sub" filter, which suits the smooth horizontal
 * gradients of the pictures drawn here and keeps deflate fast.
 */
export function encodePng(width, height, rgb, { level = 6 } = {}) {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) {
    throw new RangeError('invalid picture size');
  }
  if (rgb.length !== width * height * 3) throw new RangeError('pixel buffer has the wrong length');
  const stride = width * 3;
  const raw = Buffer.allocUnsafe((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    const src = y * stride;
    let dst = y * (stride + 1);
    raw[dst++] = 1; // filter type Sub
    raw[dst] = rgb[src];
    raw[dst + 1] = rgb[src + 1];
    raw[dst + 2] = rgb[src + 2];
    for (let i = 3; i < stride; i++) raw[dst + i] = (rgb[src + i] - rgb[src + i - 3]) & 0xff;
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // colour type: truecolour
  ihdr[10] = 0; // deflate
  ihdr[11] = 0; // adaptive filtering
  ihdr[12] = 0; // no interlace
  return Buffer.concat([
    PNG_SIGNATURE,
    ...chunk('IHDR', ihdr),
    ...chunk('IDAT', deflateSync(raw, { level })),
    ...chunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * `png` grown to `bytes` bytes (when it is smaller) by a private ancillary chunk "vpAd"
 * before IEND: decoders skip it, so the picture looks the same at the size a real
 * service's pictures have. The padding is pseudo-random, so nothing compresses it away.
 */
export function padPng(png, bytes) {
  const overhead = 12; // length, type, CRC
  if (bytes < png.length + overhead) return png;
  const fill = Buffer.allocUnsafe(bytes - png.length - overhead);
  let x = 0x9e3779b9 ^ png.length;
  for (let i = 0; i < fill.length; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    fill[i] = x & 0xff;
  }
  const iend = png.length - 12;
  return Buffer.concat([png.subarray(0, iend), ...chunk('vpAd', fill), png.subarray(iend)]);
}
