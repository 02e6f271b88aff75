// What the browser tests share: the page's folder served on 127.0.0.1 by a server of the test's
// own, Debian's chromium headless driven by puppeteer-core, the desktop renderer to compare the
// page with, and small makers of songs and archives.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { deflateRawSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';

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

// Runs padstage-render on the files of `dir` (the band there too); resolves to its output.
export async function render(dir, args) {
  const { stdout, stderr } = await promisify(execFile)(RENDER, args, {
    cwd: dir, env: { ...process.env, PADSTAGE: dir + '/' }, timeout: 120000,
  }).catch((e) => e);
  return { stdout, stderr };
}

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
