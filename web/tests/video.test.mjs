// "Make a video": the file the page saves decodes cleanly with the FFmpeg tools, at an exact
// frame rate with its sound in step; its frames are padstage-render's snapshots, its drum hits
// sound where the desktop render's do; Cancel and a song that cannot be read save nothing.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { DEMO, makeSong, onsets, openPage, pick, render, tempDir, untilMachineTime, writeFile } from './browser.mjs';

const run = promisify(execFile);
const VGA = { num: 125875, den: 1796 };

// The page saves its downloads in `dir`.
async function savingTo(page, dir) {
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
}

// Makes a video with the panel's choices; resolves to the page's account of it and the file.
async function makeVideo(page, dir, choices = {}) {
  await startVideo(page, choices);
  await page.waitForFunction(() => window.made !== null ||
    /could not/.test(document.getElementById('video-state').textContent), { timeout: 240000, polling: 200 });
  const made = await page.evaluate(() => window.made);
  assert.ok(made, await page.$eval('#video-state', (e) => e.textContent));
  const path = join(dir, made.name);
  for (let i = 0; i < 200 && !existsSync(path); ++i) await new Promise((r) => setTimeout(r, 50));
  assert.ok(existsSync(path), `${made.name} saved`);
  return { made, path };
}

async function startVideo(page, { format = 'webm', size = '1280x960', rate = 'vga' } = {}) {
  await page.evaluate(() => {
    window.made = null;
    window.padstage.test.onVideo = (info) => { window.made = info; };
  });
  await page.click('#video');
  await page.select('#video-format', format);
  await page.select('#video-size', size);
  await page.select('#video-rate', rate);
  await page.click('#video-start');
}

const videoState = (page) => page.$eval('#video-state', (e) => e.textContent);

async function probe(path) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-count_frames', '-show_entries',
    'stream=codec_type,codec_name,width,height,r_frame_rate,avg_frame_rate,nb_read_frames,start_time,duration:format=duration',
    '-of', 'json', path]);
  return JSON.parse(stdout);
}

// The video packets' timestamps (ms), in order.
async function frameTimes(path) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-select_streams', 'v', '-show_entries', 'packet=pts',
    '-of', 'csv=p=0', path], { maxBuffer: 1 << 26 });
  return stdout.trim().split('\n').map(Number).sort((a, b) => a - b);
}

// Decodes the whole file as FFmpeg's tool does, failing at the first fault it finds.
async function decodesCleanly(path) {
  const { stderr } = await run('ffmpeg', ['-v', 'error', '-xerror', '-err_detect', 'explode', '-i', path, '-f', 'null', '-']);
  assert.equal(stderr, '', 'decodes without a message');
}

// The file states the rate as both the real and the average frame rate; a WebM states it as a
// frame's duration in whole nanoseconds, which is all the rate may differ by.
function assertStatedRate(video, fps) {
  for (const stated of [video.r_frame_rate, video.avg_frame_rate]) {
    const [num, den] = stated.split('/').map(Number);
    const error = Math.abs((den * 1e9) / num - (fps.den * 1e9) / fps.num);
    assert.ok(error < 2, `stated ${stated} against ${fps.num}/${fps.den}`);
  }
}

// Frame n's timestamp (ms): its instant n / rate to the nearest millisecond.
async function assertFrameTimes(path, frames, fps) {
  const times = await frameTimes(path);
  assert.equal(times.length, frames);
  const off = times.findIndex((ms, n) => ms !== Math.round((n * fps.den * 1000) / fps.num));
  assert.equal(off, -1, `frame ${off} at ${times[off]} ms`);
  return times;
}

// The times (s) of the frames whose picture differs from the frame's before.
async function pictureChanges(path, times) {
  const { stdout } = await run('ffmpeg', ['-v', 'error', '-i', path, '-an', '-f', 'framemd5', '-'], { maxBuffer: 1 << 26 });
  const hashes = stdout.split('\n').filter((line) => line && !line.startsWith('#')).map((line) => line.split(',').pop().trim());
  assert.equal(hashes.length, times.length);
  return hashes.flatMap((hash, n) => (n > 0 && hash !== hashes[n - 1] ? [times[n] / 1000] : []));
}

