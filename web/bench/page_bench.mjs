// The page's figures, beside the desktop program's where they compare: page load to the first
// frame (the demo started at once, with the default soundfont loaded first and without sound),
// download sizes, CPU of the browser's processes while the demo plays against the desktop
// padstage's with its window (on an Xvfb of its own) and its synthesizer (through a JACK server
// of its own, the page's soundfont), both playing at the same time (the median of a few
// rounds); the time to the first frame
// of a band whose layout names thousands of missing pictures, against the desktop's; the gaps
// between the page's frames (p99), and the live kit's input-to-frame and input-to-synthesizer
// latency in the page, from a MIDI input and from presses on the page, and how fast "Make a
// video" makes the demo at each size. Run through scripts/web --bench; prints a report, and fails when the
// page's CPU or its time to the first frame misses its target.
import { spawn } from 'node:child_process';
import { copyFileSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD, DEMO, SITE, captureSound, demoPlaces, onsetTimes, openPage, overStage, pick, stagePoint,
  tempDir } from '../tests/browser.mjs';

const PLAY_SECONDS = 30;
// Side-by-side rounds of the CPU measurement, the median taken: on a shared computer one round
// can be some 15 % off the next.
const CPU_ROUNDS = 3;
const CPU_TARGET = 1.5;          // the page's CPU against the desktop's
const MESSAGES_TARGET = 1.2;     // the page's time to the first frame against the desktop's
const MISSING_PICTURES = 5000;
const SOUNDFONT = join(SITE, 'default.sf2');
const PADSTAGE = join(BUILD, 'apps/padstage/padstage');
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

