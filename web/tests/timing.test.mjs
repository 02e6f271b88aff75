// The page keeps time: over 30 s of play the machine's clock runs at the page's own rate, within
// 0.1 %, on a quiet page and on one whose main thread is kept busy in bursts (as on a loaded
// computer); and the pictures of a machine that runs ahead are shown at their time, not before.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeSong, openPage, pick, tempDir, untilMachineTime, writeFile } from './browser.mjs';

const SECONDS = 30;

// A hit every half second for longer than the measurement.
const longSong = () => makeSong(Array.from({ length: 2 * (SECONDS + 10) }, (_, i) => [
  [i * 480, 0x99, 38, 100], [i * 480 + 240, 0x89, 38, 0]]).flat());

// The slope of machine time against the page's clock, by least squares over samples taken
// every 50 ms; `busyMs` of work on the main thread every 100 ms while it runs.
async function slope(busyMs) {
  const { page, close } = await openPage();
  try {
    const song = writeFile(tempDir(), 'long.mid', longSong());
    await pick(page, 'pick-song', [song], 'Song: long.mid');
    await page.click('#play');
    await untilMachineTime(page, 500000);
    return await page.evaluate((seconds, busy) => new Promise((done) => {
      const samples = [];
      const start = performance.now();
      const sampler = setInterval(() => {
        samples.push([performance.now(), window.padstage.machineTime() / 1000]);
        if (performance.now() - start < seconds * 1000) return;
        clearInterval(sampler);
        clearInterval(burden);
        const n = samples.length;
        const mx = samples.reduce((s, [x]) => s + x, 0) / n;
        const my = samples.reduce((s, [, y]) => s + y, 0) / n;
        const sxy = samples.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
        const sxx = samples.reduce((s, [x]) => s + (x - mx) ** 2, 0);
        done(sxy / sxx);
      }, 50);
      const burden = setInterval(() => {
        for (const end = performance.now() + busy; performance.now() < end;);
      }, 100);
    }), SECONDS, busyMs);
  } finally {
    await close();
  }
}

test('the machine keeps the page\'s time, quiet and busy', { timeout: 150000 }, async () => {
  const [quiet, busy] = await Promise.all([slope(0), slope(30)]);
  assert.ok(Math.abs(quiet - 1) < 0.001, `a quiet page: slope ${quiet}`);
  assert.ok(Math.abs(busy - 1) < 0.001, `a busy page: slope ${busy}`);
});

test('each picture is shown at its time, neither before it nor long after, in a frame of its own', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.evaluate(() => {
      window.shown = [];
      window.asked = 0;
      const ask = window.requestAnimationFrame;
      window.requestAnimationFrame = (callback) => ++window.asked && ask(callback);
      window.padstage.onFrame((us, frameMs, pictureMs) => window.shown.push(frameMs - pictureMs));
    });
    await page.click('#demo');
    await untilMachineTime(page, 6000000);
    const [shown, asked] = await page.evaluate(() => [window.shown, window.asked]);
    const lateness = shown.sort((a, b) => a - b);
    assert.ok(lateness.length > 20, `${lateness.length} frames`);
    // A frame is asked for only when a picture is due at its refresh: few draw nothing.
    assert.ok(asked <= 1.1 * shown.length + 5, `${asked} frames asked for ${shown.length} pictures`);
    // A frame begins at most a few milliseconds before the picture's time (it is shown at the
    // display's refresh after), and most come within two refreshes of it.
    assert.ok(lateness[0] > -10, `a picture shown ${-lateness[0]} ms early`);
    assert.ok(lateness[Math.floor(lateness.length * 0.9)] < 40, `late pictures: ${lateness.slice(-10)}`);
  } finally {
    await close();
  }
});

// A song's machine runs ahead of the page's clock; a pad struck and released within that lead
// still makes both of its pictures, each to be shown at its own time.
test('a hit shorter than the machine\'s lead is shown struck and released', { timeout: 60000 }, async () => {
  const hits = 30;
  // 10 ticks of 1.04 ms: a hit of about 10 ms every quarter of a second, and the song's end
  // (where it starts again) half a second after the last.
  const song = makeSong([...Array.from({ length: hits }, (_, i) => [
    [i * 240 + 100, 0x99, 38, 100], [i * 240 + 110, 0x89, 38, 0]]).flat(), [hits * 240 + 480, 0x80, 60, 0]]);
  const { page, close } = await openPage();
  try {
    await page.evaluate(() => {
      window.pictures = [];
      window.padstage.test.onPicture = (atMs) => window.pictures.push(atMs);
    });
    await pick(page, 'pick-song', [writeFile(tempDir(), 'short.mid', song)], 'Song: short.mid');
    await page.click('#play');
    await untilMachineTime(page, hits * 250 * 1000);
    const pictures = await page.evaluate(() => window.pictures);
    // The stage being set first, then a strike and a release for every hit, one or two of the
    // program's 120 Hz ticks apart.
    assert.ok(pictures.length > 2 * hits, `${pictures.length} pictures for ${hits} hits`);
    const struck = pictures.slice(-2 * hits);
    const strikes = struck.filter((_, i) => i % 2 === 0).map((ms, i) => struck[2 * i + 1] - ms);
    for (const ms of strikes) assert.ok(ms > 0 && ms < 20, `a strike shown for ${ms.toFixed(1)} ms: ${strikes}`);
  } finally {
    await close();
  }
});
