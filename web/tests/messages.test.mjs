// The program's own messages in the page's text panel, as padstage-render prints them for the
// same files; a key ends the program, and the page plays the same files again.
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DEMO, makeSong, openPage, pick, render, tempDir, untilMachineTime, waitForEnd,
  writeFile } from './browser.mjs';

const goodSong = () => makeSong([[0, 0x99, 36, 100], [480, 0x89, 36, 0]]);
// A header that promises a track, and a track cut short inside its first event.
const cutSong = () => Uint8Array.from([...Buffer.from('MThd'), 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0,
  ...Buffer.from('MTrk'), 0, 0, 0, 64, 0, 0x90]);

const CASES = [
  { name: 'a song cut short', song: cutSong, layout: ':stage.lbm\nkick36a.rix kick36b.rix 10 36 161 114\n', status: 1 },
  { name: 'a missing picture and a faulty layout entry', song: goodSong, status: 0,
    layout: ':stage.lbm\nnosuch.rix nosuchb.rix 10 36 161 114\nkick36a.rix kick36b.rix 9 38 10 10\n' },
];

// The panel's text of standard output and of standard error.
const panel = (page) => page.$eval('#console', (e) => [
  [...e.children].filter((s) => !s.classList.contains('err')).map((s) => s.textContent).join(''),
  [...e.children].filter((s) => s.classList.contains('err')).map((s) => s.textContent).join('')]);

for (const c of CASES) {
  test(`${c.name}: the program's messages, its end, and a second run`, { timeout: 90000 }, async () => {
    const dir = tempDir();
    const song = writeFile(dir, 'song.mid', c.song());
    const band = [writeFile(dir, 'default.stg', c.layout)];
    for (const name of ['stage.lbm', 'kick36a.rix', 'kick36b.rix']) {
      copyFileSync(join(DEMO, name), join(dir, name));
      band.push(join(dir, name));
    }
    const want = await render(dir, ['--until', '0.5', '--trace', '/dev/null', 'song.mid']);

    const { page, close } = await openPage();
    try {
      await pick(page, 'pick-band', band, 'band: your band');
      await pick(page, 'pick-song', [song], 'Song: song.mid');
      for (let run = 0; run < 2; ++run) {
        await page.click('#play');
        if (c.status === 0) {
          await untilMachineTime(page, 500000);
          await page.keyboard.press('q');
        }
        assert.match(await waitForEnd(page), new RegExp(`status ${c.status}\\b`));
        assert.deepEqual(await panel(page), [want.stdout, want.stderr], `run ${run + 1}`);
      }
    } finally {
      await close();
    }
  });
}

test('thousands of messages: the panel keeps the latest and counts those left out', { timeout: 90000 }, async () => {
  const dir = tempDir();
  const song = writeFile(dir, 'song.mid', goodSong());
  const entries = Array.from({ length: 1200 }, (_, i) => `miss${i}a.rix miss${i}b.rix 10 36 161 114`);
  const band = [writeFile(dir, 'default.stg', [':stage.lbm', ...entries, ''].join('\n'))];
  copyFileSync(join(DEMO, 'stage.lbm'), join(dir, 'stage.lbm'));
  band.push(join(dir, 'stage.lbm'));
  const want = await render(dir, ['--until', '10', '--trace', '/dev/null', 'song.mid']);
  const lines = want.stderr.split('\n').slice(0, -1);
  assert.equal(lines.length, 2400);

  const { page, close } = await openPage();
  try {
    await pick(page, 'pick-band', band, 'band: your band');
    await pick(page, 'pick-song', [song], 'Song: song.mid');
    await page.click('#play');
    await page.waitForFunction((last) => document.getElementById('console').textContent.endsWith(last + '\n'),
      { timeout: 60000 }, lines.at(-1));
    await page.keyboard.press('q');
    assert.match(await waitForEnd(page), /status 0/);
    // The program's first line (Reading MIDI file) and its first 400 messages are left out.
    assert.deepEqual(await panel(page), ['(401 earlier lines left out)\n', lines.slice(400).map((l) => l + '\n').join('')]);
  } finally {
    await close();
  }
});
