// The page's figures, beside the desktop program's where they compare: page load to the first
// frame (the demo started at once, with the default soundfont loaded first and without sound),
// download sizes, CPU of the browser's processes while the demo plays against the desktop
// padstage's, the gaps between the page's frames (p99), and the live kit's input-to-frame and
// input-to-synthesizer latency in the page, from a MIDI input and from presses on the page, and
// how fast "Make a video" makes the demo at each size. Run through scripts/web --bench; prints a
// report.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD, DEMO, SITE, captureSound, onsetTimes, openPage } from '../tests/browser.mjs';

const PLAY_SECONDS = 10;
const TICKS_PER_SECOND = 100;  // the kernel's clock ticks in /proc's times

// CPU seconds used so far by a process and all its descendants.
function treeCpu(pid) {
  let seconds = 0;
  for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(entry) === pid || isDescendant(Number(entry), pid))
      seconds += (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
  }
  return seconds;
}

function isDescendant(pid, ancestor) {
  for (let p = pid; p > 1;) {
    let stat;
    try {
      stat = readFileSync(`/proc/${p}/stat`, 'utf8');
    } catch {
      return false;
    }
    p = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (p === ancestor) return true;
  }
  return false;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

// Milliseconds from navigation to the first frame of the demo, started as soon as the page is up.
async function firstFrame(sound) {
  const { page, close } = await openPage();
  try {
    await page.evaluate((on) => { document.getElementById('sound').checked = on; }, sound);
    const start = Date.now();
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.padstage !== undefined);
    await page.evaluate((on) => {
      document.getElementById('sound').checked = on;
      window.firstFrame = new Promise((done) => window.padstage.onFrame(() => done(performance.now())));
    }, sound);
    await page.click('#demo');
    await page.evaluate(() => window.firstFrame);
    return Date.now() - start;
  } finally {
    await close();
  }
}

async function pagePlaying(sound) {
  const { page, close } = await openPage();
  try {
    await page.evaluate((on) => { document.getElementById('sound').checked = on; }, sound);
    await page.click('#demo');
    await page.waitForFunction(() => window.padstage.machineTime() > 1e6);
    await page.evaluate(() => {
      window.gaps = [];
      let last = 0;
      const tick = (t) => {
        if (last) window.gaps.push(t - last);
        last = t;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const browserPid = page.browser().process().pid;
    const before = treeCpu(browserPid);
    await sleep(PLAY_SECONDS * 1000);
    const cpu = (treeCpu(browserPid) - before) / PLAY_SECONDS;
    const gaps = await page.evaluate(() => window.gaps);
    return { cpu, gapP99: percentile(gaps, 0.99), gapMedian: percentile(gaps, 0.5) };
  } finally {
    await close();
  }
}

// The desktop padstage with the same song, without a display, its sound to the synthesizer.
async function desktopPlaying() {
  const child = spawn(join(BUILD, 'apps/padstage/padstage'), ['demo.mid'], {
    cwd: DEMO, env: { ...process.env, PADSTAGE: DEMO + '/', DISPLAY: '', WAYLAND_DISPLAY: '' },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  await sleep(1000);
  const before = treeCpu(child.pid);
  await sleep(PLAY_SECONDS * 1000);
  const cpu = (treeCpu(child.pid) - before) / PLAY_SECONDS;
  child.stdin.end('q');
  await new Promise((done) => child.on('exit', done));
  return cpu;
}

// A live session in the page: `play(page)` plays it; resolves to the kit's report of its
// latency and the audio output's own (the browser's base and output latency, in ms).
async function liveLatency(prepare, play) {
  const { page, close } = await openPage();
  try {
    await prepare(page);
    await page.click('#live');
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('listening'));
    await play(page);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('messages;'));
    const report = (await page.$eval('#console', (e) => e.textContent)).match(/padstage-kit: (.*messages;.*)/)[1];
    const audio = await page.evaluate(() => {
      const context = window.padstage.synth.context;
      return context ? 1000 * ((context.baseLatency || 0) + (context.outputLatency || 0)) : NaN;
    });
    return { report, audio };
  } finally {
    await close();
  }
}

// The demo made as a WebM at the VGA's rate and the given size: its length over the time taken.
async function videoSpeed(size) {
  const { page, close } = await openPage();
  try {
    await page.evaluate(() => {
      window.made = null;
      window.padstage.test.onVideo = (info) => { window.made = info; };
    });
    await page.click('#video');
    await page.select('#video-size', size);
    await page.click('#video-start');
    await page.waitForFunction(() => window.made !== null, { timeout: 600000, polling: 500 });
    const made = await page.evaluate(() => window.made);
    return { speed: made.samples / 48000 / made.seconds, mb: made.size / 1e6, seconds: made.seconds };
  } finally {
    await close();
  }
}
// Messages of a MIDI input standing in for a device.
const kitLatency = () => liveLatency(async (page) => {
  await page.evaluateOnNewDocument(() => {
    const input = { id: 'bench', name: 'Bench kit', onmidimessage: null };
    navigator.requestMIDIAccess = async () => ({ inputs: new Map([[input.id, input]]), outputs: new Map(), addEventListener() {} });
    window.sendMidi = (bytes) => input.onmidimessage?.({ data: Uint8Array.from(bytes), timeStamp: performance.now() });
  });
  await page.reload();
  await page.waitForFunction(() => window.padstage !== undefined);
}, async (page) => {
  for (let i = 0; i < 100; ++i) {
    await page.evaluate((on) => window.sendMidi(on ? [0x99, 38, 100] : [0x89, 38, 0]), i % 2 === 0);
    await sleep(37 + (i % 7) * 11);
  }
});

// Presses on the snare's pad (224, 130 on the stage) with the mouse, and its key (S), timed
// from the input event. (Headless chromium holds back frames while a touch is down, so touch
// is left to the browser tests.)
const pressLatency = (how) => liveLatency(async () => {}, async (page) => {
  const at = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: box.left + (240 / 320) * box.width, y: box.top + (145 / 200) * box.height };
  });
  await page.mouse.move(at.x, at.y);
  for (let i = 0; i < 50; ++i) {
    await (how === 'mouse' ? page.mouse.down() : page.keyboard.down('s'));
    await sleep(37 + (i % 7) * 11);
    await (how === 'mouse' ? page.mouse.up() : page.keyboard.up('s'));
    await sleep(37 + (i % 5) * 13);
  }
});

