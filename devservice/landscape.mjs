// Procedural landscapes: every visible choice (palette, time of day, horizon,
// sun or moon, mountain shapes, water or meadow) comes from a hash of the prompt,
// so the same prompt always gives the same picture and different prompts differ.
import { createHash } from 'node:crypto';
import { encodePng } from './png.mjs';

export const PICTURE_WIDTH = 1024;
export const PICTURE_HEIGHT = 576;

/** Small deterministic generator (sfc32) seeded from the SHA-256 of the prompt. */
function seededRandom(prompt) {
  const d = createHash('sha256').update(prompt, 'utf8').digest();
  let a = d.readUInt32LE(0), b = d.readUInt32LE(4), c = d.readUInt32LE(8), e = d.readUInt32LE(12);
  const next = () => {
    a >>>= 0; b >>>= 0; c >>>= 0; e >>>= 0;
    const t = (a + b + e) >>> 0;
    e = (e + 1) >>> 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) >>> 0;
    c = (c << 21) | (c >>> 11);
    c = (c + t) >>> 0;
    return t / 4294967296;
  };
  for (let i = 0; i < 12; i++) next();
  const range = (lo, hi) => lo + (hi - lo) * next();
  const pick = (list) => list[Math.floor(next() * list.length)];
  return { next, range, pick };
}

function hsl(h, s, l) {
  h = ((h % 360) + 360) % 360;
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] =
    h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] :
    h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
  return [(r + m) * 255, (g + m) * 255, (b + m) * 255];
}

const mix = (p, q, t) => [p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t];
const clamp255 = (v) => (v < 0 ? 0 : v > 255 ? 255 : v | 0);

const TIMES = {
  day: { skyL: [0.45, 0.78], sat: 0.55, glow: 0.55, moon: false, stars: 0 },
  sunset: { skyL: [0.3, 0.62], sat: 0.75, glow: 0.9, moon: false, stars: 0 },
  dawn: { skyL: [0.4, 0.7], sat: 0.45, glow: 0.7, moon: false, stars: 0 },
  night: { skyL: [0.05, 0.2], sat: 0.5, glow: 0.35, moon: true, stars: 260 },
};

/** One mountain ridge: heights (pixels above the horizon) per column. */
function ridgeProfile(rnd, width, style, amplitude) {
  const heights = new Float32Array(width);
  const waves = [];
  for (let i = 0; i < 5; i++) {
    waves.push({ f: rnd.range(0.6, 2.2) * (i + 1) * 2 * Math.PI / width, ph: rnd.range(0, 2 * Math.PI), a: 1 / (i + 1) ** 1.2 });
  }
  const norm = waves.reduce((s, w) => s + w.a, 0);
  for (let x = 0; x < width; x++) {
    let v = 0;
    for (const w of waves) {
      const s = Math.sin(x * w.f + w.ph);
      v += w.a * (style === 'peaks' ? 1 - 2 * Math.abs(s) : s);
    }
    v = (v / norm + 1) / 2; // 0..1
    if (style === 'mesas') v = Math.min(v * 1.4, 0.8) / 0.8;
    if (style === 'hills') v = v * v * (3 - 2 * v);
    heights[x] = amplitude * (0.15 + 0.85 * v);
  }
  if (style === 'peaks') {
    // Jagged detail by midpoint displacement on top of the sine ridge.
    const step = 64;
    const detail = new Float32Array(width + step + 1);
    for (let s = step / 2; s >= 1; s >>= 1) {
      for (let x = s; x < detail.length - s; x += 2 * s) {
        detail[x] = (detail[x - s] + detail[x + s]) / 2 + rnd.range(-1, 1) * s * 0.4;
      }
    }
    for (let x = 0; x < width; x++) heights[x] = Math.max(0, heights[x] + detail[x]);
  }
  return heights;
}

