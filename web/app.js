// The page: the stage, the controls, the files the user gives, the synthesizer and the runs of
// the program. `window.padstage` is the page's face for tests and for people curious about it.
import { DEFAULT_LAYOUT } from './constants.js';
import { FRAME_SLACK_MS, Run } from './machine.js';
import { Screen } from './screen.js';
import { Synth } from './synth.js';
import { bandFolder, chooseLayout, droppedFiles, isLayout, pickedFiles, sortFiles } from './files.js';
import { MidiInputs } from './live.js';
import { MessagePanel } from './messages.js';
import { VideoPanel } from './video/panel.js';
import { TouchKit } from './touch.js';
import { BandEditor } from './editor/editor.js';

const $ = (id) => document.getElementById(id);
const screen = new Screen($('screen'));
// A song's messages reach the synthesizer ahead of their time, and its pictures wait for its
// sound, so its audio asks for buffers of 40 ms (some 160 ms to the ear in headless chromium),
// which wake the audio threads half as often as the browser's buffers for playback (some 95 ms)
// and leave only the song's start and its end waiting a little longer; the live kit's takes the
// smallest (some 11 ms), for a hit to sound within a frame or so. The one not in use is suspended.
const SONG_LATENCY_S = 0.04;
const synths = { song: new Synth(SONG_LATENCY_S), live: new Synth(0) };
let synth = synths.song;
const panel = new MessagePanel($('console'));
const DEMO_BAND = 'the demo band';

const state = {
  song: null,            // { name, bytes }
  band: new Map(),       // name -> bytes
  bandName: '',
  soundfont: null,       // { name, bytes }, null for the default
  run: null,
  starting: false,       // a run is being started: its sound and band are being made ready
  playNext: false,       // a song given during play starts when the run has ended
  frameHooks: [],
};

// Tests set these before a run: snapshotTimes (machine microseconds) with onSnapshot(us),
// onDriverCall(us, fn, byte), onMidi(us, bytes), onPicture(atMs) for each new picture.
const test = {};

const write = (handle, text) => panel.write(handle === 2 ? 'err' : '', text);

// The page's own messages, beside the program's.
const note = (text) => panel.write('note', text.endsWith('\n') ? text : text + '\n');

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

// The run going on, or null; a run being started counts as one.
const current = () => (state.run !== null && !state.run.ended ? state.run : null);
const running = () => state.starting || current() !== null;

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return new Uint8Array(await response.arrayBuffer());
}

// The synthesizer and its soundfont are made ready as the page loads; the first click or key (a
// gesture, which browsers ask for before a page makes sound) then only starts the audio.
const soundReady = new Map();  // synthesizer -> its preparation
function prepareSound(which = synth) {
  if (!soundReady.has(which)) {
    soundReady.set(which, (async () => {
      const font = state.soundfont ? state.soundfont.bytes : await fetchBytes('default.sf2');
      await which.prepare(font);
    })().catch((e) => {
      note(`The sound could not start: ${e.message}`);
      soundReady.delete(which);
    }));
  }
  return soundReady.get(which);
}

// Starts the sound of `use` (a song's or the live kit's synthesizer; the one in use by default).
function startSound(use = synth) {
  if (use !== synth) {
    synth.suspend();
    synth = use;
  }
  if (!$('sound').checked) return Promise.resolve();
  synth.resume();
  return prepareSound().then(() => synth.resume());
}

// The Sound box mutes and unmutes at any moment; the synthesizer plays on unheard.
$('sound').addEventListener('change', () => {
  for (const each of Object.values(synths)) each.setMuted(!$('sound').checked);
  startSound();
});

// A run of the program: started by play(), ended by the program (runEnded) or by a failure
// (runFailed); either way every control works again afterwards.
async function play(live = false) {
  if ((!live && state.song === null) || running()) return;
  if (editor.open) editor.close();
  state.playNext = false;
  // Taken at once, so that a second click while the sound starts does not start another run.
  state.starting = true;
  setPlaying(true, live);
  panel.clear();
  try {
    await startSound(live ? synths.live : synths.song);
    if (!live && state.band.size === 0) {
      await loadDemoBand().catch((e) => { throw new Error(`the demo band could not be loaded (${e.message})`); });
      note(`No band was given: ${state.song.name} plays with the demo band.`);
      showChoice();
    }
  } catch (e) {
    state.starting = false;
    runFailed(e, null);
    return;
  }
  state.starting = false;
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
      synth.message(run.pageMs(us), bytes);
    },
    stepped: () => synth.flush(),
    // A song's pictures wait for its sound; the live kit shows a hit at once.
    soundDelayMs: () => (live ? 0 : synth.delayMs),
    changed: (atMs) => {
      test.onPicture?.(atMs);
      showWhenDue(run);
    },
    silence: (us) => synth.message(run.pageMs(us), null),
    driverCall: test.onDriverCall,
    snapshotTimes: test.snapshotTimes,
    snapshot: (us) => test.onSnapshot?.(us),
    ended: (code) => runEnded(code, run),
    failed: (error) => runFailed(error, run),
  });
  state.run = run;
  if (live) {
    inputs.setListener((message) => run.midiMessage(message));
    touch.start(bandFolder(state.band), chooseLayout(state.band) ?? DEFAULT_LAYOUT, (message) => run.midiMessage(message));
  }
  $('screen').focus({ preventScroll: true });
  await run.start();
}

