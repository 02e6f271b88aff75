// The synthesizer's sound in the page: the AudioWorklet's output, captured by the test, has an
// onset at each drum hit of a song the test makes, where the audio stood when the page sent it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { demoFiles, makeSong, openPage, pick, tempDir, waitForEnd,
  writeFile } from './browser.mjs';

// Hits half a second apart or more, each held 0.3 s: a busy computer that holds the page's timers
// or its audio back for a moment neither runs two hits into one nor ends one before it sounds.
const HIT_TICKS = [0, 480, 960, 1680, 2160, 2640];  // 960 ticks a second, from 0.5 s
const hits = () => makeSong(HIT_TICKS.flatMap((t) => [[480 + t, 0x99, 38, 120], [480 + t + 288, 0x89, 38, 0]]));

// A processor that hands on every block it hears, with the frame it began at.
const CAPTURE = `registerProcessor('capture', class extends AudioWorkletProcessor {
  process(inputs) {
    if (inputs[0].length) this.port.postMessage([currentFrame, inputs[0][0].slice()]);
    return true;
  }
});`;

// The frames where the sound's 5 ms loudness rises past a tenth of its loudest after 40 ms below
// a fortieth.
function onsets(samples, rate) {
  const window = Math.round(rate * 0.005);
  const levels = [];
  for (let at = 0; at + window <= samples.length; at += window) {
    let sum = 0;
    for (let i = at; i < at + window; ++i) sum += samples[i] * samples[i];
    levels.push(Math.sqrt(sum / window));
  }
  const threshold = Math.max(...levels) / 10;
  // A rise may cross from quiet to loud through a window in between: it keeps the onset armed.
  const found = [];
  let quiet = 0;
  let armed = false;
  levels.forEach((level, i) => {
    if (level > threshold) {
      if (armed) found.push(i * window);
      armed = false;
    }
    quiet = level > threshold / 4 ? 0 : quiet + 1;
    if (quiet >= 8) armed = true;
  });
  return found;
}

// Every sample the capture has heard so far, from its first frame, and the rate.
const heard = (page) => page.evaluate(() => {
  const blocks = window.captured;
  const first = blocks[0][0];
  const length = blocks.at(-1)[0] + blocks.at(-1)[1].length - first;
  const all = new Float32Array(length);
  for (const [frame, block] of blocks) all.set(block, frame - first);
  return { rate: window.padstage.synth.context.sampleRate, first, samples: Array.from(all) };
});

// The audio's times (seconds) of the onsets heard so far.
async function onsetTimes(page) {
  const { rate, first, samples } = await heard(page);
  return onsets(samples, rate).map((at) => (first + at) / rate);
}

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
  await page.evaluate(async (code, from) => {
    const { context } = window.padstage.synth;
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    const capture = new AudioWorkletNode(context, 'capture');
    window.captured = [];
    capture.port.onmessage = (e) => window.captured.push(e.data);
    window.padstage.synth[from].connect(capture);
    // Each hit's machine time, and the audio's time when the page handed it to the synthesizer.
    window.sent = [];
    window.padstage.test.onMidi = (us, bytes) => {
      if (bytes[0] === 0x99 && bytes[2] > 0) window.sent.push([us, context.currentTime]);
    };
  }, CAPTURE, after);
  await page.waitForFunction(() => window.captured.length > 50);  // the capture hears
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
      // Sounding from the next audio block on, within the loudness's 5 ms steps and its rise.
      const onset = found.find((t) => t > audio - 0.02 && t < audio + 0.08);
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
