// The live kit in the page: messages from a MIDI input (a test's source standing in for
// requestMIDIAccess, as no MIDI device exists here) swap the pads by the program's rules, all of
// them sound, and the session's recording holds them as padstage-kit --record writes it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DEMO, canvasHash, driverCalls, openPage, render, tempDir, waitForEnd, writeFile } from './browser.mjs';

// A MIDI system of one input, whose messages the test sends with window.sendMidi(bytes).
const FAKE_MIDI = () => {
  const input = { id: 'test-kit', name: 'Test kit', onmidimessage: null };
  const access = { inputs: new Map([[input.id, input]]), outputs: new Map(), addEventListener() {} };
  navigator.requestMIDIAccess = async () => access;
  window.sendMidi = (bytes) => input.onmidimessage?.({ data: Uint8Array.from(bytes), timeStamp: performance.now() });
};

// A page whose MIDI system is FAKE_MIDI's.
async function openWithMidi() {
  const opened = await openPage();
  await opened.page.evaluateOnNewDocument(FAKE_MIDI);
  await opened.page.reload();
  await opened.page.waitForFunction(() => window.padstage !== undefined);
  return opened;
}

// Sends a message and waits until the machine has moved on and the page has drawn its next
// animation frame since, however late a busy computer runs either.
async function send(page, bytes) {
  await page.evaluate(async (b) => {
    const before = window.padstage.machineTime();
    window.sendMidi(b);
    await new Promise((done) => {
      const check = () => (window.padstage.machineTime() > before + 120000 ? done() : setTimeout(check, 10));
      check();
    });
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  }, bytes);
}

test('a live session swaps pads, sounds every message and records them', { timeout: 60000 }, async () => {
  const { page, close } = await openWithMidi();
  try {
    await page.evaluate(() => {
      const t = window.padstage.test;
      t.messages = [];
      t.onMidi = (us, bytes) => t.messages.push(Array.from(bytes));
    });
    await page.click('#record');
    await page.click('#live');
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('listening'));
    await send(page, []);  // the band is on the stage
    const resting = await canvasHash(page);
    await send(page, [0x99, 36, 100]);  // the kick drum, struck
    const struck = await canvasHash(page);
    assert.notEqual(struck, resting, 'a note-on on channel 10 swaps its pad');
    await send(page, [0x90, 60, 90]);  // another channel: heard, not shown
    assert.equal(await canvasHash(page), struck);
    await send(page, [0x89, 36, 0]);
    assert.equal(await canvasHash(page), resting, 'its note-off swaps it back');
    await page.keyboard.press('Escape');
    assert.match(await waitForEnd(page), /status 0/);
    const messages = await page.evaluate(() => window.padstage.test.messages);
    for (const m of [[0x99, 36, 100], [0x90, 60, 90], [0x89, 36, 0]])
      assert.ok(messages.some((seen) => seen.join() === m.join()), `${m} reached the synthesizer`);
    await page.waitForFunction(() => window.padstage.recording() !== undefined);
    const smf = await page.evaluate(() => Array.from(window.padstage.recording()));
    assert.deepEqual(smf.slice(0, 14), [0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xf4]);
    const track = Buffer.from(smf.slice(22)).toString('hex');
    for (const m of ['992464', '903c5a', '892400'])
      assert.ok(track.includes(m), `the recording holds ${m}: ${track}`);
    assert.match(await page.$eval('#console', (e) => e.textContent), /padstage-kit: 3 messages; input to frame \(2 pad changes\)/);
    // padstage-render plays the recording: the driver gets the three messages.
    const dir = tempDir();
    const song = writeFile(dir, 'session.mid', Uint8Array.from(smf));
    const rendered = await render(DEMO, ['--trace', join(dir, 'trace.txt'), song]);
    assert.equal(rendered.stderr, '');
    const bytes = driverCalls(readFileSync(join(dir, 'trace.txt'), 'utf8'))
      .filter(([, fn]) => fn === 16).map(([, , b]) => b.toString(16).padStart(2, '0')).join('');
    for (const m of ['992464', '903c5a', '892400']) assert.ok(bytes.includes(m), `padstage-render sends ${m}`);
  } finally {
    await close();
  }
});

// A message from the input ends the machine's wait early; what it plays must be due in the
// synthesizer at once, not when the wait would have ended (up to a timer tick later).
test('a live message reaches the synthesizer due at once', { timeout: 60000 }, async () => {
  const { page, close } = await openWithMidi();
  try {
    await page.click('#live');
    await page.waitForFunction(() => window.padstage.synth.running &&
      document.getElementById('console').textContent.includes('listening'));
    // Each message's audio frame, less the context's frame when its batch was sent.
    const leads = await page.evaluate(async () => {
      const { synth } = window.padstage;
      const port = synth.node.port;
      const post = port.postMessage.bind(port);
      const leads = [];
      port.postMessage = (message, transfer) => {
        const now = synth.context.currentTime * synth.context.sampleRate;
        if (message.kind === 'messages') for (const [frame] of message.batch) leads.push(frame - now);
        return post(message, transfer);
      };
      for (let i = 0; i < 12; ++i) {
        window.sendMidi(i % 2 ? [0x89, 38, 0] : [0x99, 38, 100]);
        await new Promise((done) => setTimeout(done, 23 + 7 * i));
      }
      await new Promise((done) => setTimeout(done, 200));
      port.postMessage = post;
      return leads.map((frames) => (1000 * frames) / synth.context.sampleRate);
    });
    assert.equal(leads.length, 12, 'every message reached the synthesizer');
    for (const ms of leads) assert.ok(ms < 3, `a message due ${ms.toFixed(1)} ms after it was sent: ${leads.map((l) => l.toFixed(1))}`);
  } finally {
    await close();
  }
});