// The page playing the demo: CPU of the browser's processes over `span()` (resolves to the
// seconds measured, started once the demo plays) and, with `gaps`, the gaps between the display's
// frames (measured by a frame loop of the bench's own, which costs CPU of its own).
async function pagePlaying(sound, { span = async () => { await sleep(PLAY_SECONDS * 1000); return PLAY_SECONDS; }, gaps = false } = {}) {
  const { page, close } = await openPage();
  try {
    await page.evaluate((on) => { document.getElementById('sound').checked = on; }, sound);
    await page.click('#demo');
    await page.waitForFunction(() => window.padstage.machineTime() > 1e6);
    if (gaps) await page.evaluate(() => {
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
    const seconds = await span();
    const cpu = (treeCpu(browserPid) - before) / seconds;
    if (!gaps) return { cpu };
    const seen = await page.evaluate(() => window.gaps);
    return { cpu, gapP99: percentile(seen, 0.99), gapMedian: percentile(seen, 0.5) };
  } finally {
    await close();
  }
}

// A child process that stops when the bench ends.
function child(command, args, options = {}) {
  const process_ = spawn(command, args, { stdio: ['ignore', 'ignore', 'ignore'], ...options });
  const exited = new Promise((done) => process_.on('exit', done));
  return { process: process_, pid: process_.pid, exited, stop: () => { process_.kill('SIGTERM'); return exited; } };
}

// An Xvfb and a JACK server (dummy backend, no audio device) of the bench's own, for the desktop
// padstage's window and sound; the names are the bench's alone.
async function desktopServices() {
  const xvfb = child('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((done, fail) => {
    let text = '';
    xvfb.process.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
    xvfb.exited.then(() => fail(new Error('Xvfb did not start')));
  });
  const jackName = `padstage-bench-${process.pid}`;
  const jackd = child('jackd', ['-n', jackName, '--no-realtime', '-d', 'dummy', '-r', '48000', '-p', '256']);
  await sleep(1500);
  const env = { ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '', JACK_DEFAULT_SERVER: jackName,
    JACK_NO_AUDIO_RESERVATION: '1', PADSTAGE_MIDI: `synth:${SOUNDFONT}` };
  return { env, pids: [xvfb.pid, jackd.pid], stop: () => Promise.all([xvfb.stop(), jackd.stop()]) };
}

// The desktop padstage playing `song` from `dir` with its window and its synthesizer.
function desktop(services, dir, song, stdio = ['pipe', 'ignore', 'ignore']) {
  const run = child(PADSTAGE, [song], { cwd: dir, env: { ...services.env, PADSTAGE: dir + '/' }, stdio });
  run.end = () => {
    run.process.stdin.end('q');
    return run.exited;
  };
  return run;
}

const servicesCpu = (services, pid) => [pid, ...services.pids].reduce((sum, p) => sum + treeCpu(p), 0);

// The page and the desktop padstage playing the demo at the same time, each measured over the
// same span: CPU in cores (the desktop's with its Xvfb and its JACK server) and the page's gaps.
async function sideBySide(services) {
  const program = desktop(services, DEMO, 'demo.mid');
  let desktopCpu = 0;
  const playing = await pagePlaying(true, { span: async () => {
    const before = servicesCpu(services, program.pid);
    const start = Date.now();
    await sleep(PLAY_SECONDS * 1000);
    const seconds = (Date.now() - start) / 1000;
    desktopCpu = (servicesCpu(services, program.pid) - before) / seconds;
    return seconds;
  } });
  await program.end();
  return { playing, desktopCpu };
}

// Seconds from Play to the first frame of a band whose layout names MISSING_PICTURES pictures that
// are not there (a message each), in the page and in the desktop padstage (to its last message,
// after which it shows the stage).
async function manyMessages(services) {
  const dir = tempDir();
  for (const name of ['stage.lbm', 'demo.mid']) copyFileSync(join(DEMO, name), join(dir, name));
  const entries = Array.from({ length: MISSING_PICTURES / 2 }, (_, i) => `miss${i}a.rix miss${i}b.rix 10 36 161 114`);
  writeFileSync(join(dir, 'default.stg'), [':stage.lbm', ...entries, ''].join('\n'));

  const program = desktop(services, dir, 'demo.mid', ['pipe', 'ignore', 'pipe']);
  const start = Date.now();
  let lines = 0;
  let lastLine = start;
  program.process.stderr.on('data', (d) => {
    lines += String(d).split('\n').length - 1;
    lastLine = Date.now();
  });
  for (const bound = Date.now() + 120000; lines < MISSING_PICTURES && Date.now() < bound;) await sleep(50);
  await program.end();
  const desktopSeconds = (lastLine - start) / 1000;

  const { page, close } = await openPage();
  try {
    await pick(page, 'pick-band', ['default.stg', 'stage.lbm'].map((n) => join(dir, n)), 'band: your band');
    await pick(page, 'pick-song', [join(dir, 'demo.mid')], 'Song: demo.mid');
    const pageSeconds = await page.evaluate(() => new Promise((done) => {
      const start = performance.now();
      window.padstage.onFrame(() => done((performance.now() - start) / 1000));
      document.getElementById('play').click();
    }));
    return { desktopSeconds, desktopLines: lines, pageSeconds };
  } finally {
    await close();
  }
}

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

// Presses on the snare's pad with the mouse, and its key (S), timed from the input event.
// (Headless chromium holds back frames while a touch is down, so touch is left to the browser
// tests.)
const pressLatency = (how) => liveLatency(async () => {}, async (page) => {
  const { x, y } = stagePoint(demoPlaces(), 38);
  const at = await overStage(page, '#screen', x, y);
  await page.mouse.move(at.x, at.y);
  for (let i = 0; i < 50; ++i) {
    await (how === 'mouse' ? page.mouse.down() : page.keyboard.down('s'));
    await sleep(37 + (i % 7) * 11);
    await (how === 'mouse' ? page.mouse.up() : page.keyboard.up('s'));
    await sleep(37 + (i % 5) * 13);
  }
});

// Clicks on the side stick's pad, a short sound, 0.4 s apart: from each click's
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
    const { x, y } = stagePoint(demoPlaces(), 37);
    const at = await overStage(page, '#screen', x, y);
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

const size = (name) => statSync(join(SITE, name)).size;
const total = (dir) => readdirSync(dir, { withFileTypes: true })
  .reduce((sum, e) => sum + (e.isDirectory() ? total(join(dir, e.name)) : statSync(join(dir, e.name)).size), 0);
const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;

const withSound = await firstFrame(true);
const withoutSound = await firstFrame(false);
const silent = await pagePlaying(false, { gaps: true });
const services = await desktopServices();
const rounds = [];
let many;
try {
  for (let i = 0; i < CPU_ROUNDS; ++i) rounds.push(await sideBySide(services));
  many = await manyMessages(services);
} finally {
  await services.stop();
}
const kit = await kitLatency();
const click = await pressLatency('mouse');
const key = await pressLatency('key');
const sound = await pressToSound();
const videos = [];
for (const wxh of ['640x480', '1280x960', '1920x1080']) videos.push([wxh, await videoSpeed(wxh)]);
const ratios = rounds.map((r) => r.playing.cpu / r.desktopCpu);
const median = [...rounds.keys()].sort((a, b) => ratios[a] - ratios[b])[Math.floor(CPU_ROUNDS / 2)];
const { playing, desktopCpu } = rounds[median];
const cpuRatio = ratios[median];
const messagesRatio = many.pageSeconds / many.desktopSeconds;
const verdict = (ratio, target) => (ratio <= target ? `met, target ${target}x` : `MISSED, target ${target}x`);
console.log(`page load to first frame: ${withSound} ms with the soundfont loaded first, ${withoutSound} ms without sound (target < 1000 ms)`);
console.log(`downloads: padstage.wasm ${kib(size('padstage.wasm'))}, padstage.js ${kib(size('padstage.js'))}, ` +
  `FluidSynth ${kib(size('libfluidsynth-2.4.6.js'))}, soundfont ${kib(size('default.sf2'))}, the whole page with the demo ${kib(total(SITE))}`);
console.log(`CPU while the demo plays, side by side in ${CPU_ROUNDS} rounds of ${PLAY_SECONDS} s (the page ` +
  `${ratios.map((r) => `${r.toFixed(2)}x`).join(', ')}), the median round: the browser's processes ${(playing.cpu * 100).toFixed(1)}% of a core ` +
  `(${(silent.cpu * 100).toFixed(1)}% without sound, alone, with the bench's frame loop), the desktop padstage with its window (Xvfb) and its synthesizer ` +
  `(JACK) ${(desktopCpu * 100).toFixed(1)}%: the page ${cpuRatio.toFixed(2)}x (${verdict(cpuRatio, CPU_TARGET)})`);
console.log(`first frame of a band naming ${MISSING_PICTURES} missing pictures: the page ${many.pageSeconds.toFixed(2)} s, ` +
  `the desktop ${many.desktopSeconds.toFixed(2)} s to its last of ${many.desktopLines} messages: ` +
  `the page ${messagesRatio.toFixed(2)}x (${verdict(messagesRatio, MESSAGES_TARGET)})`);
console.log(`gaps between the display's frames while the page plays (without sound): median ${silent.gapMedian.toFixed(1)} ms, p99 ${silent.gapP99.toFixed(1)} ms (target p99 < 20 ms)`);
console.log(`live kit in the page: ${kit.report}`);
for (const [how, press] of [['a click on a pad', click], ['a key of the map', key]])
  console.log(`${how}: ${press.report}; the audio output adds ${press.audio.toFixed(1)} ms ` +
    `(target: press to frame and to sound p99 within a frame + 5 ms, and within 20 ms)`);
console.log(`a click on a pad to its sound at the audio output: ${sound.length} clicks` + (sound.length
  ? `, median ${percentile(sound, 0.5).toFixed(1)} ms, p99 ${percentile(sound, 0.99).toFixed(1)} ms` : ', none heard'));
console.log('Make a video, the demo as WebM at 70.086 frames a second (target at 1280x960: 2x real time or more): ' +
  videos.map(([wxh, v]) => `${wxh} ${v.speed.toFixed(1)}x (${v.seconds.toFixed(1)} s, ${v.mb.toFixed(1)} MB)`).join(', '));
if (cpuRatio > CPU_TARGET || messagesRatio > MESSAGES_TARGET) process.exitCode = 1;
