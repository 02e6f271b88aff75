// The page: the stage, the controls, the files the user gives, the synthesizer and the runs of
// the program. `window.padstage` is the page's face for tests and for people curious about it.
import { DEFAULT_LAYOUT } from './constants.js';
import { Run } from './machine.js';
import { Screen } from './screen.js';
import { Synth } from './synth.js';
import { bandFolder, chooseLayout, droppedFiles, isLayout, pickedFiles, sortFiles } from './files.js';
import { MidiInputs } from './live.js';
import { VideoPanel } from './video/panel.js';
import { TouchKit } from './touch.js';
import { BandEditor } from './editor/editor.js';
import { pickerKeys } from './keys.js';

const $ = (id) => document.getElementById(id);
const screen = new Screen($('screen'));
const synth = new Synth();
const consolePanel = $('console');

const state = {
  song: null,            // { name, bytes }
  band: new Map(),       // name -> bytes
  bandName: '',
  soundfont: null,       // { name, bytes }, null for the default
  run: null,
  frameHooks: [],
};

// Tests set these before a run: snapshotTimes (machine microseconds) with onSnapshot(us),
// onDriverCall(us, fn, byte), onMidi(us, bytes).
const test = {};

function write(handle, text) {
  const span = document.createElement('span');
  if (handle === 2) span.className = 'err';
  span.textContent = text;
  consolePanel.append(span);
  consolePanel.scrollTop = consolePanel.scrollHeight;
}

const note = (text) => write(2, text.endsWith('\n') ? text : text + '\n');

function status(text) {
  $('status').textContent = text;
}

function showChoice() {
  const parts = [];
  parts.push(state.song ? `Song: ${state.song.name}` : 'No song chosen');
  const layout = chooseLayout(state.band) ?? (state.band.has(DEFAULT_LAYOUT) ? DEFAULT_LAYOUT : null);
  parts.push(state.band.size ? `band: ${state.bandName} (${state.band.size} files${layout ? ', ' + layout : ''})`
                             : 'no band');
  parts.push(`soundfont: ${state.soundfont ? state.soundfont.name : 'TimGM6mb (default)'}`);
  $('chosen').textContent = parts.join('; ');
  $('play').disabled = state.song === null || running();
}

