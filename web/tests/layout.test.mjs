// The page on a phone and from the keyboard: the stage whole and 4:3 across a phone held either
// way, the controls folded into a bar; every control reached with Tab and named; keys reach the
// program only from the stage, which shows its focus.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, untilMachineTime, waitForEnd } from './browser.mjs';

const rect = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
});

const PHONES = [
  { name: 'portrait', width: 390, height: 844, fills: (stage) => stage.width >= 0.85 * 390 },
  { name: 'landscape', width: 844, height: 390, fills: (stage) => stage.height >= 0.85 * 390 },
];

for (const phone of PHONES) {
  test(`a phone held ${phone.name}: the stage whole and 4:3, the controls in a bar`, { timeout: 60000 }, async () => {
    const { page, close } = await openPage({ width: phone.width, height: phone.height, touch: true });
    try {
      await page.tap('#demo');
      await untilMachineTime(page, 1000000);
      const stage = await rect(page, '#screen');
      assert.ok(phone.fills(stage), `the stage fills the screen: ${JSON.stringify(stage)}`);
      assert.ok(Math.abs(stage.width * 3 - stage.height * 4) < 4, `4:3: ${JSON.stringify(stage)}`);
      assert.ok(stage.x >= 0 && stage.y >= 0 && stage.x + stage.width <= phone.width &&
        stage.y + stage.height <= phone.height, `whole on the screen: ${JSON.stringify(stage)}`);
      // The status is on the screen beside or beneath the stage, not below the fold.
      const status = await rect(page, '#status');
      assert.ok(status.y + status.height <= phone.height, `the status is seen: ${JSON.stringify(status)}`);
      // The pickers wait behind More, which opens them over the page and closes again.
      const pickerShown = () => page.$eval('#song-button', (e) => e.getClientRects().length > 0);
      assert.equal(await pickerShown(), false);
      await page.tap('#more');
      assert.equal(await pickerShown(), true);
      assert.equal(await page.$eval('#more', (e) => e.getAttribute('aria-expanded')), 'true');
      await page.tap('#more');
      assert.equal(await pickerShown(), false);
      await page.tap('#screen');  // a tap on the stage ends the song
      assert.match(await waitForEnd(page), /status 0/);
    } finally {
      await close();
    }
  });
}

test('every control is reached with Tab and named; keys reach the program from the stage only', { timeout: 60000 }, async () => {
  const { page, close } = await openPage();
  try {
    await page.click('#demo');
    await untilMachineTime(page, 500000);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the stage takes the focus');
    assert.notEqual(await page.$eval('#screen', (e) => getComputedStyle(e).outlineStyle), 'none',
      'the stage shows its focus');
    // Tab goes round every control and back to the stage; the song plays on meanwhile.
    const reached = [];
    for (let i = 0; i < 30; ++i) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => document.activeElement.id);
      if (id === 'screen') break;
      reached.push(id);
    }
    assert.ok(await page.evaluate(() => window.padstage.running()), 'Tab did not end the song');
    const controls = await page.$$eval('#controls button:not(:disabled), #controls input, #controls select',
      (all) => all.filter((e) => e.getClientRects().length > 0).map((e) => e.id));
    for (const id of controls) assert.ok(reached.includes(id), `Tab reaches ${id}: ${reached.join(' ')}`);
    // A key typed elsewhere in the page does not reach the program.
    await page.focus('#sound');
    await page.keyboard.press('q');
    assert.ok(await page.evaluate(() => window.padstage.running()));
    // Every control has a name in the accessibility tree.
    const tree = await page.accessibility.snapshot({ interestingOnly: false });
    const unnamed = [];
    const visit = (node) => {
      if (['button', 'checkbox', 'combobox', 'link'].includes(node.role) && !node.name?.trim()) unnamed.push(node.role);
      for (const child of node.children ?? []) visit(child);
    };
    visit(tree);
    assert.deepEqual(unnamed, []);
    assert.equal(await page.$eval('#live-input', (e) => e.selectedOptions[0].textContent), 'no MIDI input');
    await page.focus('#screen');
    await page.keyboard.press('q');
    assert.match(await waitForEnd(page), /status 0/);
  } finally {
    await close();
  }
});