// The time (s) of the first sample FFmpeg decodes from the sound.
async function soundStart(path) {
  const { stdout } = await run('ffprobe', ['-v', 'error', '-select_streams', 'a', '-read_intervals', '%+#1',
    '-show_entries', 'frame=pts_time', '-of', 'csv=p=0', path]);
  return Number(stdout.trim().split('\n')[0]);
}

// The PSNR (dB) of picture `a` against picture `b`.
async function psnr(a, b) {
  const { stderr } = await run('ffmpeg', ['-hide_banner', '-i', a, '-i', b, '-lavfi', 'psnr', '-f', 'null', '-']);
  const found = /average:(\S+)/.exec(stderr);
  assert.ok(found, stderr);
  return found[1] === 'inf' ? Infinity : Number(found[1]);
}

// The sound of a file as mono samples at 48 kHz.
async function samples(path) {
  const { stdout } = await run('ffmpeg', ['-v', 'error', '-i', path, '-ac', '1', '-ar', '48000', '-f', 'f32le', '-'],
    { encoding: 'buffer', maxBuffer: 1 << 28 });
  return new Float32Array(stdout.buffer, stdout.byteOffset, stdout.length / 4);
}

test('the demo as a WebM: clean, exact frames, padstage-render\'s pictures', { timeout: 300000 }, async () => {
  const dir = tempDir();
  const { page, close } = await openPage();
  try {
    await savingTo(page, dir);
    const { made, path } = await makeVideo(page, dir);
    assert.equal(made.name, 'demo.webm');
    await decodesCleanly(path);

    const { streams, format } = await probe(path);
    const video = streams.find((s) => s.codec_type === 'video');
    const audio = streams.find((s) => s.codec_type === 'audio');
    assert.deepEqual([video.codec_name, video.width, video.height, audio.codec_name], ['vp9', 1280, 960, 'opus']);
    assert.equal(Number(video.nb_read_frames), made.frames);
    assertStatedRate(video, VGA);
    await assertFrameTimes(path, made.frames, VGA);
    // The sound's encoder look-ahead and the silence before it begin one frame before the picture.
    assert.ok(Math.abs(Number(audio.start_time) + VGA.den / VGA.num) <= 0.001, `sound from ${audio.start_time} s`);
    // The frames end with the first instant at or after the sound's end.
    const soundEnd = made.samples / 48000;
    const videoEnd = (made.frames * VGA.den) / VGA.num;
    assert.ok(videoEnd >= soundEnd && videoEnd - soundEnd < VGA.den / VGA.num, `${videoEnd} against ${soundEnd}`);
    assert.ok(Math.abs(Number(format.duration) - soundEnd) < VGA.den / VGA.num + 0.01, `duration ${format.duration}`);

    // Three frames against padstage-render's snapshots at their instants.
    const frames = [700, 1430, 2800];
    const args = ['--until', '41'];
    for (const n of frames) args.push('--snapshot', `${Math.ceil((n * VGA.den * 1e6) / VGA.num) / 1e6}:${join(dir, `want${n}.png`)}`);
    assert.equal((await render(DEMO, [...args, 'demo.mid'])).stderr, '');
    for (const n of frames) {
      const seen = join(dir, `seen${n}.png`);
      await run('ffmpeg', ['-v', 'error', '-i', path, '-vf', `select=eq(n\\,${n})`, '-frames:v', '1', seen]);
      const db = await psnr(seen, join(dir, `want${n}.png`));
      assert.ok(db >= 35, `frame ${n}: ${db} dB`);
    }
  } finally {
    await close();
  }
});

// Hits 0.4 s apart and more, each held 0.2 s.
const HIT_TICKS = [0, 384, 768, 1344, 1728, 2400];
const hits = () => makeSong(HIT_TICKS.flatMap((t) => [[480 + t, 0x99, 38, 120], [480 + t + 192, 0x89, 38, 0]]));

