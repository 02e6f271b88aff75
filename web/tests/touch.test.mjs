// Live play without a MIDI device: presses on the stage's pads and the keys of the map shown
// strike the pads through the kit's session, several at once, and the session records them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { canvasHash, demoPlaces, openPage, overStage, stagePoint, waitForEnd } from './browser.mjs';

// Runs `act` and waits until the synthesizer has had `count` more messages and the page has
// drawn a frame since; resolves to those messages as hex strings.
async function heard(page, count, act) {
  const before = await page.evaluate(() => window.padstage.test.messages.length);
  await act();
  await page.waitForFunction((n) => window.padstage.test.messages.length >= n, { timeout: 10000 }, before + count);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return page.evaluate((from) => window.padstage.test.messages.slice(from), before);
}

// Clicks a control of the bar, from More… where a phone's bar folds it away.
async function use(page, selector) {
  if (await page.$eval(selector, (e) => e.offsetParent === null)) await page.click('#more');
  await page.click(selector);
}

const SIZES = [['a desktop', { width: 700, height: 800 }], ['a phone', { width: 390, height: 844 }]];

for (const [device, size] of SIZES) {
  test(`pads play by touch and by keys on ${device}, held until released, and are recorded`, { timeout: 60000 }, async () => {
    const { page, close } = await openPage(size);
    // The page point over a stage pixel of the demo band's pad of `note` (null: of no pad).
    const places = demoPlaces();
    const over = (note) => {
      const { x, y } = stagePoint(places, note);
      return overStage(page, '#screen', x, y);
    };
    try {
      await page.evaluate(() => {
        const t = window.padstage.test;
        t.messages = [];
        t.onMidi = (us, bytes) => t.messages.push(Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(''));
      });
      await use(page, '#record');
      await use(page, '#live');
      await page.waitForFunction(() => document.getElementById('console').textContent.includes('listening'));
      const keys = await page.$eval('#keymap', (e) => (e.hidden ? '' : e.textContent));
      assert.match(keys, /A Bass Drum 1/);
      assert.match(keys, /S Acoustic Snare/);
      await page.evaluate(() => new Promise((done) => setTimeout(done, 300)));
      const resting = await canvasHash(page);

      // The kick (note 36) by a finger.
      const kick = await over(36);
      assert.deepEqual(await heard(page, 1, () => page.touchscreen.touchStart(kick.x, kick.y)), ['992464']);
      const struck = await canvasHash(page);
      assert.notEqual(struck, resting, 'the pad is struck while held');
      // The snare's key while the finger holds the kick; the kick's key strikes it anew.
      assert.deepEqual(await heard(page, 1, () => page.keyboard.down('s')), ['992664']);
      assert.deepEqual(await heard(page, 2, () => page.keyboard.down('a')), ['892400', '992464']);
      assert.deepEqual(await heard(page, 1, () => page.keyboard.up('s')), ['892600']);
      await page.keyboard.up('a');
      assert.deepEqual(await heard(page, 1, () => page.touchscreen.touchEnd()), ['892400'],
        'the kick sounds off when the last hold of it ends');
      assert.equal(await canvasHash(page), resting, 'every pad is back at rest');

      // Two fingers at once, and a tap away from every pad, which plays nothing: the next message
      // is the snare's key.
      const snare = await over(38);
      const cdp = await page.createCDPSession();
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
      assert.deepEqual(await heard(page, 2, () => touch('touchStart', [{ ...kick, id: 1 }, { ...snare, id: 2 }])),
        ['992464', '992664']);
      assert.deepEqual(await heard(page, 2, () => touch('touchEnd', [])), ['892400', '892600']);
      const away = await over(null);
      await page.touchscreen.tap(away.x, away.y);
      assert.deepEqual(await heard(page, 1, () => page.keyboard.down('s')), ['992664']);
      assert.deepEqual(await heard(page, 1, () => page.keyboard.up('s')), ['892600']);

      // Keys off the map do not end the session; Escape does.
      await page.keyboard.press('Backquote');
      assert.ok(await page.evaluate(() => window.padstage.running()));
      await page.keyboard.press('Escape');
      assert.match(await waitForEnd(page), /status 0/);
      assert.match(await page.$eval('#console', (e) => e.textContent), /padstage-kit: 12 messages; input to frame \(12 pad changes\)/);
      await page.waitForFunction(() => window.padstage.recording() !== undefined);
      const track = Buffer.from(await page.evaluate(() => Array.from(window.padstage.recording()))).toString('hex');
      for (const m of ['992464', '992664', '892600']) assert.ok(track.includes(m), `the recording holds ${m}`);
    } finally {
      await close();
    }
  });
}
