// The band being edited: its background and pads, their pictures as palette indices, every
// change undoable, and nothing kept that the program would refuse. Methods that can be refused
// return a message (null when done).
import {
  FIRST_NOTE, LAST_NOTE, PICTURE_MOST_BYTES, SCREEN_HEIGHT, SCREEN_WIDTH, decodePicture, drumName,
  encodePicture, findFile, nameFault, parseLayout, writeLayout,
} from '../band.js';
import { padPixels, quantizeBackground, remap, rgbaOf } from './convert.js';

export const LAYOUT_NAME = 'default.stg';
// The notes a new pad takes first, the kit's heart before the rest.
const FIRST_CHOICES = [36, 38, 42, 46, 50, 47, 43, 49, 51, 39, 37, 56];

// A picture: { width, height, pixels, bytes } with `bytes` its file (null until saved anew).
const picture = (width, height, pixels, bytes = null) => ({ width, height, pixels, bytes });
const blackPalette = () => new Uint8Array(768);
const lower = (name) => name.toLowerCase();
const blackScreen = () => {
  const image = new ImageData(SCREEN_WIDTH, SCREEN_HEIGHT);
  for (let i = 3; i < image.data.length; i += 4) image.data[i] = 255;
  return image;
};

export class BandModel {
  constructor() {
    this.background = null;      // name, or null for none
    this.palette = blackPalette();
    this.pads = [];              // { note, x, y, resting, struck, source? } in note order
    this.pictures = new Map();   // name -> picture
    this.history = [];
  }

  // The band of `files` (name -> bytes) with the layout `layoutName`; the messages of what
  // the program would leave out.
  static open(files, layoutName) {
    const model = new BandModel();
    const faults = [];
    const layoutBytes = findFile(files, layoutName);
    if (layoutBytes === undefined) return { model, faults };
    const layout = parseLayout(layoutBytes);
    const read = (name) => {
      const bytes = findFile(files, name);
      if (bytes === undefined) throw new Error(`${name}: not among the band's files`);
      const p = decodePicture(bytes);
      return { p, file: picture(p.width, p.height, p.pixels, bytes) };
    };
    if (layout.background) {
      try {
        const { p, file } = read(layout.background);
        if (p.width !== SCREEN_WIDTH || p.height !== SCREEN_HEIGHT) throw new Error(`${layout.background}: not 320 x 200`);
        model.background = layout.background;
        model.palette = p.palette;
        model.pictures.set(layout.background, file);
      } catch (e) {
        faults.push(e.message);
      }
    }
    for (const pad of layout.pads) {
      try {
        const resting = read(pad.resting), struck = read(pad.struck);
        if (resting.p.width * resting.p.height > PICTURE_MOST_BYTES)
          throw new Error(`${pad.resting}: larger than ${PICTURE_MOST_BYTES} bytes`);
        model.pictures.set(pad.resting, resting.file);
        model.pictures.set(pad.struck, struck.file);
        model.pads.push({ note: pad.note, x: pad.x, y: pad.y, resting: pad.resting, struck: pad.struck });
      } catch (e) {
        faults.push(`pad of note ${pad.note} left out: ${e.message}`);
      }
    }
    return { model, faults };
  }

  // What undo() goes back to; called before each change.
  remember() {
    this.history.push({ background: this.background, palette: this.palette,
      pads: this.pads.map((p) => ({ ...p })), pictures: new Map(this.pictures) });
    if (this.history.length > 200) this.history.shift();
  }

  undo() {
    const last = this.history.pop();
    if (last === undefined) return 'nothing to undo';
    Object.assign(this, last);
    return null;
  }

  // A picture's colours, as RGBA.
  imageOf(name) {
    const p = this.pictures.get(name);
    return rgbaOf(p.pixels, p.width, p.height, this.palette);
  }

  size(pad) {
    const { width, height } = this.pictures.get(pad.resting);
    return { width, height };
  }

  // The stage's pixels with every pad drawn as the program draws them (`struck`: notes shown
  // struck), 320 x 200 indices.
  frame(struck = new Set()) {
    const out = new Uint8Array(SCREEN_WIDTH * SCREEN_HEIGHT);
    if (this.background) out.set(this.pictures.get(this.background).pixels);
    for (const pad of this.pads) {
      const p = this.pictures.get(struck.has(pad.note) ? pad.struck : pad.resting);
      const { width, height } = this.size(pad);
      // Offsets wrap at the video window's 64 KiB, of which the screen shows the first 64000.
      const start = (SCREEN_WIDTH * pad.y + pad.x) & 0xffff;
      for (let row = 0; row < height; ++row) {
        for (let column = 0; column < width; ++column) {
          const at = (start + row * SCREEN_WIDTH + column) & 0xffff;
          if (at < out.length) out[at] = p.pixels[row * width + column];
        }
      }
    }
    return out;
  }

  padAt(x, y) {
    let found = null;
    for (const pad of this.pads) {
      const { width, height } = this.size(pad);
      if (x >= pad.x && y >= pad.y && x < pad.x + width && y < pad.y + height) found = pad;
    }
    return found;
  }

  // A place on the screen for the pad's top-left pixel: whole pixels, the pad all on the stage.
  clamp(pad, x, y) {
    const { width, height } = this.size(pad);
    return { x: Math.max(0, Math.min(SCREEN_WIDTH - width, Math.round(x))),
      y: Math.max(0, Math.min(SCREEN_HEIGHT - height, Math.round(y))) };
  }

  // Moves without remembering (a drag remembers once at its start); place() ends it.
  moveTo(pad, x, y) {
    Object.assign(pad, this.clamp(pad, x, y));
  }

