// A band as the program reads it: the layout's words and entries, the pictures' two formats
// (RIX3, and IFF PBM plain or packed with ByteRun1) and the limits the program holds a band to.
// Nothing here touches the page, so the editor, the touch kit and the tests share it.

export const SCREEN_WIDTH = 320;
export const SCREEN_HEIGHT = 200;
export const FIRST_NOTE = 27;
export const LAST_NOTE = 87;
export const NAME_MOST_CHARS = 19;      // a layout's word; a background's includes its ':'
export const PICTURE_MOST_BYTES = 65535; // a pad's pixels
export const DRUM_CHANNEL = 10;

// The General MIDI percussion names of the notes a pad may have.
export const DRUM_NAMES = [
  'High Q', 'Slap', 'Scratch Push', 'Scratch Pull', 'Sticks', 'Square Click', 'Metronome Click',
  'Metronome Bell', 'Acoustic Bass Drum', 'Bass Drum 1', 'Side Stick', 'Acoustic Snare',
  'Hand Clap', 'Electric Snare', 'Low Floor Tom', 'Closed Hi-Hat', 'High Floor Tom',
  'Pedal Hi-Hat', 'Low Tom', 'Open Hi-Hat', 'Low-Mid Tom', 'Hi-Mid Tom', 'Crash Cymbal 1',
  'High Tom', 'Ride Cymbal 1', 'Chinese Cymbal', 'Ride Bell', 'Tambourine', 'Splash Cymbal',
  'Cowbell', 'Crash Cymbal 2', 'Vibraslap', 'Ride Cymbal 2', 'Hi Bongo', 'Low Bongo',
  'Mute Hi Conga', 'Open Hi Conga', 'Low Conga', 'High Timbale', 'Low Timbale', 'High Agogo',
  'Low Agogo', 'Cabasa', 'Maracas', 'Short Whistle', 'Long Whistle', 'Short Guiro',
  'Long Guiro', 'Claves', 'Hi Wood Block', 'Low Wood Block', 'Mute Cuica', 'Open Cuica',
  'Mute Triangle', 'Open Triangle', 'Shaker', 'Jingle Bell', 'Belltree', 'Castanets',
  'Mute Surdo', 'Open Surdo',
];
export const drumName = (note) => DRUM_NAMES[note - FIRST_NOTE] ?? `note ${note}`;

// The layout's words: white space and every other control byte separate them.
const isBlank = (c) => c <= 0x20 || c === 0x7f;

function words(bytes) {
  const out = [];
  let word = '';
  for (const c of bytes) {
    if (isBlank(c)) {
      if (word) out.push(word);
      word = '';
    } else {
      word += String.fromCharCode(c);
    }
  }
  if (word) out.push(word);
  return out;
}

const isNumber = (word) => /^[-+]?\d+$/.test(word) && Math.abs(Number(word)) <= 32768 &&
  Number(word) <= 32767 && word.length <= NAME_MOST_CHARS;

// { background, pads: [{ resting, struck, note, x, y }] } as the program takes them: later
// entries for a note replace earlier ones, faulty entries are left out. Pads in note order.
export function parseLayout(bytes) {
  const list = words(bytes);
  let background = null;
  const pads = new Map();
  for (let i = 0; i < list.length;) {
    const first = list[i++];
    if (first.startsWith(':')) {
      if (first.length <= NAME_MOST_CHARS) background = first.slice(1);
      continue;
    }
    if (i >= list.length) break;
    const second = list[i++];
    const numbers = [];
    while (numbers.length < 4 && i < list.length && isNumber(list[i])) numbers.push(Number(list[i++]));
    if (numbers.length < 4 || first.length > NAME_MOST_CHARS || second.length > NAME_MOST_CHARS) continue;
    const [channel, note, x, y] = numbers;
    if (channel !== DRUM_CHANNEL || note < FIRST_NOTE || note > LAST_NOTE) continue;
    pads.set(note, { resting: first, struck: second, note, x, y });
  }
  return { background, pads: [...pads.values()].sort((a, b) => a.note - b.note) };
}

export function writeLayout({ background, pads }) {
  const lines = background ? [`:${background}`] : [];
  for (const p of pads) lines.push(`${p.resting} ${p.struck} ${DRUM_CHANNEL} ${p.note} ${p.x} ${p.y}`);
  return new TextEncoder().encode(lines.join('\n') + '\n');
}

// Why the program would not take this name for a picture of the layout; null when it would.
export function nameFault(name, { background = false } = {}) {
  const most = background ? NAME_MOST_CHARS - 1 : NAME_MOST_CHARS;
  if (name.length === 0) return 'a picture needs a name';
  if ([...name].some((ch) => isBlank(ch.charCodeAt(0)) || ch.charCodeAt(0) > 0x7e))
    return `${name}: a name has no spaces and only plain letters, digits and signs`;
  if (name.length > most) return `${name}: longer than ${most} characters`;
  if (!background && (name.startsWith(':') || isNumber(name))) return `${name}: not a picture's name`;
  return null;
}

