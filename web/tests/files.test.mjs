// Files from the user: a band in a .zip archive (in a folder, its layout naming the pictures in
// capitals as a DOS band may), a damaged archive, a song dropped on the page, and the one-click
// demo; nothing is asked of another origin.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DEMO, consoleText, makeSong, makeZip, openPage, pick, tempDir, untilMachineTime,
  waitForEnd, writeFile } from './browser.mjs';

const PICTURES = ['stage.lbm', 'kick36a.rix', 'kick36b.rix', 'snare38a.rix', 'snare38b.rix'];
const LAYOUT = ':STAGE.LBM\nKICK36A.RIX KICK36B.RIX 10 36 161 114\nsnare38a.rix snare38b.rix 10 38 224 130\n';

test('a zipped band folder plays; its layout finds the pictures whatever their case', { timeout: 60000 }, async () => {
  const dir = tempDir();
  const zip = writeFile(dir, 'myband.zip', makeZip([
    { name: 'myband/', bytes: Buffer.alloc(0) },
    { name: 'myband/default.stg', bytes: Buffer.from(LAYOUT) },
    ...PICTURES.map((name) => ({ name: `myband/${name}`, bytes: readFileSync(join(DEMO, name)) })),
  ]));
  const song = writeFile(dir, 'hits.mid', makeSong([[0, 0x99, 36, 100], [240, 0x89, 36, 0]]));
  const { page, close } = await openPage();
  try {
    await pick(page, 'pick-band', [zip], 'band: your band (');
    await pick(page, 'pick-song', [song], 'Song: hits.mid');
    await page.click('#play');
    await untilMachineTime(page, 300000);
    await page.click('#screen');  // a click or tap is a key
    assert.match(await waitForEnd(page), /status 0/);
    assert.equal(await consoleText(page), 'Reading MIDI file\n');
  } finally {
    await close();
  }
});

test('a damaged archive is named in the panel, and a dropped song is taken', { timeout: 60000 }, async () => {
  const dir = tempDir();
  const good = makeZip([{ name: 'default.stg', bytes: Buffer.from(LAYOUT) }]);
  const damaged = writeFile(dir, 'broken.zip', good.subarray(0, good.length - 30));
  const { page, close } = await openPage();
  try {
    await pick(page, 'pick-band', [damaged], 'No song chosen');
    assert.match(await consoleText(page), /^broken\.zip: it is not a \.zip archive\n$/);
    const song = Array.from(makeSong([[0, 0x99, 36, 100], [240, 0x89, 36, 0]]));
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(bytes)], 'dropped.mid'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, song);
    await page.waitForFunction(() => document.getElementById('chosen').textContent.includes('Song: dropped.mid'));
  } finally {
    await close();
  }
});

test('the demo plays with one click and stops with a key', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#demo');
    await untilMachineTime(page, 1000000);
    await page.keyboard.press('Enter');
    assert.match(await waitForEnd(page), /status 0/);
    assert.equal(await consoleText(page), 'Reading MIDI file\n');
  } finally {
    await close();
  }
});