  // A pad made from pictures keeps them, to put their see-through parts on what is under it.
  place(pad) {
    if (!pad.source) return;
    const under = this.background ? this.pictures.get(this.background).pixels : new Uint8Array(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (const which of ['resting', 'struck']) {
      const image = pad.source[which];
      this.pictures.set(pad[which], picture(image.width, image.height,
        padPixels(image, pad.x, pad.y, under, this.palette)));
    }
  }

  setNote(pad, note) {
    if (!(note >= FIRST_NOTE && note <= LAST_NOTE)) return `note ${note}: a pad's note is from ${FIRST_NOTE} to ${LAST_NOTE}`;
    const other = this.pads.find((p) => p.note === note && p !== pad);
    if (other) return `${drumName(note)} (${note}) has a pad already; a band has one pad a note`;
    this.remember();
    pad.note = note;
    this.pads.sort((a, b) => a.note - b.note);
    return null;
  }

  nameTaken(name, except) {
    return [this.background, ...this.pads.flatMap((p) => [p.resting, p.struck])]
      .some((n) => n !== null && n !== except && lower(n) === lower(name));
  }

  rename(pad, which, name) {
    const fault = nameFault(name);
    if (fault) return fault;
    if (this.nameTaken(name, pad[which])) return `${name}: another picture of the band has that name`;
    this.remember();
    const p = this.pictures.get(pad[which]);
    this.pictures.set(name, /\.rix$/i.test(name) === /\.rix$/i.test(pad[which]) ? p : picture(p.width, p.height, p.pixels));
    pad[which] = name;
    return null;
  }

  // A name from a file's, free in the band, of at most `most` characters with its ending.
  freeName(fileName, tail, most = 19) {
    const stem = (fileName.replace(/\.[^.]*$/, '').toLowerCase().replace(/[^a-z0-9_-]+/g, '') || 'pad');
    for (let n = 0; ; ++n) {
      const extra = n === 0 ? '' : String(n);
      const name = stem.slice(0, most - tail.length - extra.length) + extra + tail;
      if (!this.nameTaken(name)) return name;
    }
  }

  // A new pad of `resting` and `struck` (ImageData) at (x, y), on the first free note.
  addPad(resting, struck, fileName, x, y) {
    if (resting.width * resting.height > PICTURE_MOST_BYTES)
      return `${fileName}: ${resting.width} x ${resting.height} is larger than ${PICTURE_MOST_BYTES} bytes`;
    if (resting.width > SCREEN_WIDTH || resting.height > SCREEN_HEIGHT) return `${fileName}: larger than the screen`;
    const used = new Set(this.pads.map((p) => p.note));
    const note = [...FIRST_CHOICES, ...Array.from({ length: LAST_NOTE - FIRST_NOTE + 1 }, (_, i) => FIRST_NOTE + i)]
      .find((n) => !used.has(n));
    if (note === undefined)
      return `${fileName}: every note from ${FIRST_NOTE} to ${LAST_NOTE} has a pad already; remove one (Remove pad) to free its note`;
    this.remember();
    // A band begun from nothing gets a black stage whose colours are the pad's.
    if (this.background === null)
      this.newBackground(blackScreen(), 'stage', [resting, struck]);
    const pad = { note, x: 0, y: 0, resting: this.freeName(fileName, `${note}a.rix`),
      struck: '', source: { resting, struck } };
    pad.struck = this.freeName(fileName, `${note}b.rix`);
    this.pictures.set(pad.resting, picture(resting.width, resting.height, new Uint8Array(resting.width * resting.height)));
    Object.assign(pad, this.clamp(pad, x - resting.width / 2, y - resting.height / 2));
    this.place(pad);
    this.pads.push(pad);
    this.pads.sort((a, b) => a.note - b.note);
    return pad;
  }

  removePad(pad) {
    this.remember();
    this.pads = this.pads.filter((p) => p !== pad);
  }

  // A new background (ImageData of 320 x 200): a palette chosen for it and the pads, which are
  // drawn anew in it.
  setBackground(image, fileName) {
    this.remember();
    this.newBackground(image, fileName);
  }

  // `extras`: pictures not yet in the band whose colours the palette must hold too.
  newBackground(image, fileName, extras = []) {
    const pads = this.pads.flatMap((pad) => ['resting', 'struck'].map((which) => {
      return pad.source ? pad.source[which] : this.imageOf(pad[which]);
    }));
    const { palette, pixels } = quantizeBackground(image, [...pads, ...extras]);
    const name = this.background && /\.rix$/i.test(this.background) ? this.background : this.freeName(fileName, '.rix', 18);
    const old = this.palette;
    this.palette = palette;
    this.background = name;
    this.pictures.set(name, picture(SCREEN_WIDTH, SCREEN_HEIGHT, pixels));
    for (const pad of this.pads) {
      if (pad.source) {
        this.place(pad);
        continue;
      }
      for (const which of ['resting', 'struck']) {
        const p = this.pictures.get(pad[which]);
        this.pictures.set(pad[which], picture(p.width, p.height, remap(p.pixels, p.width, p.height, old, palette)));
      }
    }
  }

  // The band's files as the program takes them: the layout and every picture it names.
  files() {
    const out = new Map([[LAYOUT_NAME, writeLayout(this)]]);
    for (const name of [this.background, ...this.pads.flatMap((p) => [p.resting, p.struck])]) {
      if (name === null) continue;
      const p = this.pictures.get(name);
      // A background's file holds the palette the pads are shown in; a pad's, the same.
      out.set(name, p.bytes ?? encodePicture(name, p.width, p.height, p.pixels, this.palette));
    }
    return out;
  }
}