/** Draws the landscape for a prompt into packed RGB pixels. */
export function paintLandscape(prompt, width = PICTURE_WIDTH, height = PICTURE_HEIGHT) {
  const rnd = seededRandom(prompt);
  const time = rnd.pick(Object.keys(TIMES));
  const t = TIMES[time];
  const hue = rnd.range(0, 360);
  const skyTop = hsl(hue, t.sat, rnd.range(t.skyL[0], (t.skyL[0] + t.skyL[1]) / 2) * 0.8);
  const skyLow = hsl(hue + rnd.range(20, 70), t.sat * 0.9, rnd.range((t.skyL[0] + t.skyL[1]) / 2, t.skyL[1]));
  const horizon = Math.round(height * rnd.range(0.55, 0.74));
  const style = rnd.pick(['peaks', 'hills', 'mesas']);
  const foreground = rnd.pick(['lake', 'meadow']);

  const body = {
    x: width * rnd.range(0.1, 0.9),
    y: rnd.range(height * 0.08, horizon * 0.45),
    r: rnd.range(22, 52),
  };
  const bodyColour = t.moon ? [236, 236, 222] : hsl(hue + rnd.range(-30, 30) + 30, 0.9, 0.72);
  const glowColour = t.moon ? [120, 130, 170] : hsl(hue + 40, 0.9, 0.65);
  const glowRadius = body.r * rnd.range(2.5, 5);

  const rgb = new Uint8Array(width * height * 3);

  // Sky: vertical gradient plus the glow around the sun or moon.
  for (let y = 0; y < horizon; y++) {
    const base = mix(skyTop, skyLow, (y / horizon) ** 1.3);
    const dy = y - body.y;
    for (let x = 0; x < width; x++) {
      const dx = x - body.x;
      const d = Math.sqrt(dx * dx + dy * dy);
      const o = (y * width + x) * 3;
      if (d <= body.r) {
        const edge = Math.min(1, body.r - d);
        rgb[o] = clamp255(bodyColour[0] * edge + base[0] * (1 - edge));
        rgb[o + 1] = clamp255(bodyColour[1] * edge + base[1] * (1 - edge));
        rgb[o + 2] = clamp255(bodyColour[2] * edge + base[2] * (1 - edge));
      } else {
        const g = t.glow * Math.exp(-(d - body.r) / glowRadius);
        rgb[o] = clamp255(base[0] + (glowColour[0] - base[0]) * g);
        rgb[o + 1] = clamp255(base[1] + (glowColour[1] - base[1]) * g);
        rgb[o + 2] = clamp255(base[2] + (glowColour[2] - base[2]) * g);
      }
    }
  }
  for (let i = 0; i < t.stars; i++) {
    const x = Math.floor(rnd.next() * width);
    const y = Math.floor(rnd.next() * horizon * 0.85);
    if (Math.hypot(x - body.x, y - body.y) <= body.r + 1) continue;
    const o = (y * width + x) * 3;
    const v = 150 + rnd.next() * 105;
    rgb[o] = rgb[o + 1] = rgb[o + 2] = v;
  }

  // Mountain ridges, far to near; far ones fade into the sky colour.
  const layers = 3 + Math.floor(rnd.next() * 2);
  const ridgeHue = hue + rnd.range(150, 210);
  for (let l = 0; l < layers; l++) {
    const near = (l + 1) / layers;
    const amplitude = horizon * rnd.range(0.25, 0.6) * (1.1 - near * 0.5);
    const profile = ridgeProfile(rnd, width, style, amplitude);
    const ownColour = hsl(ridgeHue + l * 12, 0.35, time === 'night' ? 0.06 + 0.04 * (1 - near) : 0.12 + 0.18 * (1 - near));
    const colour = mix(skyLow, ownColour, 0.35 + 0.65 * near);
    const lift = Math.round((1 - near) * horizon * 0.06);
    for (let x = 0; x < width; x++) {
      const top = Math.max(0, Math.round(horizon - lift - profile[x]));
      for (let y = top; y < horizon; y++) {
        const shade = 1 - 0.25 * ((y - top) / Math.max(1, horizon - top));
        const o = (y * width + x) * 3;
        rgb[o] = clamp255(colour[0] * shade);
        rgb[o + 1] = clamp255(colour[1] * shade);
        rgb[o + 2] = clamp255(colour[2] * shade);
      }
    }
  }

  // Below the horizon: a lake mirroring the scene, or a meadow.
  if (foreground === 'lake') {
    const tint = hsl(hue + 190, 0.5, time === 'night' ? 0.08 : 0.3);
    const rippleF = rnd.range(0.05, 0.12);
    for (let y = horizon; y < height; y++) {
      const depth = (y - horizon) / (height - horizon);
      const srcY = Math.max(0, 2 * horizon - y - 1);
      const shift = Math.round(Math.sin(y * rippleF) * (1 + depth * 6));
      for (let x = 0; x < width; x++) {
        const sx = Math.min(width - 1, Math.max(0, x + shift));
        const s = (srcY * width + sx) * 3;
        const o = (y * width + x) * 3;
        const k = 0.55 + 0.25 * depth;
        rgb[o] = clamp255(rgb[s] * (1 - k) + tint[0] * k);
        rgb[o + 1] = clamp255(rgb[s + 1] * (1 - k) + tint[1] * k);
        rgb[o + 2] = clamp255(rgb[s + 2] * (1 - k) + tint[2] * k);
      }
    }
  } else {
    const grassHue = hue + rnd.range(60, 140);
    const far = hsl(grassHue, 0.45, time === 'night' ? 0.08 : 0.32);
    const close = hsl(grassHue + 15, 0.55, time === 'night' ? 0.04 : 0.16);
    const waves = rnd.range(0.008, 0.02);
    for (let y = horizon; y < height; y++) {
      const depth = (y - horizon) / (height - horizon);
      for (let x = 0; x < width; x++) {
        const band = 0.5 + 0.5 * Math.sin(x * waves + depth * 18);
        const c = mix(far, close, Math.min(1, depth * (0.8 + 0.3 * band)));
        const o = (y * width + x) * 3;
        rgb[o] = clamp255(c[0]);
        rgb[o + 1] = clamp255(c[1]);
        rgb[o + 2] = clamp255(c[2]);
      }
    }
  }
  return rgb;
}

/** The PNG picture for a prompt, 1024×576 (16:9). */
export function renderLandscapePng(prompt) {
  return encodePng(PICTURE_WIDTH, PICTURE_HEIGHT, paintLandscape(prompt));
}
