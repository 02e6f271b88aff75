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
    // For every frame pixel the screen pixel it shows, or -1 in the bars (drawn as colour 256).
    this.source = new Int32Array(width * height).fill(-1);
    const columns = sourcePixels(WIDTH, s.pictureWidth);
    const rows = sourcePixels(HEIGHT, s.pictureHeight);
    for (let y = 0; y < s.pictureHeight; ++y) {
      const at = (s.y + y) * width + s.x;
      for (let x = 0; x < s.pictureWidth; ++x) this.source[at + x] = rows[y] * WIDTH + columns[x];
    }
  }

  // The frame of the screen in mode 13h (views of the frame buffer and the DAC registers).
  paint(frameBuffer, dac) {
    const y = new Uint8Array(257), u = new Uint8Array(257), v = new Uint8Array(257);
    for (let i = 0; i < 256; ++i)
      [y[i], u[i], v[i]] = yuv(dacTo8(dac[3 * i]), dacTo8(dac[3 * i + 1]), dacTo8(dac[3 * i + 2]));
    [y[256], u[256], v[256]] = yuv(0, 0, 0);
    const { width, height } = this.size;
    const out = new Uint8Array(this.bytes);
    const colour = new Uint16Array(width * height);
    for (let i = 0; i < colour.length; ++i) {
      const at = this.source[i];
      colour[i] = at < 0 ? 256 : frameBuffer[at];
      out[i] = y[colour[i]];
    }
    const half = width / 2;
    const uPlane = width * height, vPlane = uPlane + (half * height) / 2;
    for (let row = 0; row < height / 2; ++row) {
      for (let x = 0; x < half; ++x) {
        const a = 2 * row * width + 2 * x, b = a + width;
        const c0 = colour[a], c1 = colour[a + 1], c2 = colour[b], c3 = colour[b + 1];
        out[uPlane + row * half + x] = (u[c0] + u[c1] + u[c2] + u[c3] + 2) >> 2;
        out[vPlane + row * half + x] = (v[c0] + v[c1] + v[c2] + v[c3] + 2) >> 2;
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
