import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { crc32, encodePng } from '../png.mjs';
import { paintLandscape, renderLandscapePng, PICTURE_WIDTH, PICTURE_HEIGHT } from '../landscape.mjs';
import { readPng } from './helpers.mjs';

describe('PNG encoder', () => {
  it('computes the standard CRC-32 check value', () => {
    assert.equal(crc32(Buffer.from('123456789')), 0xcbf43926);
    assert.equal(crc32(Buffer.from('1234'), Buffer.from('56789')), 0xcbf43926);
  });

  it('round-trips pixels whose row differences wrap around', () => {
    // 3×2 pixels: rising and falling values make the Sub filter wrap below 0.
    const pixels = Uint8Array.from([
      255, 0, 128, 0, 255, 127, 1, 2, 3,
      10, 250, 5, 9, 251, 4, 255, 255, 255,
    ]);
    const png = readPng(encodePng(3, 2, pixels));
    assert.deepEqual({ w: png.width, h: png.height }, { w: 3, h: 2 });
    assert.deepEqual([...png.pixels], [...pixels]);
  });

  it('refuses a pixel buffer of the wrong size', () => {
    assert.throws(() => encodePng(2, 2, new Uint8Array(11)), RangeError);
    assert.throws(() => encodePng(0, 2, new Uint8Array(0)), RangeError);
  });
});

describe('landscape pictures', () => {
  it('decode to the painted pixels at 16:9', () => {
    const prompt = 'Horská chata v zimě';
    const png = readPng(renderLandscapePng(prompt));
    assert.equal(png.width, PICTURE_WIDTH);
    assert.equal(png.height, PICTURE_HEIGHT);
    assert.ok(png.pixels.equals(Buffer.from(paintLandscape(prompt))));
  });

  it('differ for near prompts and are never flat', () => {
    const prompts = ['', ' ', 'a', 'b', 'žluťoučký kůň', 'zlutoucky kun', 'A quiet lake', 'A quiet lake '];
    const seen = new Set();
    for (const prompt of prompts) {
      const rgb = paintLandscape(prompt);
      const colours = new Set();
      for (let i = 0; i < rgb.length; i += 3 * 97) colours.add((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
      assert.ok(colours.size > 50, `${JSON.stringify(prompt)} has only ${colours.size} colours`);
      seen.add(Buffer.from(rgb).toString('base64'));
    }
    assert.equal(seen.size, prompts.length);
  });
});
