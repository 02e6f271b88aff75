// What the browser tests share: the page's folder served on 127.0.0.1 by a server of the test's
// own, Debian's chromium headless driven by puppeteer-core, the desktop renderer to compare the
// page with, and small makers of songs and archives.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { deflateRawSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { SCREEN_HEIGHT, SCREEN_WIDTH } from '../band.js';
import { serve } from '../serve.mjs';
import { padPlaces } from '../touch.js';

export const SITE = process.env.PADSTAGE_SITE;
export const BUILD = process.env.PADSTAGE_BUILD;
if (!SITE || !BUILD) throw new Error('run through scripts/web --test (PADSTAGE_SITE, PADSTAGE_BUILD)');
export const DEMO = join(BUILD, 'demo');
const RENDER = join(BUILD, 'apps/padstage-render/padstage-render');

export const tempDir = () => mkdtempSync(join(tmpdir(), 'padstage-web-'));

// A page of the site (or of a copy of it in `site`) in a fresh headless chromium, at a desktop's
// size or a phone's (`touch`: a touch screen at twice the pixels); every request it makes is
// kept, and close() fails the test when one went to another origin. stopServer() takes the
// server away, its open connections too.
export async function openPage({ width = 700, height = 800, touch = false, site = SITE } = {}) {
  const server = await serve(site, 0);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({
    executablePath: process.env.PADSTAGE_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${tempDir()}`,
      ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
  const page = await browser.newPage();
  await page.setViewport({ width, height, ...(touch ? { isMobile: true, hasTouch: true, deviceScaleFactor: 2 } : {}) });
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(origin + '/');
  await page.waitForFunction(() => window.padstage !== undefined);
  let serving = true;
  const stopServer = async () => {
    if (!serving) return;
    serving = false;
    await new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    });
  };
  return {
    page, origin, requests, errors, stopServer,
    async close() {
      await browser.close();
      await stopServer();
      const away = requests.filter((url) => !url.startsWith(origin + '/') && !/^(data|blob):/.test(url));
      if (away.length) throw new Error(`requests left the page's origin: ${away.join(', ')}`);
      if (errors.length) throw new Error(`errors in the page: ${errors.join('; ')}`);
    },
  };
}

// Waits until the page's machine time passes `us` microseconds.
export const untilMachineTime = (page, us) =>
  page.waitForFunction((t) => window.padstage.machineTime() >= t, { polling: 50, timeout: 60000 }, us);

export const consoleText = (page) => page.$eval('#console', (e) => e.textContent);
export const statusText = (page) => page.$eval('#status', (e) => e.textContent);

export async function waitForEnd(page) {
  await page.waitForFunction(() => !window.padstage.running() &&
    document.getElementById('status').textContent.includes('ended'), { timeout: 30000 });
  return statusText(page);
}

// Gives the page files through one of its pickers and waits until the page says `shown`.
export async function pick(page, id, paths, shown) {
  const input = await page.$(`#${id}`);
  await input.uploadFile(...paths);
  await page.waitForFunction((text) => document.getElementById('chosen').textContent.includes(text),
    { timeout: 10000 }, shown);
}

// The demo band's files and song, as the desktop build made them.
export const demoFiles = () => readFileSync(join(SITE, 'demo/files.txt'), 'utf8').split('\n')
  .filter(Boolean).map((name) => join(DEMO, name));

// The demo band's pads as the program places them, from its layout and pictures:
// [{ note, x, y, width, height }] in note order.
export function demoPlaces() {
  const names = readdirSync(DEMO, { withFileTypes: true }).filter((e) => e.isFile()).map((e) => e.name);
  return padPlaces(new Map(names.map((name) => [name, readFileSync(join(DEMO, name))])), 'default.stg');
}

// The note whose pad shows at a stage pixel (the highest, drawn last), or null for none.
export const noteAt = (places, x, y) => places.reduce((top, p) =>
  (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height && (top === null || p.note > top) ? p.note : top), null);

// A stage pixel where `note`'s pad shows (null: where no pad is), and all around it within
// `margin` pixels so that rounding of a pointer's place cannot miss it; the nearest to the
// pad's middle, or the first on the screen for none.
export function stagePoint(places, note, margin = 2) {
  const pad = places.find((p) => p.note === note);
  if (note !== null && !pad) throw new Error(`the band has no pad of note ${note}`);
  const box = pad ?? { x: 0, y: 0, width: SCREEN_WIDTH, height: SCREEN_HEIGHT };
  const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const points = [];
  for (let y = Math.max(margin, box.y); y < Math.min(SCREEN_HEIGHT - margin, box.y + box.height); ++y)
    for (let x = Math.max(margin, box.x); x < Math.min(SCREEN_WIDTH - margin, box.x + box.width); ++x) points.push({ x, y });
  if (pad) points.sort((a, b) => Math.hypot(a.x - middle.x, a.y - middle.y) - Math.hypot(b.x - middle.x, b.y - middle.y));
  const shows = ({ x, y }) => {
    for (let dy = -margin; dy <= margin; ++dy)
      for (let dx = -margin; dx <= margin; ++dx) if (noteAt(places, x + dx, y + dy) !== note) return false;
    return true;
  };
  const found = points.find(shows);
  if (!found) throw new Error(note === null ? 'no stage pixel away from every pad' : `no stage pixel shows note ${note}`);
  return found;
}

// Runs padstage-render on the files of `dir` (the band there too); resolves to its output.
export async function render(dir, args) {
  const { stdout, stderr } = await promisify(execFile)(RENDER, args, {
    cwd: dir, env: { ...process.env, PADSTAGE: dir + '/' }, timeout: 120000,
  }).catch((e) => e);
  return { stdout, stderr };
}

