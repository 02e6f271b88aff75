// The MIDI driver in the page is called as on the simulated PC, interrupt by interrupt: the same
// functions with the same bytes at the same machine times as padstage-render's trace, for a song
// the test makes and for the demo song. The synthesizer is handed every message of those bytes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DEMO, demoFiles, driverCalls, makeSong, openPage, pick, render, tempDir,
  untilMachineTime, waitForEnd, writeFile } from './browser.mjs';

const SECONDS = 5;

// Notes on two channels with a program change, running status and a controller.
const madeSong = () => makeSong([
  [0, 0xc0, 33], [0, 0x99, 36, 100], [0, 0x90, 45, 90], [240, 38, 80], [240, 0x89, 36, 0],
  [480, 0x80, 45, 0], [480, 0x99, 42, 70], [700, 0xb0, 7, 64], [720, 0x89, 42, 0],
  [960, 0x99, 49, 127], [1440, 0x89, 49, 0], [1440, 0xe0, 0, 80], [1920, 0x80, 38, 0]]);

async function pageCalls(song) {
  const { page, close } = await openPage();
  try {
    await page.evaluate(() => {
      const t = window.padstage.test;
      t.calls = [];
      t.messages = [];
      t.onDriverCall = (us, fn, byte) => t.calls.push([us, fn, fn === 16 ? byte : -1]);
      t.onMidi = (us, bytes) => t.messages.push(...bytes);
    });
    await pick(page, 'pick-band', demoFiles().filter((f) => !f.endsWith('.mid')), 'band: your band');
    await pick(page, 'pick-song', [song], `Song: ${song.split('/').at(-1)}`);
    await page.click('#play');
    await untilMachineTime(page, SECONDS * 1e6 + 200000);
    await page.click('#stop');
    assert.match(await waitForEnd(page), /status 0/);
    return await page.evaluate(() => [window.padstage.test.calls, window.padstage.test.messages]);
  } finally {
    await close();
  }
}

for (const [name, song] of [['a made song', () => writeFile(tempDir(), 'made.mid', madeSong())],
  ['the demo song', () => join(DEMO, 'demo.mid')]]) {
  test(`${name}: the page's driver calls equal the simulated PC's`, { timeout: 120000 }, async () => {
    const path = song();
    const dir = tempDir();
    const trace = join(dir, 'trace.txt');
    const rendered = await render(DEMO, ['--until', String(SECONDS + 1), '--trace', trace, path]);
    assert.equal(rendered.stderr, '');
    const want = driverCalls(readFileSync(trace, 'utf8')).filter(([us]) => us < SECONDS * 1e6);
    const [calls, messages] = await pageCalls(path);
    const seen = calls.filter(([us]) => us < SECONDS * 1e6);
    assert.ok(want.length > 20, 'the song calls the driver');
    assert.equal(seen.length, want.length);
    for (let i = 0; i < want.length; ++i) {
      assert.deepEqual(seen[i].slice(1), want[i].slice(1), `call ${i}`);
      assert.ok(Math.abs(seen[i][0] - want[i][0]) < 0.01, `call ${i} at ${seen[i][0]} us, not ${want[i][0]}`);
    }
    // Every byte reached the synthesizer in its message (running status written out).
    const bytes = want.filter(([, fn]) => fn === 16).map(([, , b]) => b);
    assert.ok(messages.length >= bytes.length);
    assert.ok(messages.filter((b) => b < 0x80).length >= bytes.filter((b) => b < 0x80).length);
  });
}
