// The band editor: a pad dragged, pictures dropped for a new pad and a new background,
// refusals, undo, and the band saved as a .zip that padstage-render shows pixel for pixel as
// the editor drew it and as the page plays it.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { unzipSync } from 'fflate';
import { drumName } from '../band.js';
import {
  DEMO, demoPlaces, keepSnapshots, makeSong, noteAt, openPage, overStage, pick, pixelsDiffering, render, stagePoint, tempDir,
  untilMachineTime, writeFile,
} from './browser.mjs';

const pad = (page, note) => page.evaluate((n) => {
  const p = window.padstage.editor.model.pads.find((q) => q.note === n);
  return p && { x: p.x, y: p.y, resting: p.resting, struck: p.struck };
}, note);

const message = (page) => page.$eval('.editor-message', (e) => e.textContent);
const padCount = (page) => page.evaluate(() => window.padstage.editor.model.pads.length);

// Drops a picture drawn in the page (a disc on a see-through square) on a stage pixel.
const dropPicture = (page, name, size, x, y) => page.evaluate(async (n, s, sx, sy) => {
  const canvas = new OffscreenCanvas(s, s);
  const context = canvas.getContext('2d');
  context.fillStyle = '#e0c020';
  context.beginPath();
  context.arc(s / 2, s / 2, s / 2 - 1, 0, 2 * Math.PI);
  context.fill();
  const file = new File([await canvas.convertToBlob({ type: 'image/png' })], n, { type: 'image/png' });
  const transfer = new DataTransfer();
  transfer.items.add(file);
  const target = document.querySelector('.editor-stage');
  const box = target.getBoundingClientRect();
  target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer,
    clientX: box.left + ((sx + 0.5) / 320) * box.width, clientY: box.top + ((sy + 0.5) / 200) * box.height }));
}, name, size, x, y);

// The editor's drawing of its band at rest, without the chosen pad's frame, as a snapshot 0.
const keepEditorDrawing = (page) => page.evaluate(async () => {
  const { Screen } = await import('/screen.js');
  const screen = new Screen(document.createElement('canvas'));
  screen.fit(640, 480);
  const { model } = window.padstage.editor;
  screen.draw(model.frame(), model.palette);
  window.padstage.test.pictures = [screen.context.getImageData(0, 0, 640, 480)];
});