// Clicks on the side stick's pad (226, 170), a short sound, 0.4 s apart: from each click's
// event to the onset of its sound at the audio output, as the browser's output timestamp
// places the captured audio in the page's time. Resolves to the times in ms.
const pressToSound = async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#live');
    await page.waitForFunction(() => window.padstage.synth.fontId >= 0 && window.padstage.running());
    await captureSound(page);
    await page.evaluate(() => {
      window.presses = [];
      document.getElementById('screen').addEventListener('pointerdown', (e) => window.presses.push(e.timeStamp));
    });
    const at = await page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      return { x: box.left + (247 / 320) * box.width, y: box.top + (184 / 200) * box.height };
    });
    await page.mouse.move(at.x, at.y);
    for (let i = 0; i < 30; ++i) {
      await page.mouse.down();
      await sleep(60);
      await page.mouse.up();
      await sleep(340 + (i % 5) * 17);
    }
    const onsets = await onsetTimes(page);
    const { presses, stamp } = await page.evaluate(() => ({
      presses: window.presses, stamp: window.padstage.synth.context.getOutputTimestamp() }));
    const heardAt = onsets.map((t) => stamp.performanceTime + (t - stamp.contextTime) * 1000);
    return presses.map((p) => heardAt.find((h) => h > p) - p).filter(Number.isFinite);
  } finally {
    await close();
  }
};


const size = (name) => statSync(join(SITE, name)).size;
const total = (dir) => readdirSync(dir, { withFileTypes: true })
  .reduce((sum, e) => sum + (e.isDirectory() ? total(join(dir, e.name)) : statSync(join(dir, e.name)).size), 0);
const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;

const withSound = await firstFrame(true);
const withoutSound = await firstFrame(false);
const playing = await pagePlaying(true);
const silent = await pagePlaying(false);
const desktop = await desktopPlaying();
const kit = await kitLatency();
const videos = [];
for (const wxh of ['640x480', '1280x960', '1920x1080']) videos.push([wxh, await videoSpeed(wxh)]);
const click = await pressLatency('mouse');
const key = await pressLatency('key');
const sound = await pressToSound();
console.log(`page load to first frame: ${withSound} ms with the soundfont loaded first, ${withoutSound} ms without sound (target < 1000 ms)`);
console.log(`downloads: padstage.wasm ${kib(size('padstage.wasm'))}, padstage.js ${kib(size('padstage.js'))}, ` +
  `FluidSynth ${kib(size('libfluidsynth-2.4.6.js'))}, soundfont ${kib(size('default.sf2'))}, the whole page with the demo ${kib(total(SITE))}`);
console.log(`CPU while the demo plays: the browser's processes ${(playing.cpu * 100).toFixed(1)}% of a core ` +
  `(${(silent.cpu * 100).toFixed(1)}% without sound), the desktop padstage ${(desktop * 100).toFixed(1)}% ` +
  `(here without a display or an audio device; target: the page within 2x)`);
console.log(`gaps between the page's frames: median ${playing.gapMedian.toFixed(1)} ms, p99 ${playing.gapP99.toFixed(1)} ms (target p99 < 20 ms)`);
console.log(`live kit in the page: ${kit.report}`);
for (const [how, press] of [['a click on a pad', click], ['a key of the map', key]])
  console.log(`${how}: ${press.report}; the audio output adds ${press.audio.toFixed(1)} ms ` +
    `(target: press to frame and to sound p99 within a frame + 5 ms, and within 20 ms)`);
console.log(`a click on a pad to its sound at the audio output: ${sound.length} clicks` + (sound.length
  ? `, median ${percentile(sound, 0.5).toFixed(1)} ms, p99 ${percentile(sound, 0.99).toFixed(1)} ms` : ', none heard'));
console.log('Make a video, the demo as WebM at 70.086 frames a second (target at 1280x960: 2x real time or more): ' +
  videos.map(([wxh, v]) => `${wxh} ${v.speed.toFixed(1)}x (${v.seconds.toFixed(1)} s, ${v.mb.toFixed(1)} MB)`).join(', '));