const running = () => state.run !== null && !state.run.ended;

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The synthesizer and its soundfont are made ready as the page loads; the first click or key (a
// gesture, which browsers ask for before a page makes sound) then only starts the audio.
let soundReady = null;
function prepareSound() {
  if (soundReady === null) {
    soundReady = (async () => {
      const font = state.soundfont ? state.soundfont.bytes : await fetchBytes('default.sf2');
      await synth.prepare(font);
    })().catch((e) => {
      note(`The sound could not start: ${e.message}`);
      soundReady = null;
    });
  }
  return soundReady;
}

function startSound() {
  if (!$('sound').checked) return Promise.resolve();
  synth.resume();
  return prepareSound().then(() => synth.resume());
}

async function play(live = false) {
  if ((!live && state.song === null) || running()) return;
  if (editor.open) editor.close();
  await startSound();
  consolePanel.textContent = '';
  status(live ? 'Playing live: tap or click the pads, or press the keys shown; Escape or Stop ends the session.'
              : 'Playing: a key, a click or a tap on the stage ends the song.');
  const run = new Run(screen, {
    song: live ? null : state.song,
    band: bandFolder(state.band),
    layout: chooseLayout(state.band),
    record: live && $('record').checked,
  }, {
    console: write,
    videoMode: () => {},
    midi: (us, bytes) => {
      test.onMidi?.(us, bytes);
      synth.message(bytes);
    },
    silence: () => synth.silence(),
    driverCall: test.onDriverCall,
    snapshotTimes: test.snapshotTimes,
    snapshot: (us) => test.onSnapshot?.(us),
    ended: (code) => ended(code, run),
  });
  state.run = run;
  if (live) {
    inputs.setListener((message) => run.midiMessage(message));
    touch.start(bandFolder(state.band), chooseLayout(state.band) ?? 'default.stg', (message) => run.midiMessage(message));
  }
  for (const id of ['demo', 'live']) $(id).disabled = true;
  $('stop').disabled = false;
  showChoice();
  await run.start();
}

function ended(code, run) {
  inputs.setListener(null);
  touch.stop();
  for (const id of ['demo', 'live']) $(id).disabled = false;
  // The module has ended by the time its recording can be read.
  setTimeout(() => offerRecording(run), 0);
  synth.silence();
  status(`The program ended with status ${code}. Play again with the same files, or choose others.`);
  $('stop').disabled = true;
  $('play').textContent = 'Play again';
  showChoice();
}

async function loadDemo() {
  const names = (new TextDecoder().decode(await fetchBytes('demo/files.txt'))).split('\n').filter(Boolean);
  const files = await Promise.all(names.map(async (name) => [name, await fetchBytes('demo/' + name)]));
  const band = new Map();
  for (const [name, bytes] of files) {
    if (name === 'demo.mid') state.song = { name, bytes };
    else band.set(name, bytes);
  }
  state.band = band;
  state.bandName = 'the demo band';
}

async function takeFiles(files) {
  const sorted = await sortFiles(files);
  for (const fault of sorted.faults) note(fault);
  if (sorted.songs.length) state.song = sorted.songs[sorted.songs.length - 1];
  if (sorted.band.length) {
    // A layout among the files begins a new band; pictures alone join the band there is.
    if (sorted.band.some((f) => isLayout(f.name)) || state.bandName === 'the demo band') {
      state.band = new Map();
      state.bandName = 'your band';
    }
    for (const f of sorted.band) state.band.set(f.name, f.bytes);
  }
  if (sorted.soundfonts.length) {
    state.soundfont = sorted.soundfonts[sorted.soundfonts.length - 1];
    if (synth.running) {
      try {
        await synth.useSoundfont(state.soundfont.bytes);
      } catch (e) {
        note(`${state.soundfont.name}: not a soundfont the synthesizer takes (${e.message})`);
        state.soundfont = null;
      }
    }
  }
  showChoice();
}

// Keys typed in the page reach the program as a terminal would send them.
const KEY_BYTES = {
  Enter: '\r', Escape: '\x1b', Backspace: '\x7f', Tab: '\t', ArrowUp: '\x1b[A',
  ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D', Home: '\x1b[H', End: '\x1b[F',
  Insert: '\x1b[2~', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
};

function keyBytes(event) {
  if (event.ctrlKey && event.key.length === 1) {
    const code = event.key.toUpperCase().charCodeAt(0);
    if (code >= 64 && code < 96) return [code - 64];
  }
  if (event.key in KEY_BYTES) return [...KEY_BYTES[event.key]].map((c) => c.charCodeAt(0));
  if (event.key.length === 1 || [...event.key].length === 1) return [...new TextEncoder().encode(event.key)];
  return [];
}

document.addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement || editor.open) return;
  startSound();
  if (!running()) return;
  // In live play the map's keys strike the pads; Escape (and Ctrl-C) alone end the session.
  if (touch.active && (touch.key(event) || !(event.key === 'Escape' || (event.ctrlKey && event.key === 'c')))) return;
  const bytes = keyBytes(event);
  if (bytes.length === 0) return;
  event.preventDefault();
  // Ctrl-C is a break, as at a terminal.
  if (bytes.length === 1 && bytes[0] === 3) state.run.press(-1);
  else for (const b of bytes) state.run.press(b);
});

document.addEventListener('keyup', (event) => touch.key(event));

$('screen').addEventListener('pointerdown', (event) => {
  event.preventDefault();
  startSound();
  if (running() && !touch.active) state.run.press(0x20);
});

$('demo').addEventListener('click', async () => {
  if (editor.open) editor.close();
  try {
    await loadDemo();
  } catch (e) {
    note(`The demo could not be loaded: ${e.message}`);
    return;
  }
  await play();
});
$('play').addEventListener('click', () => play());

// The live kit: Web MIDI inputs, the session through the kit's own rules, and its recording.
const inputs = new MidiInputs($('live-input'), (count) => {
  if (count === 0) status('No MIDI input is connected; messages will come when one is.');
});