test('a band made in the editor plays on the desktop as in the page', { timeout: 120000 }, async () => {
  const places = demoPlaces();
  const { page, close } = await openPage();
  const downloads = tempDir();
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#edit');
    await page.waitForFunction(() => window.padstage.editor.open);
    const kick = await pad(page, 36);
    const kickPlace = places.find((p) => p.note === 36);
    assert.deepEqual([kick.x, kick.y], [kickPlace.x, kickPlace.y], 'the editor opens on the demo band');
    assert.equal(await padCount(page), places.length);
    // It draws the band as the program does (its RIX3 and packed PBM pictures, the pads' order).
    const silent = writeFile(tempDir(), 'silent.mid', makeSong([[960, 0x99, 60, 0]]));
    const atRest = join(tempDir(), 'rest.png');
    assert.equal((await render(DEMO, ['--until', '1', '--scale', '2', '--snapshot', `0.5:${atRest}`, silent])).stderr, '');
    await keepEditorDrawing(page);
    assert.equal(await pixelsDiffering(page, 0, atRest), 0, 'pixels that differ from the program\'s stage');

    // A drag moves the pad by whole stage pixels.
    const grab = stagePoint(places, 36);
    const moved = { x: Math.max(0, kick.x - 30), y: Math.max(0, kick.y - 12) };
    const from = await overStage(page, '.editor-stage', grab.x, grab.y);
    const to = await overStage(page, '.editor-stage', grab.x + moved.x - kick.x, grab.y + moved.y - kick.y);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
    await page.mouse.move(to.x, to.y);
    await page.mouse.up();
    assert.deepEqual(await pad(page, 36), { ...kick, ...moved });
    Object.assign(kickPlace, moved);

    // The demo band has a pad for every note: a dropped picture is refused, with a message, and
    // nothing changes, not even what undo takes back.
    const undoable = await page.evaluate(() => window.padstage.editor.model.history.length);
    await dropPicture(page, 'Sun Gong.png', 24, 160, 100);
    await page.waitForFunction(() => document.querySelector('.editor-message').textContent.includes('every note'));
    assert.match(await message(page), /Sun Gong\.png: every note from 27 to 87 has a pad already; remove one/);
    assert.equal(await padCount(page), places.length);
    assert.equal(await page.evaluate(() => window.padstage.editor.model.history.length), undoable);

    // A pad removed frees its note and its place: one as large as the gong, other than the kick
    // and the snare, whose middle no pad drawn later covers.
    const middle = (p) => ({ x: p.x + Math.floor(p.width / 2), y: p.y + Math.floor(p.height / 2) });
    const freed = places.find((p) => p.note !== 36 && p.note !== 38 && p.width >= 24 && p.height >= 24 &&
      p.x >= 0 && p.y >= 0 && p.x + p.width <= 320 && p.y + p.height <= 200 &&
      noteAt(places, middle(p).x, middle(p).y) === p.note);
    assert.ok(freed, 'the demo band has a pad to free');
    const note = freed.note;
    const at = middle(freed);
    const gongPad = { x: at.x - 12, y: at.y - 12, resting: `sungong${note}a.rix`, struck: `sungong${note}b.rix` };
    await page.select('.editor-pad select[title="Pad"]', `${note} ${drumName(note)}`);
    await page.click('.editor-pad ::-p-text(Remove pad)');
    assert.equal(await pad(page, note), undefined);
    assert.equal(await padCount(page), places.length - 1);

    // A picture too large for a pad is made smaller, with a word; undo takes the pad back, and
    // leaves the note free.
    await dropPicture(page, 'Big Bell.png', 300, 160, 100);
    await page.waitForFunction((n) => window.padstage.editor.model.pads.some((p) => p.note === n), {}, note);
    assert.match(await message(page), /Big Bell\.png: 300 x 300 is larger than a pad may be .*made 120 x 100/);
    await page.click('#edit-undo');
    assert.equal(await pad(page, note), undefined);
    assert.equal(await padCount(page), places.length - 1);

    // A dropped picture is a new pad on the freed note, centred where it fell.
    await dropPicture(page, 'Sun Gong.png', 24, at.x, at.y);
    await page.waitForFunction((n) => window.padstage.editor.model.pads.some((p) => p.note === n), {}, note);
    assert.deepEqual(await pad(page, note), gongPad);

    // What the program would refuse is refused, with a message, and nothing changes.
    await page.select('.editor-pad select[title="Note"]', '38');
    assert.match(await message(page), /Acoustic Snare \(38\) has a pad already/);
    const name = await page.$('.editor-pad input[title="The resting picture\'s name"]');
    await name.click({ clickCount: 3 });
    await name.type('a-name-of-twenty-chr');
    await page.keyboard.press('Tab');
    assert.match(await message(page), /longer than 19 characters/);
    assert.equal((await pad(page, note)).resting, gongPad.resting);

    // Undo takes back the last change: a second drag of the new pad.
    const gong = await overStage(page, '.editor-stage', at.x, at.y);
    await page.mouse.move(gong.x, gong.y);
    await page.mouse.down();
    await page.mouse.move(gong.x + 50, gong.y + 50);
    await page.mouse.up();
    assert.notDeepEqual(await pad(page, note), gongPad);
    await page.click('#edit-undo');
    assert.deepEqual(await pad(page, note), gongPad);

    // A picture as large as the screen is the background; the pads are drawn anew in its colours.
    await dropPicture(page, 'Night Sky.png', 400, 10, 10);
    await page.waitForFunction(() => window.padstage.editor.model.background === 'nightsky.rix');

    await page.$eval('.editor-tools input[type=text]', (e) => { e.value = 'gong-band'; });
    await page.click('#save-band');
    const zipPath = join(downloads, 'gong-band.zip');
    await page.waitForFunction(() => true);
    for (let i = 0; i < 100 && !existsSync(zipPath); ++i) await new Promise((done) => setTimeout(done, 100));
    const band = join(tempDir(), 'band');
    mkdirSync(band);
    for (const [entry, bytes] of Object.entries(unzipSync(readFileSync(zipPath)))) writeFileSync(join(band, entry), bytes);
    const layout = readFileSync(join(band, 'default.stg'), 'utf8').split('\n');
    for (const line of [`${kick.resting} ${kick.struck} 10 36 ${moved.x} ${moved.y}`,
      `${gongPad.resting} ${gongPad.struck} 10 ${note} ${gongPad.x} ${gongPad.y}`, ':nightsky.rix'])
      assert.ok(layout.includes(line), `the layout has the line ${line}`);
    assert.equal(readdirSync(band).length, 1 + 1 + 2 * places.length, 'the layout, the background and two pictures a pad');

    // The unpacked .zip on the desktop, at rest as the editor drew it, and struck as the page
    // shows the band the editor hands it.
    const song = writeFile(tempDir(), 'strike.mid', makeSong([[480, 0x99, note, 100], [480, 0x99, 36, 100],
      [960, 0x89, note, 0], [1440, 0x99, note, 90]]));
    const times = [0.25, 0.75, 1.25, 1.75];
    const out = tempDir();
    const args = ['--until', '2', '--scale', '2'];
    times.forEach((t, i) => args.push('--snapshot', `${t}:${join(out, `${i}.png`)}`));
    const rendered = await render(band, [...args, song]);
    assert.equal(rendered.stderr, '');
    await keepEditorDrawing(page);
    assert.equal(await pixelsDiffering(page, 0, join(out, '0.png')), 0, 'the editor drew the band the desktop shows');
    await page.click('#edit-done');
    await pick(page, 'pick-song', [song], 'strike.mid');
    await keepSnapshots(page, times);
    await page.click('#play');
    await untilMachineTime(page, times.at(-1) * 1e6 + 100000);
    for (let i = 0; i < times.length; ++i)
      assert.equal(await pixelsDiffering(page, i, join(out, `${i}.png`)), 0, `pixels that differ at ${times[i]} s`);
    // The page takes its own .zip back as a band.
    await pick(page, 'pick-band', [zipPath], `band: your band (${2 + 2 * places.length} files, default.stg)`);
  } finally {
    await close();
  }
});

