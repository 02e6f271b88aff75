// The synthesizer's sound in the page: the AudioWorklet's output, captured by the test, has an
// onset at each drum hit of a song the test makes, spaced as the hits are.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { demoFiles, makeSong, openPage, pick, tempDir, untilMachineTime, waitForEnd,
  writeFile } from './browser.mjs';

const HIT_TICKS = [0, 480, 960, 1680, 2160, 2400];  // 960 ticks a second
const hits = () => makeSong(HIT_TICKS.flatMap((t) => [[480 + t, 0x99, 38, 120], [480 + t + 60, 0x89, 38, 0]]));

// A processor that hands on every block it hears, with the frame it began at.
const CAPTURE = `registerProcessor('capture', class extends AudioWorkletProcessor {
  process(inputs) {
    if (inputs[0].length) this.port.postMessage([currentFrame, inputs[0][0].slice()]);
    return true;
  }
});`;

// The frames where the sound's 5 ms loudness rises past a tenth of its loudest after quiet.
function onsets(samples, rate) {
  const window = Math.round(rate * 0.005);
  const levels = [];
  for (let at = 0; at + window <= samples.length; at += window) {
    let sum = 0;
    for (let i = at; i < at + window; ++i) sum += samples[i] * samples[i];
    levels.push(Math.sqrt(sum / window));
  }
  const threshold = Math.max(...levels) / 10;
  const found = [];
  let quiet = 0;
  levels.forEach((level, i) => {
    if (level > threshold && quiet >= 8) found.push(i * window);
    quiet = level > threshold / 4 ? 0 : quiet + 1;
  });
  return found;
}

// Every sample the capture has heard so far, and the rate.
const heard = (page) => page.evaluate(() => {
  const blocks = window.captured;
  const first = blocks[0][0];
  const length = blocks.at(-1)[0] + blocks.at(-1)[1].length - first;
  const all = new Float32Array(length);
  for (const [frame, block] of blocks) all.set(block, frame - first);
  return [window.padstage.synth.context.sampleRate, Array.from(all)];
});

test('every drum hit of a made song sounds, on time', { timeout: 90000 }, async () => {
  const song = writeFile(tempDir(), 'hits.mid', hits());
  const { page, close } = await openPage();
  try {
    await pick(page, 'pick-band', demoFiles().filter((f) => !f.endsWith('.mid')), 'band: your band');
    await pick(page, 'pick-song', [song], 'Song: hits.mid');
    // A click on the stage starts the sound; the capture listens before the song begins.
    await page.click('#screen');
    await page.waitForFunction(() => window.padstage.synth.fontId >= 0);
    await page.evaluate(async (code) => {
      const { context, node } = window.padstage.synth;
      await context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
      const capture = new AudioWorkletNode(context, 'capture');
      window.captured = [];
      capture.port.onmessage = (e) => window.captured.push(e.data);
      node.connect(capture);
    }, CAPTURE);
    await page.waitForFunction(() => window.captured.length > 50);  // the capture hears
    await page.click('#play');
    await untilMachineTime(page, 3300000);  // every hit of the first pass sent
    // The key ends the sound too: it comes once the last hit has been heard, however far the
    // audio runs behind the machine on a busy computer (a second pass's hits may follow).
    for (const bound = Date.now() + 20000; Date.now() < bound;) {
      const [rate, samples] = await heard(page);
      if (onsets(samples, rate).length >= HIT_TICKS.length) break;
      await new Promise((done) => setTimeout(done, 100));
    }
    await page.keyboard.press('x');
    await waitForEnd(page);
    const [rate, samples] = await heard(page);
    const found = onsets(samples, rate);
    assert.ok(found.length >= HIT_TICKS.length, `onsets at ${found.map((f) => (f / rate).toFixed(3))} s`);
    // Spaced as the hits, within the page's timers and audio blocks on a busy computer.
    for (let i = 1; i < HIT_TICKS.length; ++i) {
      const seen = (found[i] - found[0]) / rate;
      const want = (HIT_TICKS[i] - HIT_TICKS[0]) / 960;
      assert.ok(Math.abs(seen - want) < 0.06, `hit ${i} at ${seen.toFixed(3)} s, not ${want.toFixed(3)} s`);
    }
  } finally {
    await close();
  }
});