const ascii = (bytes, at) => String.fromCharCode(...bytes.subarray(at, at + 4));
const be16 = (b, at) => (b[at] << 8) | b[at + 1];
const be32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;

// A picture's pixels and its palette in the DAC's 6 bits: { width, height, pixels, palette,
// format: 'rix' | 'pbm' }. Throws an Error saying what is wrong.
export function decodePicture(bytes) {
  if (bytes.length >= 10 + 768 && ascii(bytes, 0) === 'RIX3') {
    const width = bytes[4] | (bytes[5] << 8), height = bytes[6] | (bytes[7] << 8);
    const pixels = new Uint8Array(width * height);
    pixels.set(bytes.subarray(10 + 768, 10 + 768 + pixels.length));
    return { width, height, pixels, palette: bytes.slice(10, 10 + 768), format: 'rix' };
  }
  if (bytes.length >= 12 && ascii(bytes, 0) === 'FORM') {
    if (ascii(bytes, 8) !== 'PBM ') throw new Error('an IFF file, but not of type PBM');
    const chunks = new Map();
    for (let at = 12; at + 8 <= bytes.length;) {
      const length = be32(bytes, at + 4);
      if (!chunks.has(ascii(bytes, at))) chunks.set(ascii(bytes, at), bytes.subarray(at + 8, at + 8 + length));
      at += 8 + length + (length & 1);
    }
    const header = chunks.get('BMHD');
    if (!header || header.length < 11) throw new Error('a PBM file without its BMHD');
    const width = be16(header, 0), height = be16(header, 2);
    const palette = new Uint8Array(768);
    const colours = chunks.get('CMAP') ?? new Uint8Array(0);
    for (let i = 0; i < Math.min(768, colours.length); ++i) palette[i] = colours[i] >> 2;
    const body = chunks.get('BODY') ?? new Uint8Array(0);
    const pixels = pbmPixels(body, width, height, header[10] !== 0);
    return { width, height, pixels, palette, format: 'pbm' };
  }
  throw new Error('neither a RIX3 nor a PBM picture');
}

function pbmPixels(body, width, height, packed) {
  const stride = width + (width & 1);
  const rows = new Uint8Array(stride * height);
  if (!packed) {
    rows.set(body.subarray(0, rows.length));
  } else {
    let out = 0;
    for (let at = 0; at < body.length && out < rows.length;) {
      const control = body[at++];
      if (control < 128) {
        const run = body.subarray(at, at + control + 1).subarray(0, rows.length - out);
        rows.set(run, out);
        out += run.length;
        at += control + 1;
      } else if (control > 128) {
        const count = Math.min(257 - control, rows.length - out);
        rows.fill(body[at++], out, out + count);
        out += count;
      }
    }
  }
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) pixels.set(rows.subarray(y * stride, y * stride + width), y * width);
  return pixels;
}

// A RIX3 picture of palette indices with its palette (768 values of 6 bits).
export function encodeRix(width, height, pixels, palette) {
  const out = new Uint8Array(10 + 768 + width * height);
  out.set([0x52, 0x49, 0x58, 0x33, width & 255, width >> 8, height & 255, height >> 8, 0xaf, 0]);
  out.set(palette, 10);
  out.set(pixels, 10 + 768);
  return out;
}

// An IFF PBM picture, unpacked, with its palette given in 6 bits and kept in 8.
export function encodePbm(width, height, pixels, palette) {
  const stride = width + (width & 1);
  const chunk = (id, data) => {
    const out = new Uint8Array(8 + data.length + (data.length & 1));
    out.set([...id].map((c) => c.charCodeAt(0)));
    new DataView(out.buffer).setUint32(4, data.length);
    out.set(data, 8);
    return out;
  };
  const header = new Uint8Array(20);
  const view = new DataView(header.buffer);
  view.setUint16(0, width);
  view.setUint16(2, height);
  header[8] = 8;
  header[14] = 5;
  header[15] = 6;
  view.setUint16(16, SCREEN_WIDTH);
  view.setUint16(18, SCREEN_HEIGHT);
  const body = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) body.set(pixels.subarray(y * width, (y + 1) * width), y * stride);
  const colours = palette.map((v) => Math.floor(((v & 63) * 255 + 31) / 63));
  const parts = [chunk('BMHD', header), chunk('CMAP', colours), chunk('BODY', body)];
  const length = 4 + parts.reduce((sum, p) => sum + p.length, 0);
  const out = new Uint8Array(8 + length);
  out.set([0x46, 0x4f, 0x52, 0x4d]);
  new DataView(out.buffer).setUint32(4, length);
  out.set([0x50, 0x42, 0x4d, 0x20], 8);
  let at = 12;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// A picture in the format its name asks for: .rix is RIX3, anything else PBM.
export const encodePicture = (name, width, height, pixels, palette) =>
  (/\.rix$/i.test(name) ? encodeRix : encodePbm)(width, height, pixels, palette);

// The band's file of this name as the program looks it up: its own name, else in any case.
export function findFile(files, name) {
  if (files.has(name)) return files.get(name);
  const lower = name.toLowerCase();
  for (const [key, bytes] of files) if (key.toLowerCase() === lower) return bytes;
  return undefined;
}