test('every control of the page and the editor is reached with Tab', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#edit');
    await page.waitForFunction(() => window.padstage.editor.open);
    await page.evaluate(() => document.activeElement.blur());
    const reached = new Set();
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press('Tab');
      reached.add(await page.evaluate(() => {
        const e = document.activeElement;
        return (e.matches('button, label') ? e.textContent : e.title || e.ariaLabel || e.id).trim();
      }));
    }
    for (const name of ['Play the demo', 'Song…', 'Band files…', 'Soundfont…', 'Play live', 'Edit band', 'Add pad…',
      'New background…', 'Save band', 'Done', 'Pad', 'Note', 'Strike', 'New struck picture…', 'Remove pad'])
      assert.ok(reached.has(name), `${name} is reached with Tab: ${[...reached].join(' | ')}`);
    assert.ok([...reached].some((n) => n.startsWith('The band: drag a pad')), 'the editor\'s stage is reached');
  } finally {
    await close();
  }
});

test('a band begun from nothing gets a stage in its first pad\'s colours', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#edit');
    await page.waitForFunction(() => window.padstage.editor.open);
    await page.evaluate(() => window.padstage.editor.show(new Map(), 'default.stg', 'new'));
    await dropPicture(page, 'gong.png', 24, 160, 100);
    await page.waitForFunction(() => window.padstage.editor.model.pads.length === 1);
    const { background, colours } = await page.evaluate(() => {
      const { model } = window.padstage.editor;
      const { data } = model.imageOf(model.pads[0].resting);
      return { background: model.background, colours: [data[4 * (12 * 24 + 12)], data[4 * (12 * 24 + 12) + 1], data[4 * (12 * 24 + 12) + 2]] };
    });
    assert.equal(background, 'stage.rix');
    assert.ok(Math.abs(colours[0] - 0xe0) < 12 && Math.abs(colours[1] - 0xc0) < 12 && colours[2] < 48,
      `the gong's middle is its own yellow, not ${colours}`);
  } finally {
    await close();
  }
});
