// The page's synthesizer: FluidSynth (js-synthesizer's build) in an AudioWorklet of the page's own
// (synth-worklet.js), with a General MIDI soundfont. Its audio starts with the page's first click
// or key, as browsers let a page make sound only after one; messages before that are not heard.
// The messages of one step of the machine go to the worklet together, each with the audio frame
// it is due at.
export class Synth {
  // latencyHint: the AudioContext's, for the buffers between the synthesizer and the ear.
  constructor(latencyHint) {
    this.latencyHint = latencyHint;
    this.context = null;
    this.node = null;
    this.gain = null;
    this.fontId = -1;
    this.muted = false;
    this.batch = [];     // [audio frame, message] of the step going on
    this.requests = new Map();
    this.nextRequest = 0;
  }

  get running() {
    return this.node !== null;
  }

  // Makes the synthesizer ready with the soundfont's bytes; its audio waits for resume().
  async prepare(soundfont) {
    if (this.context === null) {
      this.context = new AudioContext({ latencyHint: this.latencyHint });
      const worklet = this.context.audioWorklet;
      await worklet.addModule('libfluidsynth-2.4.6.js');
      await worklet.addModule('js-synthesizer.worklet.min.js');
      await worklet.addModule('synth-worklet.js');
      this.node = new AudioWorkletNode(this.context, 'padstage-synth', { numberOfInputs: 0, outputChannelCount: [2] });
      this.node.port.onmessage = ({ data }) => this.answered(data);
      this.gain = new GainNode(this.context, { gain: this.muted ? 0 : 1 });
      this.node.connect(this.gain).connect(this.context.destination);
    }
    if (this.fontId < 0) await this.useSoundfont(soundfont);
  }

  // Starts the audio; called within a user's gesture.
  resume() {
    if (this.context !== null && this.context.state !== 'running') this.context.resume();
  }

  // Milliseconds from a message's time to its sound at the audio output (0 while no audio plays).
  get delayMs() {
    const context = this.context;
    if (context === null || context.state !== 'running') return 0;
    return 1000 * ((context.baseLatency || 0) + (context.outputLatency || 0));
  }

  // Stops the audio, and with it the synthesizer's work, until resume(); every voice stops.
  suspend() {
    if (this.context === null || this.context.state !== 'running') return;
    this.silence();
    this.context.suspend();
  }

  // Silent or heard again at once; the synthesizer plays on either way.
  setMuted(muted) {
    this.muted = muted;
    if (this.gain !== null) this.gain.gain.setValueAtTime(muted ? 0 : 1, this.context.currentTime);
  }

  // Replaces the soundfont; the channels keep their settings. Throws when FluidSynth refuses it.
  async useSoundfont(bytes) {
    const buffer = bytes.slice().buffer;
    this.fontId = await this.request({ kind: 'soundfont', bytes: buffer }, [buffer]);
  }

  // One complete MIDI message, as the resident driver made it (null: every voice stops), due at
  // the page's clock `atMs` (performance.now()); it goes with the others of the same step when
  // the step ends (flush()).
  message(atMs, bytes) {
    if (this.node === null) return;
    const seconds = this.context.currentTime + (atMs - performance.now()) / 1000;
    this.batch.push([Math.round(seconds * this.context.sampleRate), bytes]);
  }

  // Sends the messages of the step that has ended.
  flush() {
    if (this.batch.length === 0) return;
    this.node.port.postMessage({ kind: 'messages', batch: this.batch });
    this.batch = [];
  }

  // Every voice stops at once, and the messages not yet due are dropped.
  silence() {
    this.batch = [];
    if (this.node !== null) this.node.port.postMessage({ kind: 'silence' });
  }

  request(message, transfer) {
    const id = this.nextRequest++;
    return new Promise((resolve, reject) => {
      this.requests.set(id, { resolve, reject });
      this.node.port.postMessage({ ...message, id }, transfer);
    });
  }

  answered({ id, value, error }) {
    const request = this.requests.get(id);
    if (request === undefined) return;
    this.requests.delete(id);
    if (error === undefined) request.resolve(value);
    else request.reject(new Error(error));
  }
}

