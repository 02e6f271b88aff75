// The page's synthesizer in its AudioWorklet: FluidSynth (js-synthesizer's Synthesizer, loaded
// into the worklet before this) renders each block, and the page's MIDI messages, sent in
// batches with the audio frame each is due at, are played at the block they fall in. The page
// hears nothing back but the answers to its requests.
/* global JSSynth, sampleRate, currentFrame */
import { playMessage } from './play-message.js';

const BLOCK = 128;

class PadstageSynth extends AudioWorkletProcessor {
  constructor() {
    super();
    this.synth = null;
    this.fontId = -1;
    this.queue = [];  // [frame, message or null for silence], in the order they came
    const ready = JSSynth.Synthesizer.waitForWasmInitialized().then(() => {
      this.synth = new JSSynth.Synthesizer();
      this.synth.init(sampleRate);
    });
    this.port.onmessage = ({ data }) => {
      ready.then(() => this.take(data)).then((value) => data.id !== undefined && this.port.postMessage({ id: data.id, value }),
        (e) => data.id !== undefined && this.port.postMessage({ id: data.id, error: e?.message || String(e) }));
    };
  }

  // A request from the page: { kind: 'soundfont', bytes } (answers its id), { kind: 'messages',
  // batch: [[frame, bytes], ...] }, { kind: 'silence' } (every voice stops now).
  async take(request) {
    switch (request.kind) {
      case 'soundfont': {
        const id = await this.synth.loadSFont(request.bytes);
        if (this.fontId >= 0) this.synth.unloadSFont(this.fontId);
        this.fontId = id;
        this.synth.midiSetChannelType(9, true);
        return id;
      }
      case 'messages':
        for (const entry of request.batch) this.queue.push(entry);
        return undefined;
      case 'silence':
        this.queue.length = 0;
        this.synth.midiAllSoundsOff();
        return undefined;
      default:
        throw new Error(`no such request: ${request.kind}`);
    }
  }

  process(_inputs, outputs) {
    if (this.synth === null) return true;
    const end = currentFrame + BLOCK;
    let played = 0;
    while (played < this.queue.length && this.queue[played][0] < end) playMessage(this.synth, this.queue[played++][1]);
    if (played) this.queue.splice(0, played);
    this.synth.render(outputs[0]);
    return true;
  }
}

registerProcessor('padstage-synth', PadstageSynth);
