// The VP9 picture of a video through the browser's encoder: each new picture is encoded once,
// and a frame that shows the picture of the frame before is a one-byte frame showing it again,
// so the encoder works once per screen change. A key frame comes at least every few seconds.
/* global VideoEncoder, VideoFrame */
import { EncodedPacket } from '../mediabunny.js';
import { Vp9Repeats } from './vp9_repeats.js';

const KEY_SECONDS = 5;
const MOST_QUEUED = 4;

export class Vp9Track {
  // source: mediabunny's EncodedVideoPacketSource('vp9').
  constructor(source, { width, height, bitrate, fps }) {
    this.source = source;
    this.repeats = new Vp9Repeats();
    this.entries = [];  // in decode order: { timestamp, duration, chunk (when encoded), meta, repeat }
    this.error = null;
    this.lastKey = -Infinity;
    this.encoder = new VideoEncoder({
      output: (chunk, meta) => this.encoded(chunk, meta),
      error: (e) => { this.error ??= e; },
    });
    this.encoder.configure({ codec: 'vp09.00.10.08', width, height, bitrate,
      framerate: fps.num / fps.den, latencyMode: 'realtime' });
  }

  // A frame at `timestamp` for `duration` seconds showing `frame` (a VideoFrame), which is
  // `fresh` when it differs from the picture of the frame before.
  async add(frame, timestamp, duration, fresh) {
    if (this.error) throw this.error;
    const key = timestamp - this.lastKey >= KEY_SECONDS;
    if (fresh || key) {
      this.entries.push({ timestamp, duration, chunk: null });
      const copy = new VideoFrame(frame, { timestamp: Math.round(timestamp * 1e6), duration: Math.round(duration * 1e6) });
      this.encoder.encode(copy, { keyFrame: key });
      copy.close();
      if (key) this.lastKey = timestamp;
    } else {
      this.entries.push({ timestamp, duration, repeat: true });
    }
    while (this.encoder.encodeQueueSize > MOST_QUEUED && !this.error)
      await new Promise((done) => this.encoder.addEventListener('dequeue', done, { once: true }));
    await this.write();
  }

  encoded(chunk, meta) {
    const entry = this.entries.find((e) => !e.repeat && e.chunk === null);
    if (!entry) {
      this.error ??= new Error('the VP9 encoder gave more frames than it was given');
      return;
    }
    entry.chunk = chunk;
    entry.meta = meta;
  }

  // Hands the muxer every frame ready, in order.
  async write() {
    while (this.entries.length && (this.entries[0].repeat || this.entries[0].chunk !== null)) {
      const entry = this.entries.shift();
      if (entry.repeat) {
        const bytes = this.repeats.repeat();
        if (bytes === null) throw new Error('the VP9 encoder\'s frames could not be followed');
        await this.source.add(new EncodedPacket(bytes, 'delta', entry.timestamp, entry.duration));
        continue;
      }
      const bytes = new Uint8Array(entry.chunk.byteLength);
      entry.chunk.copyTo(bytes);
      this.repeats.see(bytes);
      await this.source.add(new EncodedPacket(bytes, entry.chunk.type, entry.timestamp, entry.duration), entry.meta);
    }
  }

  async finish() {
    await this.encoder.flush();
    if (this.error) throw this.error;
    await this.write();
    if (this.entries.length) throw new Error('the VP9 encoder left frames unencoded');
    this.encoder.close();
  }
}
