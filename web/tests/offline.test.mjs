// The page kept by its service worker: after one visit it loads and plays the demo with its
// server gone, fetching the module once for all its runs; a new build of the site replaces the
// kept one at the next visit; and a run that cannot fetch what it needs ends with a message,
// every control working after it.
import assert from 'node:assert/strict';
import { cpSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { SITE, consoleText, demoFiles, makeSong, openPage, pick, statusText, tempDir,
  untilMachineTime, waitForEnd, writeFile } from './browser.mjs';

const kept = (page) => page.waitForFunction(async () => {
  await navigator.serviceWorker.ready;
  return navigator.serviceWorker.controller !== null;
}, { timeout: 30000 });

// Plays the demo for a second of machine time and ends it with a key.
async function playDemoOnce(page, button = '#demo') {
  await page.click(button);
  await untilMachineTime(page, 1000000);
  await page.keyboard.press('q');
  assert.match(await waitForEnd(page), /status 0/);
}

test('after one visit the page loads and plays the demo without its server', { timeout: 90000 }, async () => {
  const { page, close, stopServer, requests } = await openPage();
  try {
    await kept(page);
    await playDemoOnce(page);
    await playDemoOnce(page, '#play');
    assert.equal(requests.filter((url) => url.endsWith('/padstage.wasm')).length, 1,
      'the module is fetched once for the page');
    await stopServer();
    await page.reload();
    await page.waitForFunction(() => window.padstage !== undefined);
    await playDemoOnce(page);
    assert.equal(await consoleText(page), 'Reading MIDI file\n');
  } finally {
    await close();
  }
});

test('a new build of the site replaces the kept one at the next visit', { timeout: 90000 }, async () => {
  const site = tempDir();
  cpSync(SITE, site, { recursive: true });
  const { page, close } = await openPage({ site });
  try {
    await kept(page);
    const index = join(site, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('<h1>padstage</h1>', '<h1>padstage two</h1>'));
    const worker = join(site, 'sw.js');
    writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const VERSION = '[^']*'/, "const VERSION = 'two'"));
    await page.reload();
    // The new version is fetched, takes over and the page reloads into it.
    await page.waitForFunction(() => document.querySelector('h1')?.textContent === 'padstage two', { timeout: 30000 });
    assert.deepEqual(await page.evaluate(() => caches.keys()), ['padstage-two']);
  } finally {
    await close();
  }
});

test('without its server a run ends with a message and every control still works', { timeout: 60000 }, async () => {
  const { page, close, stopServer } = await openPage();
  try {
    // Not kept: as on a first visit cut short.
    await page.setBypassServiceWorker(true);
    await page.reload();
    await page.waitForFunction(() => window.padstage !== undefined);
    const song = writeFile(tempDir(), 'song.mid', makeSong([[0, 0x99, 36, 100], [480, 0x89, 36, 0]]));
    await pick(page, 'pick-song', [song], 'Song: song.mid');
    await pick(page, 'pick-band', demoFiles().filter((f) => !f.endsWith('.mid')), 'band: your band');
    await stopServer();
    const CASES = [['#play', /^The run could not go on: the program could not be loaded \(.+\)\n$/],
      ['#play', /^The run could not go on: the program could not be loaded/],
      ['#demo', /^The demo could not be loaded: .+\n$/]];
    for (const [button, message] of CASES) {
      await page.$eval('#console', (e) => { e.textContent = ''; });
      await page.click(button);
      await page.waitForFunction(() => document.getElementById('console').textContent !== '', { timeout: 20000 });
      assert.match(await consoleText(page), message);
      assert.equal(await page.evaluate(() => window.padstage.running()), false);
      assert.doesNotMatch(await statusText(page), /Playing/);
      const disabled = await page.$$eval('#controls button', (all) => all.filter((b) => b.disabled).map((b) => b.id));
      assert.deepEqual(disabled, ['stop'], `after ${button}`);
    }
  } finally {
    await close();
  }
});

test('an exception in a run ends it with its message', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.evaluate(() => {
      window.padstage.test.onMidi = () => { throw new Error('a fault made by the test'); };
    });
    await page.click('#demo');
    await page.waitForFunction(() => /could not go on/.test(document.getElementById('console').textContent),
      { timeout: 20000 });
    assert.equal(await page.evaluate(() => window.padstage.running()), false);
    assert.match(await consoleText(page), /The run could not go on: a fault made by the test\n$/);
    await page.evaluate(() => { window.padstage.test.onMidi = null; });
    await playDemoOnce(page, '#play');
  } finally {
    await close();
  }
});
