// The synthesizer's sound in the page: the AudioWorklet's output, captured by the test, has an
// onset at each drum hit of a song the test makes, where the audio stood when the page sent it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LEAD_MS } from '../machine.js';
import { captureSound, demoFiles, makeSong, onsetTimes, openPage, pick, tempDir, waitForEnd,
  writeFile } from './browser.mjs';

// Hits half a second apart or more, each held 0.3 s: a busy computer that holds the page's timers
// or its audio back for a moment neither runs two hits into one nor ends one before it sounds.
const HIT_TICKS = [0, 480, 960, 1680, 2160, 2640];  // 960 ticks a second, from 0.5 s
const hits = () => makeSong(HIT_TICKS.flatMap((t) => [[480 + t, 0x99, 38, 120], [480 + t + 288, 0x89, 38, 0]]));

// Opens a page with the made song and a band, starts the sound and listens to the synthesizer's
// output (`after`: 'node', the synthesizer itself, or 'gain', what the speakers get).
async function listening(after) {
  const song = writeFile(tempDir(), 'hits.mid', hits());
  const opened = await openPage();
  const { page } = opened;
  await pick(page, 'pick-band', demoFiles().filter((f) => !f.endsWith('.mid')), 'band: your band');
  await pick(page, 'pick-song', [song], 'Song: hits.mid');
  // A click on the stage starts the sound; the capture listens before the song begins.
  await page.click('#screen');
  await page.waitForFunction(() => window.padstage.synth.fontId >= 0);
  await captureSound(page, after);
  await page.evaluate(() => {
    // Each hit's machine time, and the audio's time when the page handed it to the synthesizer.
    window.sent = [];
    window.padstage.test.onMidi = (us, bytes) => {
      if (bytes[0] === 0x99 && bytes[2] > 0) window.sent.push([us, window.padstage.synth.context.currentTime]);
    };
  });
  return opened;
}

const hitsSent = (page, n) => page.waitForFunction((count) => window.sent.length >= count, { timeout: 30000 }, n);

test('every drum hit of a made song sounds, on time', { timeout: 90000 }, async () => {
  const { page, close } = await listening('node');
  try {
    await page.click('#play');
    await hitsSent(page, HIT_TICKS.length);
    // The key ends the sound too: it comes once the last hit has been heard, however far the
    // audio runs behind the machine on a busy computer (a second pass's hits may follow).
    const sent = (await page.evaluate(() => window.sent)).slice(0, HIT_TICKS.length);
    const lastSent = sent.at(-1)[1];
    for (const bound = Date.now() + 20000; Date.now() < bound;) {
      if ((await onsetTimes(page)).some((t) => t > lastSent)) break;
      await new Promise((done) => setTimeout(done, 100));
    }
    await page.keyboard.press('x');
    await waitForEnd(page);
    const found = await onsetTimes(page);
    sent.forEach(([us, audio], i) => {
      const want = ((HIT_TICKS[i] - HIT_TICKS[0]) * 1e6) / 960;
      assert.ok(Math.abs(us - sent[0][0] - want) < 1000, `hit ${i} sent ${us - sent[0][0]} µs after the first`);
      // Sounding at its time, up to the machine's lead after it was sent, within the loudness's
      // 5 ms steps and its rise.
      const onset = found.find((t) => t > audio - 0.02 && t < audio + LEAD_MS / 1000 + 0.03);
      assert.ok(onset !== undefined, `hit ${i} sent at ${audio.toFixed(3)} s of audio; onsets at ${
        found.map((t) => t.toFixed(3))} s`);
    });
  } finally {
    await close();
  }
});

test('the Sound box mutes and unmutes while the song plays', { timeout: 90000 }, async () => {
  const { page, close } = await listening('gain');
  try {
    const audioNow = () => page.evaluate(() => window.padstage.synth.context.currentTime);
    await page.click('#play');
    await hitsSent(page, 2);
    await page.click('#sound');
    const mutedAt = await audioNow();
    await hitsSent(page, 4);
    await page.click('#sound');
    const unmutedAt = await audioNow();
    await hitsSent(page, HIT_TICKS.length);
    const lastSent = (await page.evaluate(() => window.sent))[HIT_TICKS.length - 1][1];
    for (const bound = Date.now() + 20000; Date.now() < bound;) {
      if ((await onsetTimes(page)).some((t) => t > lastSent)) break;
      await new Promise((done) => setTimeout(done, 100));
    }
    await page.focus('#screen');
    await page.keyboard.press('x');
    await waitForEnd(page);
    const found = await onsetTimes(page);
    assert.ok(found.some((t) => t < mutedAt), `heard before the mute: ${found}`);
    // A hit still sounding when the box is ticked again is heard from then on.
    assert.deepEqual(found.filter((t) => t > mutedAt + 0.05 && t < unmutedAt - 0.05), [],
      `nothing heard while muted, from ${mutedAt} s to ${unmutedAt} s`);
    assert.ok(found.some((t) => t > unmutedAt), `heard again after: ${found}`);
  } finally {
    await close();
  }
});
