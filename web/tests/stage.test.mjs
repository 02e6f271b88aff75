// The stage in the page, pixel for pixel as padstage-render shows it at the same machine times.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { DEMO, keepSnapshots, openPage, pixelsDiffering, render, tempDir, untilMachineTime } from './browser.mjs';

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
    await keepSnapshots(page, TIMES);
    await page.click('#demo');
    await untilMachineTime(page, TIMES.at(-1) * 1e6 + 100000);
    for (let i = 0; i < TIMES.length; ++i) {
      const differ = await pixelsDiffering(page, i, join(out, `${i}.png`));
      assert.equal(differ, 0, `pixels that differ at ${TIMES[i]} s`);
    }
  } finally {
    await close();
  }
});