// The controls while a run plays, and after.
function setPlaying(playing, live = false) {
  for (const id of ['demo', 'live']) $(id).disabled = playing;
  $('stop').disabled = !playing;
  if (playing) {
    status(live ? 'Playing live: tap or click the pads, or press the keys shown; Escape or Stop ends the session.'
                : 'Playing: a key on the stage, a click or a tap on it ends the song.');
  }
  showChoice();
}

function runEnded(code, run) {
  afterRun(run);
  // The module has ended by the time its recording can be read.
  setTimeout(() => offerRecording(run), 0);
  status(`The program ended with status ${code}. Play again with the same files, or choose others.`);
  $('play').textContent = 'Play again';
  if (state.playNext) setTimeout(() => play(), 0);
}

function runFailed(error, run) {
  afterRun(run);
  note(`The run could not go on: ${error.message}`);
  status('The run stopped with a fault (see the messages). Every control works again.');
}

function afterRun(run) {
  if (run !== null && state.run !== run) return;
  inputs.setListener(null);
  touch.stop();
  synth.silence();
  panel.flush();
  setPlaying(false);
  takeNewVersion();
}

// The demo's files, fetched once for the page: { song, band }.
let demo = null;
function demoFiles() {
  if (demo === null) {
    demo = (async () => {
      const names = (new TextDecoder().decode(await fetchBytes('demo/files.txt'))).split('\n').filter(Boolean);
      const files = await Promise.all(names.map(async (name) => [name, await fetchBytes('demo/' + name)]));
      const band = new Map(files.filter(([name]) => name !== 'demo.mid'));
      const song = files.find(([name]) => name === 'demo.mid');
      return { song: { name: song[0], bytes: song[1] }, band };
    })();
    demo.catch(() => { demo = null; });
  }
  return demo;
}

async function loadDemoBand() {
  state.band = new Map((await demoFiles()).band);
  state.bandName = DEMO_BAND;
}

async function loadDemo() {
  await loadDemoBand();
  state.song = (await demoFiles()).song;
}

async function takeFiles(files) {
  const sorted = await sortFiles(files);
  for (const fault of sorted.faults) note(fault);
  if (sorted.songs.length) state.song = sorted.songs[sorted.songs.length - 1];
  if (sorted.band.length) {
    // A layout among the files begins a new band; pictures alone join the band there is.
    if (sorted.band.some((f) => isLayout(f.name))) {
      state.band = new Map();
      state.bandName = 'your band';
    } else if (state.bandName === DEMO_BAND) {
      state.bandName = 'the demo band with your pictures';
    } else if (state.band.size === 0) {
      state.bandName = 'your pictures';
    }
    for (const f of sorted.band) state.band.set(f.name, f.bytes);
  }
  if (sorted.soundfonts.length) await takeSoundfont(sorted.soundfonts[sorted.soundfonts.length - 1]);
  showChoice();
  if (sorted.songs.length && current()?.files.song) {
    // The song given during play replaces the one playing.
    state.playNext = true;
    status(`${state.song.name} plays next: the song playing ends now.`);
    current().press(0x20);
  }
}

async function takeSoundfont(font) {
  const fault = soundfontFault(font.bytes);
  if (fault !== null) {
    note(`${font.name}: not a soundfont (${fault}); the sound keeps its soundfont.`);
    return;
  }
  try {
    for (const each of Object.values(synths)) if (each.running) await each.useSoundfont(font.bytes);
  } catch (e) {
    note(`${font.name}: the synthesizer could not load it (${e.message || 'FluidSynth refused it'}); ` +
      'the sound keeps its soundfont.');
    return;
  }
  state.soundfont = font;
}

