// The video's pictures before encoding: the screen fitted as padstage-render fits it, in 4:3
// with black bars, each VGA pixel a sharp block, and 4:2:0 chroma as the mean of four pixels.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FramePainter, fitScreen, yuv } from '../video/picture.js';

// A screen of colour 0 (black) with colour 1 (red) at VGA pixel (x, y).
function screenWithWhiteAt(x, y) {
  const frameBuffer = new Uint8Array(65536);
  frameBuffer[y * 320 + x] = 1;
  const dac = new Uint8Array(768);
  dac[3] = 63;
  return [frameBuffer, dac];
}

test('each size places the 4:3 picture as padstage-render does', () => {
  for (const [width, height, want] of [
    [640, 480, { x: 0, y: 0, pictureWidth: 640, pictureHeight: 480 }],
    [1280, 960, { x: 0, y: 0, pictureWidth: 1280, pictureHeight: 960 }],
    [1920, 1080, { x: 240, y: 0, pictureWidth: 1440, pictureHeight: 1080 }],
  ]) assert.deepEqual(fitScreen(width, height), { width, height, ...want });
});

test('a VGA pixel is a sharp block of luma, the bars black, chroma the mean of four', () => {
  const [black, red] = [yuv(0, 0, 0), yuv(255, 0, 0)];
  // At 1920 x 1080 VGA pixel (0, 0) covers frame columns 240..243 and rows 0..4 (of 4.5 x 5.4).
  const painter = new FramePainter(1920, 1080);
  const frame = painter.paint(...screenWithWhiteAt(0, 0));
  const luma = (x, y) => frame[y * 1920 + x];
  assert.deepEqual([luma(239, 0), luma(240, 0), luma(243, 4), luma(244, 0), luma(240, 5)],
    [black[0], red[0], red[0], black[0], black[0]]);
  // The chroma sample of columns 242..243, rows 4..5, covers two red pixels and two black.
  const u = (x, y) => frame[1920 * 1080 + y * 960 + x];
  assert.deepEqual([u(121, 0), u(121, 2), u(119, 0)], [red[1], (2 * red[1] + 2 * black[1] + 2) >> 2, black[1]]);
  // Text mode: the whole frame black.
  assert.ok(painter.black().every((b, i) => b === (i < 1920 * 1080 ? black[0] : black[1])));
});
