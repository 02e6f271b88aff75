// Makes a video in a worker of its own: the program on the simulated PC in machine time (the
// page's module in its --video mode), its frames painted and encoded as they fall due, its MIDI
// messages played on the synthesizer offline, both muxed into one file in memory. Nothing is
// handed back until the file is whole; the page ends the worker to cancel.
//
// In: { song: {name, bytes}, band: [[name, bytes]], layout, soundfont, format: 'webm' | 'mp4',
//       width, height, fps: {num, den} }
// Out: {type: 'console', handle, text}, {type: 'progress', us, passUs},
//      {type: 'done', bytes, frames, samples}, {type: 'failed', message}
/* global createPadstage */
import * as Mediabunny from '../mediabunny.js';
import { FramePainter } from './picture.js';
import { OfflineSound, SAMPLE_RATE } from './sound.js';
import { Vp9Track } from './vp9_track.js';

// The page's classic scripts (the module, FluidSynth, js-synthesizer), run in the
// worker's global scope as a page's script tags would run them.
async function load(url) {
  const response = await fetch(new URL(url, import.meta.url));
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  (0, eval)(await response.text());
}

const CODECS = { webm: { video: 'vp9', audio: 'opus' }, mp4: { video: 'avc', audio: 'aac' } };

// Bits a second for the picture: enough for each VGA pixel's block to keep its colour.
const videoBitrate = (width, height) => Math.round(width * height * 4);

// The number of frames at `fps` that fall before sample `samples`.
const framesBeforeSample = (samples, fps) =>
  Number((BigInt(samples) * BigInt(fps.num) + BigInt(SAMPLE_RATE) * BigInt(fps.den) - 1n) /
         (BigInt(SAMPLE_RATE) * BigInt(fps.den)));

// The samples of look-ahead an Opus encoder puts before the sound (its pre-skip at 48 kHz).
const OPUS_PRE_SKIP = 312;

// The silence made before sample 0 so that the sound track, its encoder's look-ahead included,
// begins one frame before the picture. Players and FFmpeg's tools count a file's time from its
// earliest instant; the look-ahead alone (6.5 ms) would put every frame near the middle between
// two instants of the rate (at 70.086 Hz), where timestamps to the millisecond fall either way.
const leadSamples = (fps, format) =>
  format === 'webm' ? Math.max(0, Math.round((SAMPLE_RATE * fps.den) / fps.num) - OPUS_PRE_SKIP) : 0;

class VideoRun {
  constructor(job) {
    this.job = job;
    this.painter = new FramePainter(job.width, job.height);
    this.frames = 0;          // handed to the encoder
    this.picture = null;      // the screen's frame now
    this.graphics = null;     // the last frame shown in mode 13h
    this.shown = null;        // the picture last encoded, as a frame
    this.encoded = null;      // the picture of the last frame given to the encoder
    this.vp9 = null;
    this.audioQueue = [];
    this.lastProgress = 0;
    this.exit = null;
    this.memory = null;
  }

  async start() {
    const { job } = this;
    const codecs = CODECS[job.format];
    this.output = new Mediabunny.Output({
      format: job.format === 'webm' ? new Mediabunny.WebMOutputFormat() : new Mediabunny.Mp4OutputFormat({ fastStart: 'in-memory' }),
      target: new Mediabunny.BufferTarget(),
    });
    const bitrate = videoBitrate(job.width, job.height);
    if (codecs.video === 'vp9') {
      this.video = new Mediabunny.EncodedVideoPacketSource('vp9');
      this.vp9 = new Vp9Track(this.video, { width: job.width, height: job.height, bitrate, fps: job.fps });
    } else {
      this.video = new Mediabunny.VideoSampleSource({
        codec: codecs.video, bitrate, keyFrameInterval: 5, latencyMode: 'realtime',
      });
    }
    // The rate makes the muxer state each frame's duration and put frame n at n / rate, to the
    // millisecond a WebM counts in.
    this.output.addVideoTrack(this.video, { frameRate: job.fps.num / job.fps.den });
    this.audio = new Mediabunny.AudioSampleSource({ codec: codecs.audio, bitrate: 192000 });
    this.output.addAudioTrack(this.audio);
    this.sound = new OfflineSound((left, right, start) => this.audioQueue.push({ left, right, start }));
    const lead = leadSamples(job.fps, job.format);
    if (lead) this.audioQueue.push({ left: new Float32Array(lead), right: new Float32Array(lead), start: -lead });
    await this.sound.open(job.soundfont);
    await this.output.start();
    const exited = new Promise((resolve) => { this.exited = resolve; });
    const module = await createPadstage({
      page: this.pageSide(),
      noInitialRun: true,
      print: () => {},
      printErr: () => {},
      locateFile: (name) => new URL('../' + name, import.meta.url).href,
      preRun: [(m) => this.putFiles(m)],
      onAbort: (what) => this.fail(`the program stopped: ${what}`),
    });
    this.module = module;
    const args = ['--video', String(job.fps.num), String(job.fps.den), job.song.name];
    if (job.layout) args.push(job.layout);
    try {
      module.callMain(args);
    } catch (e) {
      if (e?.name !== 'ExitStatus') throw e;
    }
    await exited;
    return this.finish();
  }