// Why the bytes are not an SF2/SF3 soundfont, or null when they begin as one does.
function soundfontFault(bytes) {
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (bytes.length < 12) return `${bytes.length} bytes, too short`;
  if (tag(0) !== 'RIFF' || tag(8) !== 'sfbk') return 'it does not begin with a RIFF sfbk header';
  const length = new DataView(bytes.buffer, bytes.byteOffset).getUint32(4, true);
  if (length + 8 > bytes.length) return `it is cut short: ${bytes.length} of ${length + 8} bytes`;
  return null;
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

// Any key or click in the page may start the sound; keys reach the program only from the stage,
// so that Tab still moves on through the page's controls.
document.addEventListener('keydown', () => startSound());

$('screen').addEventListener('keydown', (event) => {
  const run = current();
  if (run === null || event.key === 'Tab' || event.altKey || event.metaKey) return;
  // In live play the map's keys strike the pads; Escape (and Ctrl-C) alone end the session.
  if (touch.active && (touch.key(event) || !(event.key === 'Escape' || (event.ctrlKey && event.key === 'c')))) return;
  const bytes = keyBytes(event);
  if (bytes.length === 0) return;
  event.preventDefault();
  // Ctrl-C is a break, as at a terminal.
  if (bytes.length === 1 && bytes[0] === 3) run.press(-1);
  else for (const b of bytes) run.press(b);
});

document.addEventListener('keyup', (event) => touch.key(event));

$('screen').addEventListener('pointerdown', (event) => {
  event.preventDefault();
  $('screen').focus({ preventScroll: true });
  startSound();
  if (!touch.active) current()?.press(0x20);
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
  if (state.band.size === 0) await loadDemoBand().catch((e) => note(`The demo band could not be loaded: ${e.message}`));
  await play(true);
  if (midiFault) write(1, `No MIDI input (${midiFault}): play the pads on the stage or the keys shown.\n`);
});
const touch = new TouchKit($('screen'), $('keymap'));

// The band editor opens on the band there is (the demo's when none) and hands its band back.
const editor = new BandEditor($('editor'), {
  sound: (bytes) => startSound().then(() => {
    synth.message(performance.now(), Uint8Array.from(bytes));
    synth.flush();
  }),
  done: (files, name) => {
    state.band = files;
    state.bandName = name;
    $('stage').hidden = false;
    showChoice();
  },
});
$('edit').addEventListener('click', async () => {
  current()?.press(0x20);
  if (state.band.size === 0) await loadDemoBand().catch((e) => note(`The demo band could not be loaded: ${e.message}`));
  $('stage').hidden = true;
  showChoice();
  editor.show(state.band, chooseLayout(state.band) ?? DEFAULT_LAYOUT, /^[\w-]+$/.test(state.bandName) ? state.bandName : 'my-band');
});
$('stop').addEventListener('click', () => current()?.press(0x20));

// The pickers: each button opens its file input.
for (const button of document.querySelectorAll('[data-picks]')) {
  const input = $(button.dataset.picks);
  button.addEventListener('click', () => input.click());
  input.addEventListener('change', async () => {
    await takeFiles(pickedFiles(input));
    input.value = '';
  });
}

// On a small screen the controls fold into a bar; More opens the rest over the page.
$('more').addEventListener('click', () => {
  const open = $('controls').classList.toggle('open');
  $('more').setAttribute('aria-expanded', String(open));
});
$('controls').addEventListener('click', (event) => {
  if (event.target !== $('more') && event.target.closest('button')) {
    $('controls').classList.remove('open');
    $('more').setAttribute('aria-expanded', 'false');
  }
});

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

// The stage: the largest whole scale of 4:3 that fits, in device pixels, each VGA pixel sharp;
// where that would leave much of a small screen empty, the canvas is stretched to fill the room
// (its pixels then a little uneven).
const MOST_EMPTY = 0.15;
function fitStage() {
  const dpr = window.devicePixelRatio || 1;
  const stage = $('stage');
  const width = stage.clientWidth;
  const height = stage.clientHeight;
  screen.fit(width * dpr, height * dpr);
  const canvas = $('screen');
  let shownWidth = canvas.width / dpr;
  if (shownWidth < (1 - MOST_EMPTY) * Math.min(width, (height * 4) / 3)) shownWidth = Math.min(width, (height * 4) / 3);
  canvas.style.width = `${shownWidth}px`;
  canvas.style.height = `${(shownWidth * 3) / 4}px`;
  // A new size clears the canvas; the picture there was is drawn again.
  if (state.run instanceof Run) state.run.present();
}
new ResizeObserver(() => editor.open || fitStage()).observe($('stage'));
window.addEventListener('resize', () => editor.open && editor.fit());
fitStage();
screen.blank();

// A frame at the display's refresh once a picture's time comes (the machine may have made it a
// little ahead), and none while the picture stays: a timer waits for the refresh that shows it,
// then one frame. A frame asked for just after a refresh begins still takes that refresh's time,
// so the timer ends just after that refresh rather than before it, where its frame would come a
// refresh too soon for the picture and another would have to follow.
let frameRequested = false;
let pictureTimer = null;
const refresh = { lastMs: null, intervalMs: 1000 / 60 };
// How long after a refresh begins the timer asks for its frame.
const AFTER_REFRESH_MS = 1;

// The page's time of the first refresh whose frame shows a picture of time `atMs`.
function refreshShowing(atMs) {
  const earliest = atMs - FRAME_SLACK_MS;
  if (refresh.lastMs === null || earliest <= refresh.lastMs) return earliest;
  return refresh.lastMs + Math.ceil((earliest - refresh.lastMs) / refresh.intervalMs) * refresh.intervalMs;
}

function showWhenDue(run) {
  if (!run.holding || frameRequested || pictureTimer !== null) return;
  const wait = refreshShowing(run.nextPictureMs()) - performance.now();
  if (wait < refresh.intervalMs) {
    frameRequested = true;
    requestAnimationFrame(frame);
  } else {
    pictureTimer = setTimeout(() => {
      pictureTimer = null;
      showWhenDue(run);
    }, Math.ceil(wait + AFTER_REFRESH_MS));
  }
}

// The display's refreshes, learnt from the frames' times: the latest, and the shortest time
// seen between two (the refresh interval, where frames came at consecutive refreshes).
function sawRefresh(timestamp) {
  if (refresh.lastMs !== null) {
    const gap = timestamp - refresh.lastMs;
    if (gap > 4 && gap < refresh.intervalMs - 0.5) refresh.intervalMs = gap;
  }
  refresh.lastMs = timestamp;
}

function frame(timestamp) {
  frameRequested = false;
  sawRefresh(timestamp);
  const run = state.run;
  if (!(run instanceof Run)) return;
  // The frame's own time: what is drawn now is seen at the refresh it begins.
  if (run.present(timestamp)) for (const hook of state.frameHooks) hook(run.machineMicroseconds(), timestamp, run.shownAtMs);
  showWhenDue(run);
}

// The site kept for use without its server: a new version is taken while nothing plays.
let newVersion = false;
function takeNewVersion() {
  if (newVersion && !running()) navigator.serviceWorker.getRegistration().then((r) => r?.waiting?.postMessage('take-new-version'));
}
if ('serviceWorker' in navigator) {
  const hadController = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.register('sw.js').then((registration) => {
    const watch = (worker) => worker?.addEventListener('statechange', () => {
      if (worker.state === 'installed' && navigator.serviceWorker.controller !== null) {
        newVersion = true;
        takeNewVersion();
      }
    });
    if (registration.waiting) {
      newVersion = true;
      takeNewVersion();
    }
    watch(registration.installing);
    registration.addEventListener('updatefound', () => watch(registration.installing));
  }).catch((e) => note(`The page cannot be kept for use without its server: ${e.message}`));
  // The new version has taken over: the page reloads into it (it is not playing).
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (hadController) window.location.reload();
  });
}

