// Repeated VP9 frames: the one-byte frame that shows the last picture again names a reference
// slot that the encoder's frames left holding it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Vp9Repeats } from '../video/vp9_repeats.js';

// Frame headers, profile 0, each with the slot the last shown picture is then found in
// (show_existing_frame 1 with it: 0x88 | slot), or null when none is known.
const FRAMES = [
  ['a key frame refreshes every slot', [0x82, 0, 0], 0x88],
  ['a shown frame refreshing slots 1 and 2', [0x86, 0x01, 0x80, 0], 0x89],
  ['a hidden frame overwriting slot 1', [0x84, 0x00, 0x40, 0], 0x8a],
  ['an error-resilient frame (no context reset bits) refreshing slot 3', [0x87, 0x08, 0], 0x8b],
  ['a frame showing slot 5 again', [0x8d], 0x8d],
  ['a superframe, not followed', [0x86, 0, 0, 0xc1], null],
  ['a key frame again', [0x82, 0, 0], 0x88],
  ['a shown frame kept in no slot', [0x86, 0, 0, 0], null],
];

test('the slot to show again follows key, shown, hidden and superframes', () => {
  const repeats = new Vp9Repeats();
  assert.equal(repeats.repeat(), null, 'nothing before the first frame');
  for (const [what, header, want] of FRAMES) {
    assert.equal(repeats.see(Uint8Array.from(header)), want !== null, what);
    assert.deepEqual(repeats.repeat(), want === null ? null : Uint8Array.of(want), what);
  }
});
