// Plays one complete MIDI message, as the resident driver made it, on a js-synthesizer
// synthesizer (the page's worklet or a video's offline one); null stops every voice.
export function playMessage(synth, m) {
  if (m === null) return synth.midiAllSoundsOff();
  const channel = m[0] & 0x0f;
  switch (m[0] & 0xf0) {
    case 0x80: return synth.midiNoteOff(channel, m[1]);
    case 0x90: return synth.midiNoteOn(channel, m[1], m[2]);
    case 0xa0: return synth.midiKeyPressure(channel, m[1], m[2]);
    case 0xb0: return synth.midiControl(channel, m[1], m[2]);
    case 0xc0: return synth.midiProgramChange(channel, m[1]);
    case 0xd0: return synth.midiChannelPressure(channel, m[1]);
    case 0xe0: return synth.midiPitchBend(channel, m[1] | (m[2] << 7));
    default: break;
  }
  if (m[0] === 0xf0 && m.length > 2) synth.midiSysEx(m.subarray(1, m.length - 1));
  else if (m[0] === 0xff) synth.midiSystemReset();
  return undefined;
}