if ($('sound').checked) prepareSound();

// "Make a video": the song and band chosen, the demo's where none was given.
new VideoPanel({
  note: (text, handle = 2) => write(handle, text),
  async choice() {
    if (state.song === null) state.song = (await demoFiles()).song;
    if (state.band.size === 0) await loadDemoBand();
    showChoice();
    const soundfont = state.soundfont ? state.soundfont.bytes : await fetchBytes('default.sf2');
    return { song: state.song, band: bandFolder(state.band), layout: chooseLayout(state.band), soundfont };
  },
});

window.padstage = {
  test,
  // The page's machine time now, in microseconds (null before the first run).
  machineTime: () => (state.run ? state.run.machineMicroseconds() : null),
  // The message panel's text as it will stand, gathered text included ('err': standard error).
  messages: (className) => panel.text(className),
  // hook(machineMicroseconds, frameTimestamp, pictureMs) after every frame drawn; pictureMs is the
  // page's time (performance.now()) at which the picture drawn is the machine's.
  onFrame: (hook) => state.frameHooks.push(hook),
  running,
  // The synthesizer in use: the live kit's since Play live, a song's otherwise.
  get synth() {
    return synth;
  },
  scale: () => screen.scale,
  // The latest live session's recording (a Standard MIDI File), or undefined.
  recording: () => state.recording,
  editor,
};
showChoice();
