// The page's synthesizer: FluidSynth (js-synthesizer) in an AudioWorklet, with a General MIDI
// soundfont. Its audio starts with the page's first click or key, as browsers let a page make
// sound only after one; messages before that are not heard.
/* global JSSynth */

export class Synth {
  constructor() {
    this.context = null;
    this.synth = null;
    this.node = null;
    this.loaded = null;  // the promise of the current soundfont's loading
    this.fontId = -1;
    this.gain = null;
    this.muted = false;
    this.batch = [];  // [machine microseconds, message] of the step going on
  }

  get running() {
    return this.synth !== null;
  }

  // Makes the synthesizer ready with the soundfont's bytes; its audio waits for resume().
  async prepare(soundfont) {
    if (this.context === null) {
      this.context = new AudioContext({ latencyHint: 'interactive' });
      const worklet = this.context.audioWorklet;
      await worklet.addModule('libfluidsynth-2.4.6.js');
      await worklet.addModule('js-synthesizer.worklet.min.js');
      await worklet.addModule('synth-worklet.js');
      const synth = new JSSynth.AudioWorkletNodeSynthesizer();
      synth.init(this.context.sampleRate);
      this.node = synth.createAudioNode(this.context, {});
      this.gain = new GainNode(this.context, { gain: this.muted ? 0 : 1 });
      this.node.connect(this.gain).connect(this.context.destination);
      this.synth = synth;
    }
    if (this.fontId < 0) await this.useSoundfont(soundfont);
  }

  // Starts the audio; called within a user's gesture.
  resume() {
    if (this.context !== null && this.context.state !== 'running') this.context.resume();
  }

  // Silent or heard again at once; the synthesizer plays on either way.
  setMuted(muted) {
    this.muted = muted;
    if (this.gain !== null) this.gain.gain.setValueAtTime(muted ? 0 : 1, this.context.currentTime);
  }

  // Replaces the soundfont; the channels keep their settings. Throws when FluidSynth refuses it.
  async useSoundfont(bytes) {
    const previous = this.fontId;
    this.loaded = this.synth.loadSFont(bytes.slice().buffer);
    const id = await this.loaded;
    if (!(id >= 0)) throw new Error('FluidSynth could not read it');
    this.fontId = id;
    if (previous >= 0) await this.synth.unloadSFontAsync(previous);
    this.synth.midiSetChannelType(9, true);
  }

  // One complete MIDI message, as the resident driver made it, at machine time `us`; it goes
  // with the others of the same step when the step ends (flush()).
  message(us, bytes) {
    if (this.synth !== null) this.batch.push([us, bytes]);
  }

  // Sends the messages of the step that has ended.
  flush() {
    if (this.batch.length === 0) return;
    const batch = this.batch;
    this.batch = [];
    this.synth.callFunction('padstageMessages', batch).catch(() => {});
  }

  // Every voice stops at once.
  silence() {
    this.flush();
    if (this.synth !== null) this.synth.midiAllSoundsOff();
  }
}
