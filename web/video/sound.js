// The sound of a video: the page's synthesizer (FluidSynth, js-synthesizer) rendered offline,
// each MIDI message taking effect at the sample of its machine time, and after the program's
// exit rung out until it has died away, as padstage-render's sound does.
/* global JSSynth */
import { playMessage } from '../play-message.js';

export const SAMPLE_RATE = 48000;
// Stretches of sound handed to the encoder.
const BLOCK = 4800;
// After the exit: made in quarter seconds, at most ten seconds, ended once every sample has
// stayed below -90 dBFS for 100 ms.
const TAIL_STRETCH = SAMPLE_RATE / 4;
const LONGEST_TAIL = 10 * SAMPLE_RATE;
const QUIET = 3.1622777e-5;
const QUIET_SAMPLES = SAMPLE_RATE / 10;

// The samples that fall before machine time `us`.
export const samplesBefore = (us) => Math.ceil((us * SAMPLE_RATE) / 1e6 - 1e-9);

export class OfflineSound {
  // `take(left, right, start)` gets each stretch made, planar, from sample `start`.
  constructor(take) {
    this.take = take;
    this.synth = null;
    this.made = 0;
  }

  async open(soundfont) {
    await JSSynth.waitForReady();
    this.synth = new JSSynth.Synthesizer();
    this.synth.init(SAMPLE_RATE);
    await this.synth.loadSFont(soundfont.slice().buffer);
    this.synth.midiSetChannelType(9, true);
  }

  message(us, bytes) {
    this.until(us);
    playMessage(this.synth, bytes);
  }

  silence(us) {
    this.until(us);
    this.synth.midiAllSoundsOff();
  }

  // Makes the sound up to machine time `us`.
  until(us) {
    const due = samplesBefore(us);
    while (this.made < due) this.make(Math.min(BLOCK, due - this.made));
  }

  make(count) {
    const left = new Float32Array(count), right = new Float32Array(count);
    this.synth.render([left, right]);
    this.take(left, right, this.made);
    this.made += count;
  }

  // Rings out after the exit at `us`; the number of samples made in all.
  ringOut(us) {
    this.until(us);
    let quiet = 0;
    for (let tail = 0; tail < LONGEST_TAIL;) {
      const count = Math.min(TAIL_STRETCH, LONGEST_TAIL - tail);
      const left = new Float32Array(count), right = new Float32Array(count);
      this.synth.render([left, right]);
      let keep = count;
      for (let i = 0; i < count; ++i) {
        const loud = Math.abs(left[i]) >= QUIET || Math.abs(right[i]) >= QUIET;
        quiet = loud ? 0 : quiet + 1;
        if (quiet === QUIET_SAMPLES) {
          keep = i + 1;
          break;
        }
      }
      this.take(left.subarray(0, keep), right.subarray(0, keep), this.made);
      this.made += keep;
      tail += keep;
      if (keep < count || quiet === QUIET_SAMPLES) break;
    }
    return this.made;
  }
}
