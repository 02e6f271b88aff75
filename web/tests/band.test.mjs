// The band's layout and pictures as the page reads and writes them, by the program's rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { decodePicture, encodePbm, encodeRix, nameFault, parseLayout, writeLayout } from '../band.js';

const layout = (text) => parseLayout(new TextEncoder().encode(text));

test('layouts are read as the program reads them', () => {
  const cases = [
    ['a b 10 36 1 2', [[36, 'a', 'b', 1, 2]]],
    ['a\tb\x0010 36\n1\x1b2', [[36, 'a', 'b', 1, 2]], 'control bytes separate words'],
    ['a b 10 36 1 2 c d 10 36 3 4', [[36, 'c', 'd', 3, 4]], 'a later entry for a note replaces'],
    ['a b 9 36 1 2', [], 'only the drum channel'],
    ['a b 10 26 1 2 e f 10 88 0 0', [], 'notes 27 to 87 only'],
    ['a b 10 36 x y 10 38 5 6', [[38, 'x', 'y', 5, 6]], 'a word that is no number begins the next entry'],
    ['a b 10 36 1 32768', [], 'numbers within 16 bits'],
    ['a b 10 36 -32768 +5', [[36, 'a', 'b', -32768, 5]]],
    ['abcdefghijklmnopqrst b 10 36 1 2', [], 'a word longer than 19 characters'],
    ['e f 10 40 0 0 a b 10 36 0 0', [[36, 'a', 'b', 0, 0], [40, 'e', 'f', 0, 0]], 'in note order'],
  ];
  for (const [text, pads, why] of cases)
    assert.deepEqual(layout(text).pads.map((p) => [p.note, p.resting, p.struck, p.x, p.y]), pads, why ?? text);
  assert.equal(layout(':one.lbm :two.rix a b 10 36 0 0').background, 'two.rix');
  assert.equal(layout(':abcdefghijklmnopqrs').background, null, 'the colon counts');
  const band = layout(':st.lbm k1.rix k2.rix 10 36 5 6');
  assert.deepEqual(parseLayout(writeLayout(band)), band);
});

test('picture names the program would refuse', () => {
  assert.equal(nameFault('kick36a.rix'), null);
  assert.equal(nameFault('a'.repeat(19)), null);
  for (const name of ['a'.repeat(20), 'two words.rix', '', '123', ':x'])
    assert.ok(nameFault(name), name);
  assert.ok(nameFault('a'.repeat(19), { background: true }), "a background's word holds its colon");
});

test('pictures written are read back whole, odd widths too', () => {
  const palette = Uint8Array.from({ length: 768 }, (_, i) => i % 64);
  for (const [width, height] of [[4, 3], [5, 3], [1, 1]]) {
    const pixels = Uint8Array.from({ length: width * height }, (_, i) => (i * 37) & 255);
    for (const encode of [encodeRix, encodePbm]) {
      const read = decodePicture(encode(width, height, pixels, palette));
      assert.deepEqual([read.width, read.height, [...read.pixels]], [width, height, [...pixels]], `${encode.name} ${width}x${height}`);
      assert.deepEqual([...read.palette], [...palette]);
    }
  }
  assert.throws(() => decodePicture(new TextEncoder().encode('GIF89a...')), /neither a RIX3 nor a PBM/);
});

test('packed PBM bodies unpack with runs, literals and no-ops', () => {
  const be32 = (n) => [n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
  const chunk = (id, bytes) => [...id].map((c) => c.charCodeAt(0)).concat(be32(bytes.length), bytes, bytes.length & 1 ? [0] : []);
  // 3 x 2 pixels: rows padded to 4 bytes; row 1 a run of 4, row 2 a no-op then a literal of 4.
  const header = [0, 3, 0, 2, 0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 5, 6, 1, 64, 0, 200];
  const body = [0xfd, 7, 128, 3, 1, 2, 3, 9];
  const form = [...'PBM '].map((c) => c.charCodeAt(0)).concat(chunk('BMHD', header), chunk('CMAP', new Array(768).fill(252)), chunk('BODY', body));
  const bytes = Uint8Array.from([...'FORM'].map((c) => c.charCodeAt(0)).concat(be32(form.length), form));
  const read = decodePicture(bytes);
  assert.deepEqual([...read.pixels], [7, 7, 7, 1, 2, 3]);
  assert.equal(read.palette[0], 63);
});
