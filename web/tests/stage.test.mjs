// The stage in the page, pixel for pixel as padstage-render shows it at the same machine times.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DEMO, openPage, render, tempDir, untilMachineTime } from './browser.mjs';

const TIMES = [0.5, 2.25, 4.0, 6.5];  // seconds of machine time

test('the demo on the canvas equals padstage-render --snapshot at the same times', { timeout: 120000 }, async () => {
  const out = tempDir();
  const args = ['--until', '7', '--scale', '2'];
  TIMES.forEach((t, i) => args.push('--snapshot', `${t}:${join(out, `${i}.png`)}`));
  const rendered = await render(DEMO, [...args, 'demo.mid']);
  assert.equal(rendered.stderr, '');

  const { page, close } = await openPage();
  try {
    assert.equal(await page.evaluate(() => window.padstage.scale()), 2, 'a 640 x 480 canvas');
    await page.evaluate((times) => {
      const t = window.padstage.test;
      t.snapshotTimes = times.map((s) => s * 1e6);
      t.pictures = [];
      t.onSnapshot = () => {
        const canvas = document.getElementById('screen');
        t.pictures.push(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height));
      };
    }, TIMES);
    await page.click('#demo');
    await untilMachineTime(page, TIMES.at(-1) * 1e6 + 100000);
    for (let i = 0; i < TIMES.length; ++i) {
      const png = readFileSync(join(out, `${i}.png`)).toString('base64');
      const differ = await page.evaluate(async (index, base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
          { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const want = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        const seen = window.padstage.test.pictures[index];
        if (seen.width !== bitmap.width || seen.height !== bitmap.height)
          return `size ${seen.width}x${seen.height}, not ${bitmap.width}x${bitmap.height}`;
        let count = 0;
        for (let p = 0; p < want.length; p += 4)
          if (want[p] !== seen.data[p] || want[p + 1] !== seen.data[p + 1] || want[p + 2] !== seen.data[p + 2]) ++count;
        return count;
      }, i, png);
      assert.equal(differ, 0, `pixels that differ at ${TIMES[i]} s`);
    }
  } finally {
    await close();
  }
});
