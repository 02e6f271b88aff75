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
  }

  get running() {
    return this.synth !== null;
  }

  // Makes the synthesizer ready with the soundfont's bytes; its audio waits for resume().
  async prepare(soundfont) {
    if (this.context === null) {
      // The smallest output buffer the browser offers: a pad struck by hand must sound within a
      // frame or so ('interactive' leaves some 40 ms of buffers between the synthesizer and
      // the ear, this some 11).
      this.context = new AudioContext({ latencyHint: 0 });
      const worklet = this.context.audioWorklet;
      await worklet.addModule('libfluidsynth-2.4.6.js');
      await worklet.addModule('js-synthesizer.worklet.min.js');
      const synth = new JSSynth.AudioWorkletNodeSynthesizer();
      synth.init(this.context.sampleRate);
      this.node = synth.createAudioNode(this.context, {});
      this.node.connect(this.context.destination);
      this.synth = synth;
    }
    if (this.fontId < 0) await this.useSoundfont(soundfont);
  }

  // Starts the audio; called within a user's gesture.
  resume() {
    if (this.context !== null && this.context.state !== 'running') this.context.resume();
  }

  // Replaces the soundfont; the channels keep their settings.
  async useSoundfont(bytes) {
    const previous = this.fontId;
    this.loaded = this.synth.loadSFont(bytes.slice().buffer);
    this.fontId = await this.loaded;
    if (previous >= 0) await this.synth.unloadSFontAsync(previous);
    this.synth.midiSetChannelType(9, true);
  }

  // One complete MIDI message, as the resident driver made it.
  message(m) {
    if (this.synth !== null) playMessage(this.synth, m);
  }

  // Every voice stops at once.
  silence() {
    if (this.synth !== null) this.synth.midiAllSoundsOff();
  }
}

// Plays one complete MIDI message on a js-synthesizer synthesizer (in a worklet or offline).
export function playMessage(s, m) {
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
