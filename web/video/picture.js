// The pictures of a video: the 320 x 200 screen through the DAC's colours, fitted into the
// video's size in the shape of a VGA monitor (4:3), centred with black bars where the shapes
// differ, each VGA pixel a sharp block (an output pixel shows the VGA pixel under its centre),
// as I420: BT.601 studio-range luma at every pixel, each chroma sample the mean of the four
// pixels it covers.
const WIDTH = 320;
const HEIGHT = 200;
const MONITOR_ROWS = 240;

// A 6-bit DAC value in 8 bits, as a VGA's output gives it.
const dacTo8 = (v) => Math.floor(((v & 63) * 255 + 31) / 63);

// Where the screen goes in a frame of width x height.
export function fitScreen(width, height) {
  const pictureWidth = Math.min(width, Math.floor((height * WIDTH) / MONITOR_ROWS));
  const pictureHeight = Math.min(height, Math.floor((width * MONITOR_ROWS) / WIDTH));
  return { width, height, pictureWidth, pictureHeight,
    x: Math.floor((width - pictureWidth) / 2), y: Math.floor((height - pictureHeight) / 2) };
}

// The source pixel under the centre of each of `picture` output pixels.
const sourcePixels = (source, picture) =>
  Int32Array.from({ length: picture }, (_, i) => Math.floor(((2 * i + 1) * source) / (2 * picture)));

// Y, Cb and Cr of an 8-bit RGB colour.
export function yuv(r, g, b) {
  const clamp = (v) => Math.min(255, Math.max(0, Math.round(v)));
  return [clamp(16 + (219 * (0.299 * r + 0.587 * g + 0.114 * b)) / 255),
    clamp(128 + (224 * (-0.168736 * r - 0.331264 * g + 0.5 * b)) / 255),
    clamp(128 + (224 * (0.5 * r - 0.418688 * g - 0.081312 * b)) / 255)];
}

export class FramePainter {
  constructor(width, height) {
    this.size = fitScreen(width, height);
    const s = this.size;
    this.bytes = (width * height * 3) / 2;
    // The screen row each frame row shows (HEIGHT: a row of the bars) and the screen column each
    // frame column shows (-1: the bars).
    this.rows = new Int32Array(height).fill(HEIGHT);
    this.rows.set(sourcePixels(HEIGHT, s.pictureHeight), s.y);
    this.columns = new Int32Array(width).fill(-1);
    this.columns.set(sourcePixels(WIDTH, s.pictureWidth), s.x);
    // The colour of every frame column for each screen row and the bars' row (256: black).
    this.colours = new Uint16Array((HEIGHT + 1) * width).fill(256);
  }

  // The frame of the screen in mode 13h (views of the frame buffer and the DAC registers). Each
  // screen row is looked up once; a frame row, or a chroma row, that shows the same screen rows
  // as the one above is a copy of it.
  paint(frameBuffer, dac) {
    const y = new Uint8Array(257), u = new Uint8Array(257), v = new Uint8Array(257);
    for (let i = 0; i < 256; ++i)
      [y[i], u[i], v[i]] = yuv(dacTo8(dac[3 * i]), dacTo8(dac[3 * i + 1]), dacTo8(dac[3 * i + 2]));
    [y[256], u[256], v[256]] = yuv(0, 0, 0);
    const { width, height } = this.size;
    const { rows, columns, colours } = this;
    for (let row = 0; row < HEIGHT; ++row) {
      const from = row * WIDTH, to = row * width;
      for (let x = 0; x < width; ++x) if (columns[x] >= 0) colours[to + x] = frameBuffer[from + columns[x]];
    }
    const out = new Uint8Array(this.bytes);
    for (let line = 0; line < height; ++line) {
      const at = line * width;
      if (line > 0 && rows[line] === rows[line - 1]) {
        out.copyWithin(at, at - width, at);
        continue;
      }
      const c = rows[line] * width;
      for (let x = 0; x < width; ++x) out[at + x] = y[colours[c + x]];
    }
    const half = width / 2;
    for (const [plane, table] of [[width * height, u], [(width * height * 5) / 4, v]]) {
      for (let line = 0; line < height / 2; ++line) {
        const at = plane + line * half;
        const a = rows[2 * line] * width, b = rows[2 * line + 1] * width;
        if (line > 0 && rows[2 * line] === rows[2 * line - 2] && rows[2 * line + 1] === rows[2 * line - 1]) {
          out.copyWithin(at, at - half, at);
          continue;
        }
        for (let x = 0; x < half; ++x) {
          out[at + x] = (table[colours[a + 2 * x]] + table[colours[a + 2 * x + 1]] +
                         table[colours[b + 2 * x]] + table[colours[b + 2 * x + 1]] + 2) >> 2;
        }
      }
    }
    return out;
  }

  // The frame of a screen without a picture (text mode): black.
  black() {
    const out = new Uint8Array(this.bytes);
    const [y, u, v] = yuv(0, 0, 0);
    const luma = this.size.width * this.size.height;
    out.fill(y, 0, luma);
    out.fill(u, luma, luma + luma / 4);
    out.fill(v, luma + luma / 4);
    return out;
  }
}