function offerRecording(run) {
  if (!run.recording) return;
  const link = $('recording');
  URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([run.recording], { type: 'audio/midi' }));
  link.hidden = false;
  state.recording = run.recording;
  write(1, `The session is recorded: ${run.recording.length} bytes, session.mid to download.\n`);
}

$('live').addEventListener('click', async () => {
  // Without MIDI the pads still play, by touch, mouse and keys.
  let midiFault = null;
  await inputs.open().catch((e) => { midiFault = e.message; });
  if (state.band.size === 0) await loadDemo().catch((e) => note(`The demo band could not be loaded: ${e.message}`));
  await play(true);
  if (midiFault) write(1, `No MIDI input (${midiFault}): play the pads on the stage or the keys shown.\n`);
});
const touch = new TouchKit($('screen'), $('keymap'));

// The band editor opens on the band there is (the demo's when none) and hands its band back.
const editor = new BandEditor($('editor'), {
  sound: (bytes) => startSound().then(() => synth.message(Uint8Array.from(bytes))),
  done: (files, name) => {
    state.band = files;
    state.bandName = name;
    $('stage').hidden = false;
    showChoice();
  },
});
$('edit').addEventListener('click', async () => {
  if (running()) state.run.press(0x20);
  if (state.band.size === 0) await loadDemo().catch((e) => note(`The demo band could not be loaded: ${e.message}`));
  $('stage').hidden = true;
  showChoice();
  editor.show(state.band, chooseLayout(state.band) ?? 'default.stg', /^[\w-]+$/.test(state.bandName) ? state.bandName : 'my-band');
});

$('stop').addEventListener('click', () => running() && state.run.press(0x20));
for (const label of document.querySelectorAll('#controls .picker')) pickerKeys(label);
for (const id of ['pick-song', 'pick-band', 'pick-folder', 'pick-soundfont']) {
  $(id).addEventListener('change', async (event) => {
    await takeFiles(pickedFiles(event.target));
    event.target.value = '';
  });
}

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dragging');
});
document.addEventListener('drop', async (event) => {
  if (editor.open) return editor.dropped(event);
  event.preventDefault();
  document.body.classList.remove('dragging');
  await takeFiles(await droppedFiles(event.dataTransfer));
});

// The stage: the largest whole scale of 4:3 that fits, in device pixels; a frame each time the
// display shows one, drawn when the picture changed.
function fitStage() {
  const dpr = window.devicePixelRatio || 1;
  const stage = $('stage');
  screen.fit(stage.clientWidth * dpr, stage.clientHeight * dpr);
  const canvas = $('screen');
  canvas.style.width = `${canvas.width / dpr}px`;
  canvas.style.height = `${canvas.height / dpr}px`;
}
window.addEventListener('resize', () => (editor.open ? editor.fit() : fitStage()));
fitStage();
screen.blank();

function frame(timestamp) {
  const run = state.run;
  if (run !== null && run.present()) for (const hook of state.frameHooks) hook(run.machineMicroseconds(), timestamp);
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);

if ($('sound').checked) prepareSound();

// "Make a video": the song and band chosen, the demo's where none was given.
new VideoPanel({
  note: (text, handle = 2) => write(handle, text),
  async choice() {
    if (state.song === null || state.band.size === 0) {
      const { song, band, bandName } = state;
      await loadDemo();
      if (song !== null) state.song = song;
      if (band.size) Object.assign(state, { band, bandName });
      showChoice();
    }
    const soundfont = state.soundfont ? state.soundfont.bytes : await fetchBytes('default.sf2');
    return { song: state.song, band: bandFolder(state.band), layout: chooseLayout(state.band), soundfont };
  },
});

window.padstage = {
  test,
  // The page's machine time now, in microseconds (null before the first run).
  machineTime: () => (state.run ? state.run.machineMicroseconds() : null),
  // hook(machineMicroseconds, frameTimestamp) after every frame drawn.
  onFrame: (hook) => state.frameHooks.push(hook),
  running,
  synth,
  scale: () => screen.scale,
  // The latest live session's recording (a Standard MIDI File), or undefined.
  recording: () => state.recording,
  editor,
};
showChoice();
