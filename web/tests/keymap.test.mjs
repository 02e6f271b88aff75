// The keys that play a band live: the kit's heart on the home row whatever the band holds, and
// each note one key at most.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { keyLabel, keyMap } from '../touch.js';

const labels = (notes) => Object.fromEntries([...keyMap(notes)].map(([code, note]) => [keyLabel(code), note]));
const every = Array.from({ length: 61 }, (_, i) => 27 + i);

test('the home row takes the kit, the row above its other pieces', () => {
  const cases = [
    [every, { A: 36, S: 38, D: 42, F: 46, G: 50, H: 47, J: 43, K: 49, L: 51, ';': 53, Q: 35, W: 37, E: 39, R: 40 },
      'a pad for every note'],
    [[35, 40, 44, 45, 57, 81], { A: 35, S: 40, D: 44, H: 45, K: 57, Q: 81 }, 'second choices, and a spare key'],
    [[27, 28], { Q: 27, W: 28 }, 'no kit at all'],
  ];
  for (const [notes, want, why] of cases) {
    const got = labels(notes);
    for (const [key, note] of Object.entries(want)) assert.equal(got[key], note, `${why}: ${key}`);
  }
});

test('a note has one key at most, and a large band uses every key', () => {
  const map = keyMap(every);
  assert.equal(new Set(map.values()).size, map.size);
  assert.ok(map.size >= 40, `${map.size} keys`);
  for (const note of map.values()) assert.ok(every.includes(note));
});
