// Pictures the browser decodes (PNG, JPEG, GIF, WebP) made into the program's pictures: a
// background quantized to 256 colours of the DAC's 6 bits, and pads drawn in the background's
// palette, their transparent parts put onto the background where they stand.
import * as iq from '../image-q.js';
import { PICTURE_MOST_BYTES, SCREEN_HEIGHT, SCREEN_WIDTH } from '../band.js';

// A dropped picture too large for a pad is brought down to fit this box, its shape kept.
const PAD_BOX = { width: 160, height: 100 };
const to6 = (v) => Math.round((v * 63) / 255);
const to8 = (v) => Math.floor(((v & 63) * 255 + 31) / 63);

// The file's pixels as ImageData; throws an Error naming the file when the browser cannot.
export async function decodeImage(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch {
    throw new Error(`${file.name}: not a picture this browser can read (PNG, JPEG, GIF or WebP)`);
  }
  return draw(bitmap, bitmap.width, bitmap.height);
}

// `under`: a colour to draw the picture onto, or none to keep its transparency.
function draw(source, width, height, under = null) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.imageSmoothingQuality = 'high';
  if (under) {
    context.fillStyle = under;
    context.fillRect(0, 0, width, height);
  }
  context.drawImage(source, 0, 0, width, height);
  return context.getImageData(0, 0, width, height);
}

// The picture (ImageData) drawn at another size.
export async function resized(image, width, height) {
  if (image.width === width && image.height === height) return image;
  return draw(await createImageBitmap(image), width, height);
}

// A background: the whole picture brought to 320 x 200, what is see-through onto black.
export const backgroundImage = async (image) =>
  draw(await createImageBitmap(image), SCREEN_WIDTH, SCREEN_HEIGHT, '#000');

// A pad's picture: as drawn when it fits the screen and a pad's size, else shrunk to PAD_BOX
// (with the VGA's pixels, 1.2 times as tall as wide, a square picture keeps its look).
export function padImage(image) {
  const fits = image.width <= SCREEN_WIDTH && image.height <= SCREEN_HEIGHT &&
    image.width * image.height <= PICTURE_MOST_BYTES;
  if (fits) return image;
  const scale = Math.min(PAD_BOX.width / image.width, (PAD_BOX.height * 1.2) / image.height);
  return resized(image, Math.max(1, Math.round(image.width * scale)),
    Math.max(1, Math.round((image.height * scale) / 1.2)));
}

// The struck picture made from a resting one: the same drawing, lit up.
export function litImage(image) {
  const out = new ImageData(new Uint8ClampedArray(image.data), image.width, image.height);
  for (let i = 0; i < out.data.length; i += 4)
    for (let k = 0; k < 3; ++k) out.data[i + k] += (255 - out.data[i + k]) * 0.45;
  return out;
}

const palettePoints = (palette) => {
  const out = new iq.utils.Palette();
  for (let i = 0; i < 256; ++i)
    out.add(iq.utils.Point.createByRGBA(to8(palette[3 * i]), to8(palette[3 * i + 1]), to8(palette[3 * i + 2]), 255));
  return out;
};

// Each pixel's index in `palette` (768 values of 6 bits), dithered as the converter does.
function indices(rgba, width, height, palette) {
  const points = iq.utils.PointContainer.fromUint8Array(rgba, width, height);
  const drawn = iq.applyPaletteSync(points, palettePoints(palette),
    { colorDistanceFormula: 'euclidean', imageQuantization: 'floyd-steinberg' }).toUint8Array();
  const index = new Map();
  for (let i = 255; i >= 0; --i)
    index.set((to8(palette[3 * i]) << 16) | (to8(palette[3 * i + 1]) << 8) | to8(palette[3 * i + 2]), i);
  const pixels = new Uint8Array(width * height);
  for (let p = 0; p < pixels.length; ++p)
    pixels[p] = index.get((drawn[4 * p] << 16) | (drawn[4 * p + 1] << 8) | drawn[4 * p + 2]) ?? 0;
  return pixels;
}

// A background's palette and pixels: 256 colours chosen for it and for the pads' `extras`
// (ImageData or RGBA arrays of colours that must look right on it too).
export function quantizeBackground(image, extras = []) {
  const sources = [image, ...extras].map((e) => iq.utils.PointContainer.fromUint8Array(e.data, e.width, e.height));
  const chosen = iq.buildPaletteSync(sources, { colorDistanceFormula: 'euclidean', paletteQuantization: 'wuquant', colors: 256 });
  const palette = new Uint8Array(768);
  chosen.getPointContainer().getPointArray().slice(0, 256).forEach((point, i) => {
    palette[3 * i] = to6(point.r);
    palette[3 * i + 1] = to6(point.g);
    palette[3 * i + 2] = to6(point.b);
  });
  return { palette, pixels: indices(image.data, image.width, image.height, palette) };
}

// A pad's picture at (x, y) in the background's palette: what is not opaque shows the
// background under it (`background` the stage's own pixels).
export function padPixels(image, x, y, background, palette) {
  const rgba = new Uint8ClampedArray(image.data);
  for (let row = 0; row < image.height; ++row) {
    for (let column = 0; column < image.width; ++column) {
      const at = 4 * (row * image.width + column);
      const alpha = rgba[at + 3] / 255;
      if (alpha === 1) continue;
      const sx = x + column, sy = y + row;
      const under = sx >= 0 && sy >= 0 && sx < SCREEN_WIDTH && sy < SCREEN_HEIGHT ? background[sy * SCREEN_WIDTH + sx] : 0;
      for (let k = 0; k < 3; ++k)
        rgba[at + k] = rgba[at + k] * alpha + to8(palette[3 * under + k]) * (1 - alpha);
      rgba[at + 3] = 255;
    }
  }
  return indices(rgba, image.width, image.height, palette);
}

// A picture of palette indices in another palette: each colour to its nearest there.
export function remap(pixels, width, height, from, to) {
  const rgba = new Uint8Array(4 * pixels.length);
  for (let p = 0; p < pixels.length; ++p) {
    for (let k = 0; k < 3; ++k) rgba[4 * p + k] = to8(from[3 * pixels[p] + k]);
    rgba[4 * p + 3] = 255;
  }
  return indices(rgba, width, height, to);
}

// RGBA of a picture of indices in its palette, for drawing and for quantizing with others.
export function rgbaOf(pixels, width, height, palette) {
  const out = new ImageData(width, height);
  for (let p = 0; p < pixels.length; ++p) {
    for (let k = 0; k < 3; ++k) out.data[4 * p + k] = to8(palette[3 * pixels[p] + k]);
    out.data[4 * p + 3] = 255;
  }
  return out;
}
