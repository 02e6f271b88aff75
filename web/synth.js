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

  // One complete MIDI message, as the resident driver made it.
  message(m) {
    const s = this.synth;
    if (s === null) return;
    const channel = m[0] & 0x0f;
    switch (m[0] & 0xf0) {
      case 0x80: return s.midiNoteOff(channel, m[1]);
      case 0x90: return s.midiNoteOn(channel, m[1], m[2]);
      case 0xa0: return s.midiKeyPressure(channel, m[1], m[2]);
      case 0xb0: return s.midiControl(channel, m[1], m[2]);
      case 0xc0: return s.midiProgramChange(channel, m[1]);
      case 0xd0: return s.midiChannelPressure(channel, m[1]);
      case 0xe0: return s.midiPitchBend(channel, m[1] | (m[2] << 7));
      default: break;
    }
    if (m[0] === 0xf0 && m.length > 2) s.midiSysEx(m.subarray(1, m.length - 1));
    else if (m[0] === 0xff) s.midiSystemReset();
  }

  // Every voice stops at once.
  silence() {
    if (this.synth !== null) this.synth.midiAllSoundsOff();
  }
}