// The stage's canvas as one number: equal pictures, equal numbers.
export const canvasHash = (page) => page.evaluate(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let hash = 0;
  for (let i = 0; i < data.length; ++i) hash = (Math.imul(hash, 31) + data[i]) | 0;
  return hash;
});

// The page point over the middle of a stage pixel of the canvas `selector` (a 320 x 200
// screen shown whole), scrolled into view.
export const overStage = (page, selector, x, y) => page.evaluate((s, sx, sy) => {
  const canvas = document.querySelector(s);
  canvas.scrollIntoView({ block: 'nearest' });
  const box = canvas.getBoundingClientRect();
  return { x: box.left + ((sx + 0.5) / 320) * box.width, y: box.top + ((sy + 0.5) / 200) * box.height };
}, selector, x, y);

// A processor that hands on every block it hears, with the frame it began at.
const CAPTURE = `registerProcessor('capture', class extends AudioWorkletProcessor {
  process(inputs) {
    if (inputs[0].length) this.port.postMessage([currentFrame, inputs[0][0].slice()]);
    return true;
  }
});`;

// The frames where the sound's 5 ms loudness rises past a tenth of its loudest after 40 ms below
// a fortieth.
export function onsets(samples, rate) {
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

// Connects a capture to the synthesizer's output (started already) and waits until it hears:
// window.captured gets every block from then on as [first frame, samples]. `from`: 'node', the
// synthesizer itself, or 'gain', what the speakers get.
export async function captureSound(page, from = 'node') {
  await page.evaluate(async (code, output) => {
    const { context } = window.padstage.synth;
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    const capture = new AudioWorkletNode(context, 'capture');
    window.captured = [];
    capture.port.onmessage = (e) => window.captured.push(e.data);
    window.padstage.synth[output].connect(capture);
  }, CAPTURE, from);
  await page.waitForFunction(() => window.captured.length > 50);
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
export async function onsetTimes(page) {
  const { rate, first, samples } = await heard(page);
  return onsets(samples, rate).map((at) => (first + at) / rate);
}

// Keeps the canvas's picture at each of `times` (seconds of machine time) of the next run.
export const keepSnapshots = (page, times) => page.evaluate((seconds) => {
  const t = window.padstage.test;
  t.snapshotTimes = seconds.map((s) => s * 1e6);
  t.pictures = [];
  t.onSnapshot = () => {
    const canvas = document.getElementById('screen');
    t.pictures.push(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height));
  };
}, times);

// How many pixels of the snapshot kept at `index` differ from the PNG at `path` (or why they
// cannot be compared).
export const pixelsDiffering = (page, index, path) => page.evaluate(async (i, base64) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
    { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const want = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const seen = window.padstage.test.pictures[i];
  if (seen.width !== bitmap.width || seen.height !== bitmap.height)
    return `size ${seen.width}x${seen.height}, not ${bitmap.width}x${bitmap.height}`;
  let count = 0;
  for (let p = 0; p < want.length; p += 4)
    if (want[p] !== seen.data[p] || want[p + 1] !== seen.data[p + 1] || want[p + 2] !== seen.data[p + 2]) ++count;
  return count;
}, index, readFileSync(path).toString('base64'));

// The "um" lines of a padstage-render trace as [microseconds, function, byte or -1].
export function driverCalls(traceText) {
  return traceText.split('\n').filter((l) => / um /.test(l)).map((l) => {
    const [time, , fn, byte] = l.split(' ');
    return [Number(time), Number(fn), byte === undefined ? -1 : parseInt(byte, 16)];
  });
}

// A Standard MIDI File of format 0 with 480 ticks a quarter note at 120 bpm (a tick is
// 1/960 s); `events` are [tick, ...bytes].
export function makeSong(events) {
  const body = [0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20];
  let last = 0;
  for (const [tick, ...bytes] of events) {
    body.push(...varLength(tick - last), ...bytes);
    last = tick;
  }
  body.push(0x00, 0xff, 0x2f, 0x00);
  const track = [...'MTrk'].map((c) => c.charCodeAt(0)).concat(be32(body.length), body);
  return Uint8Array.from([...[...'MThd'].map((c) => c.charCodeAt(0)), ...be32(6), 0, 0, 0, 1,
    0x01, 0xe0, ...track]);
}

function varLength(n) {
  const out = [n & 0x7f];
  for (n >>= 7; n > 0; n >>= 7) out.unshift(0x80 | (n & 0x7f));
  return out;
}

const be32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];

// A .zip archive of deflated entries: [{ name, bytes }].
export function makeZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, bytes } of entries) {
    const nameBytes = Buffer.from(name);
    const packed = deflateRawSync(bytes);
    const crc = crc32(bytes);
    const common = Buffer.alloc(26);
    common.writeUInt16LE(20, 0);
    common.writeUInt16LE(8, 4);
    common.writeUInt32LE(crc, 10);
    common.writeUInt32LE(packed.length, 14);
    common.writeUInt32LE(bytes.length, 18);
    common.writeUInt16LE(nameBytes.length, 22);
    const local = Buffer.concat([Buffer.from([0x50, 0x4b, 3, 4]), common, nameBytes, packed]);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    common.copy(central, 6);
    central.writeUInt32LE(offset, 42);
    centrals.push(Buffer.concat([central, nameBytes]));
    locals.push(local);
    offset += local.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

export function writeFile(dir, name, bytes) {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}
