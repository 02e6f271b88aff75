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

// Archives made on DOS and Windows may write `\` between folders.
for (const slash of ['/', '\\']) {
test(`a zipped band folder (${slash} between folders) plays; its layout finds the pictures whatever their case`, { timeout: 60000 }, async () => {
  const dir = tempDir();
  const zip = writeFile(dir, 'myband.zip', makeZip([
    { name: `myband${slash}`, bytes: Buffer.alloc(0) },
    { name: `myband${slash}default.stg`, bytes: Buffer.from(LAYOUT) },
    ...PICTURES.map((name) => ({ name: `myband${slash}${name}`, bytes: readFileSync(join(DEMO, name)) })),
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
    assert.match(await page.$eval('#chosen', (e) => e.textContent), /band: your band \(6 files, default\.stg\)/);
  } finally {
    await close();
  }
});
}

test('archives refused are named in the panel, and a dropped song is taken', { timeout: 60000 }, async () => {
  const dir = tempDir();
  const good = makeZip([{ name: 'default.stg', bytes: Buffer.from(LAYOUT) }]);
  const CASES = [
    ['broken.zip', good.subarray(0, good.length - 30), 'it is not a .zip archive'],
    // Small to send, too large to unpack.
    ['bomb.zip', makeZip([{ name: 'big.rix', bytes: Buffer.alloc(65 << 20) }]), 'it unpacks to more than 64 MiB'],
  ];
  const { page, close } = await openPage();
  try {
    for (const [name, bytes, fault] of CASES) {
      await page.$eval('#console', (e) => { e.textContent = ''; });
      await pick(page, 'pick-band', [writeFile(dir, name, bytes)], 'No song chosen');
      await page.waitForFunction(() => document.getElementById('console').textContent !== '');
      assert.equal(await consoleText(page), `${name}: ${fault}\n`);
    }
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

// Drops files on the page as a person would, from the browser's side.
const drop = (page, files) => page.evaluate((list) => {
  const transfer = new DataTransfer();
  for (const [name, bytes] of list) transfer.items.add(new File([Uint8Array.from(bytes)], name));
  document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
}, files.map(([name, bytes]) => [name, Array.from(bytes)]));

const chosen = (page, text) => page.waitForFunction((t) => document.getElementById('chosen').textContent.includes(t),
  { timeout: 10000 }, text);

test('a song alone plays with the demo band, and says so', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await drop(page, [['alone.mid', makeSong([[0, 0x99, 36, 100], [480, 0x89, 36, 0]])]]);
    await chosen(page, 'Song: alone.mid');
    await page.evaluate(() => {
      window.framesDrawn = 0;
      window.padstage.onFrame(() => ++window.framesDrawn);
    });
    await page.click('#play');
    await untilMachineTime(page, 300000);
    assert.match(await page.$eval('#chosen', (e) => e.textContent), /band: the demo band/, 'the choice shown while it plays');
    await page.keyboard.press('q');
    assert.match(await waitForEnd(page), /status 0/);
    assert.equal(await consoleText(page), 'No band was given: alone.mid plays with the demo band.\nReading MIDI file\n');
    assert.ok(await page.evaluate(() => window.framesDrawn) > 0, 'the stage shows the band');
  } finally {
    await close();
  }
});

test('pictures alone join the band; a soundfont that is none is named with the reason', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#demo');
    await untilMachineTime(page, 200000);
    await page.keyboard.press('q');
    await waitForEnd(page);
    const files = Number((await page.$eval('#chosen', (e) => e.textContent)).match(/\((\d+) files/)[1]);
    await drop(page, [['extra.rix', readFileSync(join(DEMO, 'kick36a.rix'))]]);
    await chosen(page, `band: the demo band with your pictures (${files + 1} files, default.stg)`);
    await drop(page, [['noise.sf2', Buffer.from('RIFF\x10\0\0\0WAVEfmt not a soundfont at all')]]);
    await page.waitForFunction(() => /noise\.sf2/.test(document.getElementById('console').textContent));
    assert.match(await consoleText(page), /noise\.sf2: not a soundfont \(it does not begin with a RIFF sfbk header\)/);
    assert.match(await page.$eval('#chosen', (e) => e.textContent), /soundfont: TimGM6mb \(default\)/);
  } finally {
    await close();
  }
});

test('a song dropped during play starts at once', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#demo');
    await untilMachineTime(page, 2000000);
    await drop(page, [['next.mid', makeSong([[0, 0x99, 38, 100], [480, 0x89, 38, 0]])]]);
    // The demo ends and the dropped song begins from a machine just switched on.
    await page.waitForFunction(() => window.padstage.running() && window.padstage.machineTime() < 1500000 &&
      document.getElementById('chosen').textContent.includes('Song: next.mid'), { polling: 20, timeout: 20000 });
    await untilMachineTime(page, 300000);
    await page.keyboard.press('q');
    assert.match(await waitForEnd(page), /status 0/);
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