test('a song of hits at 640 x 480 and 30 frames a second sounds where the desktop render does', { timeout: 240000 }, async () => {
  const dir = tempDir();
  const song = writeFile(dir, 'hits.mid', hits());
  const wanted = join(dir, 'hits.wav');
  assert.equal((await render(DEMO, ['--soundfont', '/usr/share/sounds/sf2/TimGM6mb.sf2', '-o', wanted, song])).stderr, '');
  const { page, close } = await openPage();
  try {
    await savingTo(page, dir);
    await pick(page, 'pick-song', [song], 'hits.mid');
    const { made, path } = await makeVideo(page, dir, { size: '640x480', rate: '30' });
    await decodesCleanly(path);
    const { streams } = await probe(path);
    const video = streams.find((s) => s.codec_type === 'video');
    assert.deepEqual([video.width, video.height, Number(video.nb_read_frames)], [640, 480, made.frames]);
    const thirty = { num: 30, den: 1 };
    assertStatedRate(video, thirty);
    assert.equal(video.r_frame_rate, '30/1');
    const times = await assertFrameTimes(path, made.frames, thirty);

    const want = onsets(await samples(wanted), 48000);
    // The file's sound is decoded from its first sample, the silence before the song's included.
    const start = await soundStart(path);
    const seen = onsets(await samples(path), 48000).map((at) => start + at / 48000);
    assert.equal(seen.length, HIT_TICKS.length, `onsets at ${seen}`);
    // The desktop's synthesizer may add onsets of its own (its note-offs): each hit is among them.
    seen.forEach((at, i) => assert.ok(want.some((w) => Math.abs(at - w / 48000) <= 1 / 30),
      `hit ${i} at ${at} s; the desktop's onsets at ${want.map((w) => w / 48000)}`));
    // Each hit is seen, its pad swapped, within a frame of when it is heard.
    const changes = await pictureChanges(path, times);
    seen.forEach((at, i) => assert.ok(changes.some((t) => Math.abs(t - at) < 1 / 30),
      `hit ${i} heard at ${at} s; the picture changes at ${changes}`));
  } finally {
    await close();
  }
});

test('a song that cannot be read, and Cancel, save nothing and leave the page playing', { timeout: 120000 }, async () => {
  const dir = tempDir();
  const { page, close } = await openPage();
  try {
    await savingTo(page, dir);
    await pick(page, 'pick-song', [writeFile(dir, 'broken.mid', Buffer.from('MThd not a song'))], 'broken.mid');
    await startVideo(page);
    await page.waitForFunction(() => /could not be made/.test(document.getElementById('video-state').textContent),
      { timeout: 60000 });
    assert.match(await videoState(page), /status 1/);

    // Ten minutes of hits: long enough to be cancelled while it is being made.
    const long = makeSong(Array.from({ length: 1200 }, (_, i) => [480 * i, 0x99, 38, 100]));
    await pick(page, 'pick-song', [writeFile(dir, 'long.mid', long)], 'long.mid');
    await page.click('#video-start');
    // The progress: the pass's length known from the song's tracks, the time left, the bar.
    await page.waitForFunction(() => /Making the video: [\d.]+ of \d+\.\d s, about \d+ s left/
      .test(document.getElementById('video-state').textContent), { timeout: 60000 });
    assert.ok(await page.$eval('#video-progress', (e) => !e.hidden && e.value > 0 && e.value < 1));
    await page.click('#video-cancel');
    assert.match(await videoState(page), /Cancelled/);
    assert.equal(await page.$eval('#video-save', (e) => e.hidden), true);
    await page.click('#video-close');
    await page.click('#demo');
    await untilMachineTime(page, 1e6);
    assert.deepEqual(readdirSync(dir).filter((name) => /\.(webm|mp4)/.test(name)), []);
  } finally {
    await close();
  }
});
