// Playing the band live without a MIDI device: a press on a pad of the stage (mouse, pen or
// any number of fingers) and the keys of a map shown on the page strike the pad's note, held
// until the release, as messages of a MIDI input on the drum channel.
import { SCREEN_HEIGHT, SCREEN_WIDTH, decodePicture, drumName, findFile, parseLayout } from './band.js';

const NOTE_ON = 0x99;
const NOTE_OFF = 0x89;
const VELOCITY = 100;

// The home row plays the kit's heart; each key takes the first of its notes the band has.
const PREFERRED = [
  ['KeyA', [36, 35]], ['KeyS', [38, 40, 37]], ['KeyD', [42, 44]], ['KeyF', [46]],
  ['KeyG', [50, 48]], ['KeyH', [47, 45]], ['KeyJ', [43, 41]], ['KeyK', [49, 57]],
  ['KeyL', [51, 59]], ['Semicolon', [53, 55]],
];
// The band's other notes take these: the kit's other pieces first, then the rest in note order.
const SPARE_FIRST = [35, 37, 39, 40, 44, 41, 45, 48, 57, 59, 52, 55, 53, 56, 54];
const SPARE = ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP',
  'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period', 'Slash',
  'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9', 'Digit0'];
const LABELS = { Semicolon: ';', Comma: ',', Period: '.', Slash: '/' };
export const keyLabel = (code) => LABELS[code] ?? code.replace(/^(Key|Digit)/, '');

// Map of key code to note for the band's notes.
export function keyMap(notes) {
  const left = new Set(notes);
  const map = new Map();
  for (const [code, choices] of PREFERRED) {
    const note = choices.find((n) => left.has(n));
    if (note === undefined) continue;
    map.set(code, note);
    left.delete(note);
  }
  const spare = SPARE.filter((code) => !map.has(code));
  const rank = (note) => (SPARE_FIRST.includes(note) ? SPARE_FIRST.indexOf(note) - SPARE_FIRST.length : note);
  for (const note of [...left].sort((a, b) => rank(a) - rank(b))) {
    if (spare.length === 0) break;
    map.set(spare.shift(), note);
  }
  return map;
}

// The pads of a band's files as the program places them: { note, x, y, width, height }.
export function padPlaces(files, layoutName) {
  const layout = findFile(files, layoutName);
  if (layout === undefined) return [];
  const places = [];
  for (const pad of parseLayout(layout).pads) {
    const bytes = findFile(files, pad.resting);
    if (bytes === undefined || findFile(files, pad.struck) === undefined) continue;
    try {
      const { width, height } = decodePicture(bytes);
      places.push({ note: pad.note, x: pad.x, y: pad.y, width, height });
    } catch {
      // The program leaves out a pad it cannot read; so does the kit.
    }
  }
  return places;
}

export class TouchKit {
  // canvas: the stage; mapShown: where the key map is listed.
  constructor(canvas, mapShown) {
    this.canvas = canvas;
    this.mapShown = mapShown;
    this.send = null;
    this.places = [];
    this.keys = new Map();
    this.held = new Map();  // pointer id or key code -> note
    canvas.addEventListener('pointerdown', (e) => this.press(e));
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
      canvas.addEventListener(type, (e) => this.release(`p${e.pointerId}`, e.timeStamp));
    window.addEventListener('blur', () => this.releaseAll());
  }

  get active() {
    return this.send !== null;
  }

  // Plays the band of `files` (its layout `layoutName`) through send(message), a MIDI input's
  // message ({ data, timeStamp }), until stop().
  start(files, layoutName, send) {
    this.places = padPlaces(files, layoutName);
    this.keys = keyMap(this.places.map((p) => p.note));
    this.send = send;
    this.showMap();
  }

  stop() {
    this.releaseAll();
    this.send = null;
    this.mapShown.hidden = true;
  }

  showMap() {
    const items = [...this.keys].map(([code, note]) => {
      const item = document.createElement('li');
      const key = document.createElement('kbd');
      key.textContent = keyLabel(code);
      item.append(key, ` ${drumName(note)}`);
      return item;
    });
    this.mapShown.querySelector('ul').replaceChildren(...items);
    this.mapShown.hidden = items.length === 0;
  }

  // The pad under a point of the canvas (CSS pixels from its corner; the canvas shows the 200
  // rows in 4:3): the highest note drawn there, as the program draws the pads in note order.
  padAt(offsetX, offsetY) {
    const box = this.canvas.getBoundingClientRect();
    const x = Math.floor((offsetX / box.width) * SCREEN_WIDTH);
    const y = Math.floor((offsetY / box.height) * SCREEN_HEIGHT);
    let found = null;
    for (const p of this.places)
      if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height && (!found || p.note > found.note)) found = p;
    return found;
  }

  press(event) {
    if (!this.active) return;
    event.preventDefault();
    const pad = this.padAt(event.offsetX, event.offsetY);
    if (pad === null) return;
    this.canvas.setPointerCapture?.(event.pointerId);
    this.strike(`p${event.pointerId}`, pad.note, event.timeStamp);
  }

  // A key of the map; true when it was one (and so is the kit's, not the program's).
  key(event) {
    if (!this.active || !this.keys.has(event.code) || event.ctrlKey || event.altKey || event.metaKey) return false;
    event.preventDefault();
    if (event.type === 'keyup') this.release(event.code, event.timeStamp);
    else if (!event.repeat) this.strike(event.code, this.keys.get(event.code), event.timeStamp);
    return true;
  }

  // A note held by another finger or key is struck anew: off, then on, so its pad stays struck.
  strike(holder, note, time) {
    if (this.held.has(holder)) return;
    const already = [...this.held.values()].includes(note);
    this.held.set(holder, note);
    if (already) this.message([NOTE_OFF, note, 0], time);
    this.message([NOTE_ON, note, VELOCITY], time);
  }

  release(holder, time) {
    const note = this.held.get(holder);
    if (note === undefined) return;
    this.held.delete(holder);
    if (![...this.held.values()].includes(note)) this.message([NOTE_OFF, note, 0], time);
  }

  releaseAll() {
    for (const holder of [...this.held.keys()]) this.release(holder, performance.now());
  }

  message(data, timeStamp) {
    this.send?.({ data: Uint8Array.from(data), timeStamp });
  }
}