  putFiles(module) {
    const { FS, ENV } = module;
    FS.mkdir('/song');
    FS.writeFile('/song/' + this.job.song.name, this.job.song.bytes);
    FS.chdir('/song');
    FS.mkdir('/band');
    for (const [name, bytes] of this.job.band) FS.writeFile('/band/' + name, bytes);
    ENV.PADSTAGE = '/band/';
  }

  pageSide() {
    const run = this;
    const decoder = new TextDecoder('latin1');
    return {
      booted(frameBuffer, dac) {
        run.memory = { frameBuffer, dac };
      },
      frames(count, graphics, changed, us, wakeUp) {
        run.takeFrames(count, graphics, changed, us).then(() => {
          try {
            wakeUp();
          } catch (e) {
            if (e?.name !== 'ExitStatus') throw e;
          }
        }, (e) => run.fail(e.message));
      },
      passLength(us) {
        run.passUs = us;
      },
      exit(us, status) {
        run.exit = { us, status };
        run.exited();
      },
      console(handle, bytes) {
        postMessage({ type: 'console', handle, text: decoder.decode(bytes) });
      },
      midi(us, bytes) {
        run.sound.message(us, bytes);
      },
      silence(us) {
        run.sound.silence(us);
      },
    };
  }

  screenNow(graphics, changed) {
    if (changed || this.picture === null) {
      if (graphics) {
        const heap = this.module.HEAPU8;
        const { frameBuffer, dac } = this.memory;
        this.picture = this.painter.paint(heap.subarray(frameBuffer, frameBuffer + 64000),
          heap.subarray(dac, dac + 768));
        this.graphics = this.picture;
      } else {
        this.picture = this.painter.black();
      }
    }
    return this.picture;
  }

  async takeFrames(count, graphics, changed, us) {
    const picture = this.screenNow(graphics, changed);
    this.sound.until(us);
    await this.encode(picture, count);
    this.progress(us);
  }

  // Each picture becomes a frame once; its repeats share its pixels.
  frameOf(picture) {
    if (this.shown?.picture !== picture) {
      this.shown?.frame.close();
      const { width, height } = this.job;
      this.shown = { picture, frame: new VideoFrame(picture, {
        format: 'I420', codedWidth: width, codedHeight: height, timestamp: 0,
        colorSpace: { primaries: 'bt470bg', transfer: 'bt709', matrix: 'bt470bg', fullRange: false },
      }) };
    }
    return this.shown.frame;
  }

  async encode(picture, count) {
    const { fps } = this.job;
    const frame = this.frameOf(picture);
    const duration = fps.den / fps.num;
    for (let i = 0; i < count; ++i, ++this.frames) {
      const timestamp = this.frames * duration;
      if (this.vp9) {
        await this.vp9.add(frame, timestamp, duration, picture !== this.encoded);
        this.encoded = picture;
        continue;
      }
      const sample = new Mediabunny.VideoSample(new VideoFrame(frame, {
        timestamp: Math.round(timestamp * 1e6), duration: Math.round(duration * 1e6),
      }));
      await this.video.add(sample);
      sample.close();
    }
    await this.flushSound();
  }

  async flushSound() {
    while (this.audioQueue.length) {
      const { left, right, start } = this.audioQueue.shift();
      const data = new Float32Array(left.length * 2);
      data.set(left, 0);
      data.set(right, left.length);
      const sample = new Mediabunny.AudioSample({
        data, format: 'f32-planar', numberOfChannels: 2, sampleRate: SAMPLE_RATE,
        timestamp: start / SAMPLE_RATE,
      });
      await this.audio.add(sample);
      sample.close();
    }
  }

  progress(us) {
    const now = performance.now();
    if (now - this.lastProgress < 100) return;
    this.lastProgress = now;
    postMessage({ type: 'progress', us, passUs: this.passUs ?? -1 });
  }

  // After the exit the sound rings out and the pictures hold the last one shown in mode 13h.
  async finish() {
    if (this.failed) throw this.failed;
    if (this.exit.status !== 0) throw new Error(`the program ended with status ${this.exit.status}`);
    const samples = this.sound.ringOut(this.exit.us);
    const total = framesBeforeSample(samples, this.job.fps);
    const held = this.graphics ?? this.painter.black();
    await this.encode(held, Math.max(0, total - this.frames));
    await this.flushSound();
    await this.vp9?.finish();
    await this.output.finalize();
    this.shown?.frame.close();
    return { bytes: this.output.target.buffer, frames: this.frames, samples };
  }

  fail(message) {
    this.failed ??= new Error(message);
    this.exited?.();
  }
}

onmessage = async (event) => {
  try {
    for (const script of ['../padstage.js', '../libfluidsynth-2.4.6.js', '../js-synthesizer.min.js']) await load(script);
    const run = new VideoRun(event.data);
    const made = await run.start();
    postMessage({ type: 'done', ...made }, [made.bytes]);
  } catch (e) {
    postMessage({ type: 'failed', message: e.message });
  }
};
