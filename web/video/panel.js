// "Make a video": the panel that asks for the form of the video, runs the worker that makes it
// and saves the file, with its progress, the time left and Cancel. A cancelled or failed video
// leaves nothing to save, and the page plays on meanwhile.
const $ = (id) => document.getElementById(id);

// The VGA's refresh, 25.175 MHz / (800 x 449), as padstage-render takes it; and the rates sites
// take.
const RATES = { vga: { num: 125875, den: 1796 }, 60: { num: 60, den: 1 }, 30: { num: 30, den: 1 } };

export class VideoPanel {
  // choice() resolves to { song, band: Map, layout, soundfont: bytes } or throws with a message;
  // note(text) shows a message in the page's panel.
  constructor({ choice, note }) {
    this.choice = choice;
    this.note = note;
    this.worker = null;
    this.saved = null;  // { name, url }
    this.dialog = $('video-dialog');
    $('video').addEventListener('click', () => this.open());
    $('video-start').addEventListener('click', () => this.start());
    $('video-cancel').addEventListener('click', () => this.cancel());
    $('video-close').addEventListener('click', () => this.close());
    this.formats = this.findFormats();
  }

  // WebM everywhere; MP4 where the browser has both its encoders.
  async findFormats() {
    const select = $('video-format');
    const { canEncodeAudio, canEncodeVideo } = await import('../mediabunny.js');
    const mp4 = await canEncodeVideo('avc', { width: 1920, height: 1080 }) &&
                await canEncodeAudio('aac', { numberOfChannels: 2, sampleRate: 48000 });
    const option = select.querySelector('option[value=mp4]');
    option.disabled = !mp4;
    option.textContent = mp4 ? 'MP4 (H.264, AAC)' : 'MP4 (H.264, AAC): not in this browser';
  }

  // The panel as it was left: a video being made goes on while the panel is closed.
  open() {
    if (this.worker === null && this.saved === null) this.show('');
    if (!this.dialog.open) this.dialog.showModal();
  }

  close() {
    this.dialog.close();
  }

  show(text, progress = null) {
    $('video-state').textContent = text;
    const bar = $('video-progress');
    bar.hidden = progress === null;
    if (progress !== null) bar.value = progress;
    const busy = this.worker !== null;
    $('video-start').disabled = busy;
    $('video-cancel').disabled = !busy;
    for (const id of ['video-format', 'video-size', 'video-rate']) $(id).disabled = busy;
  }

  async start() {
    if (this.worker !== null) return;
    this.forget();
    let choice;
    try {
      choice = await this.choice();
    } catch (e) {
      this.show(e.message);
      return;
    }
    const format = $('video-format').value;
    const [width, height] = $('video-size').value.split('x').map(Number);
    const fps = RATES[$('video-rate').value];
    const name = choice.song.name.replace(/\.[^.]*$/, '') + '.' + format;
    const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    this.worker = worker;
    const began = performance.now();
    this.show('Starting…', 0);
    worker.onmessage = ({ data }) => {
      if (this.worker !== worker) return;
      if (data.type === 'console') this.note(data.text, data.handle);
      else if (data.type === 'progress') this.progress(data, began);
      else if (data.type === 'done') this.done(name, format, data, began);
      else if (data.type === 'failed') this.failed(data.message);
    };
    worker.onerror = (event) => this.failed(event.message || 'the video worker stopped');
    worker.postMessage({
      song: choice.song, band: [...choice.band], layout: choice.layout, soundfont: choice.soundfont,
      format, width, height, fps,
    });
  }

  progress({ us, passUs }, began) {
    if (passUs <= 0) {
      this.show(`Making the video: ${(us / 1e6).toFixed(1)} s done`, null);
      return;
    }
    const part = Math.min(1, us / passUs);
    const elapsed = (performance.now() - began) / 1000;
    const left = part > 0.02 ? Math.max(0, Math.round((elapsed * (1 - part)) / part)) : null;
    const speed = elapsed > 0 ? (us / 1e6 / elapsed).toFixed(1) : '';
    this.show(`Making the video: ${(us / 1e6).toFixed(1)} of ${(passUs / 1e6).toFixed(1)} s` +
      (left === null ? '' : `, about ${left} s left`) + (speed ? ` (${speed}× real time)` : ''), part);
  }

  done(name, format, data, began) {
    this.stopWorker();
    const seconds = (performance.now() - began) / 1000;
    const blob = new Blob([data.bytes], { type: format === 'webm' ? 'video/webm' : 'video/mp4' });
    const url = URL.createObjectURL(blob);
    this.saved = { name, url };
    const link = $('video-save');
    link.href = url;
    link.download = name;
    link.textContent = `Save ${name} again`;
    link.hidden = false;
    const length = data.samples / 48000;
    this.show(`Made ${name}: ${length.toFixed(1)} s, ${data.frames} frames, ` +
      `${(blob.size / 1e6).toFixed(1)} MB in ${seconds.toFixed(1)} s ` +
      `(${(length / seconds).toFixed(1)}× real time).`);
    window.padstage?.test.onVideo?.({ name, frames: data.frames, samples: data.samples, size: blob.size, seconds });
    link.click();
  }

  failed(message) {
    this.stopWorker();
    this.show(`The video could not be made: ${message}. Nothing was saved.`);
  }

  cancel() {
    if (this.worker === null) return;
    this.stopWorker();
    this.show('Cancelled: nothing was saved.');
  }

  stopWorker() {
    this.worker?.terminate();
    this.worker = null;
  }

  // The last video's file is given back when another is begun.
  forget() {
    if (this.saved) URL.revokeObjectURL(this.saved.url);
    this.saved = null;
    $('video-save').hidden = true;
  }
}
