// The VGA's monitor in the page: the 320 x 200 frame buffer through the DAC's colours, drawn into
// a canvas at the largest whole scale of 320 x 240 (the 4:3 a VGA monitor shows) that fits, each
// canvas pixel taking the VGA pixel under its centre. A frame is drawn only when the picture or
// the colours changed, and only where they did.
export const WIDTH = 320;
export const HEIGHT = 200;
const SCREEN_BYTES = WIDTH * HEIGHT;

// A 6-bit DAC value in 8 bits, as a VGA's output gives it.
const dacTo8 = (v) => Math.floor(((v & 63) * 255 + 31) / 63);

export class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    // Desynchronized: a frame drawn goes to the display without a commit of the whole page's
    // compositor, which cost the page as much as a third of its frames' work.
    this.context = canvas.getContext('2d', { alpha: false, desynchronized: true });
    this.scale = 0;
    this.last = new Uint8Array(SCREEN_BYTES + 768);
    this.fresh = true;
    this.rows = null;
    this.columns = null;
  }

  // The largest whole scale of 320 x 240 that fits the given size in device pixels (at least 1).
  fit(widthPx, heightPx) {
    const scale = Math.max(1, Math.min(Math.floor(widthPx / WIDTH), Math.floor(heightPx / 240)));
    if (scale === this.scale) return scale;
    this.scale = scale;
    this.canvas.width = WIDTH * scale;
    this.canvas.height = 240 * scale;
    this.image = this.context.createImageData(this.canvas.width, this.canvas.height);
    this.pixels = new Uint32Array(this.image.data.buffer);
    // The VGA pixel under each canvas pixel's centre.
    this.columns = Uint16Array.from({ length: this.canvas.width }, (_, x) =>
      Math.floor(((2 * x + 1) * WIDTH) / (2 * this.canvas.width)));
    this.rows = Uint16Array.from({ length: this.canvas.height }, (_, y) =>
      Math.floor(((2 * y + 1) * HEIGHT) / (2 * this.canvas.height)));
    this.fresh = true;
    return scale;
  }

  // Draws the frame buffer and DAC (views of the machine's memory) when they changed; true when
  // a frame was drawn. Only the rectangle around what changed is drawn and handed to the canvas.
  draw(frameBuffer, dac) {
    const changed = this.changed(frameBuffer, dac);
    if (changed === null) return false;
    const [top, bottom, left, right] = changed;
    for (let y = top; y <= bottom; ++y)
      this.last.set(frameBuffer.subarray(y * WIDTH + left, y * WIDTH + right + 1), y * WIDTH + left);
    this.last.set(dac, SCREEN_BYTES);
    this.fresh = false;
    const colours = new Uint32Array(256);
    const little = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
    for (let i = 0; i < 256; ++i) {
      const r = dacTo8(dac[3 * i]), g = dacTo8(dac[3 * i + 1]), b = dacTo8(dac[3 * i + 2]);
      colours[i] = little ? (0xff000000 | (b << 16) | (g << 8) | r) >>> 0
                          : ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
    }
    const { pixels, rows, columns } = this;
    const width = this.canvas.width;
    // The canvas pixels whose VGA pixels changed.
    const y0 = rows.findIndex((row) => row >= top);
    const y1 = rows.findLastIndex((row) => row <= bottom);
    const x0 = columns.findIndex((column) => column >= left);
    const x1 = columns.findLastIndex((column) => column <= right);
    for (let y = y0; y <= y1; ++y) {
      const at = y * width;
      if (y > y0 && rows[y] === rows[y - 1]) {
        pixels.copyWithin(at + x0, at - width + x0, at - width + x1 + 1);
        continue;
      }
      const row = rows[y] * WIDTH;
      for (let x = x0; x <= x1; ++x) pixels[at + x] = colours[frameBuffer[row + columns[x]]];
    }
    this.context.putImageData(this.image, 0, 0, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return true;
  }

  // The VGA rows and columns that changed since the last frame drawn, [top, bottom, left, right],
  // the whole screen when the colours did; null when nothing did.
  changed(frameBuffer, dac) {
    const last = this.last;
    let coloursChanged = this.fresh;
    for (let i = 0; i < 768 && !coloursChanged; ++i) coloursChanged = last[SCREEN_BYTES + i] !== dac[i];
    if (coloursChanged) return [0, HEIGHT - 1, 0, WIDTH - 1];
    const rowDiffers = (y) => {
      for (let i = y * WIDTH, end = i + WIDTH; i < end; ++i) if (last[i] !== frameBuffer[i]) return true;
      return false;
    };
    let top = 0;
    while (top < HEIGHT && !rowDiffers(top)) ++top;
    if (top === HEIGHT) return null;
    let bottom = HEIGHT - 1;
    while (!rowDiffers(bottom)) --bottom;
    let left = WIDTH - 1;
    let right = 0;
    for (let y = top; y <= bottom; ++y) {
      const row = y * WIDTH;
      for (let x = 0; x < left; ++x) if (last[row + x] !== frameBuffer[row + x]) { left = x; break; }
      for (let x = WIDTH - 1; x > right; --x) if (last[row + x] !== frameBuffer[row + x]) { right = x; break; }
    }
    return [top, bottom, Math.min(left, right), Math.max(left, right)];
  }

  // Shows the text screen's black, as when the monitor has no picture.
  blank() {
    this.context.fillStyle = '#000';
    this.context.fillRect(0, 0, this.canvas.width, this.canvas.height);
    this.fresh = true;
  }
}
