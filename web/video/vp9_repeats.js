// A frame that shows the screen of the frame before needs no encoding in VP9: a one-byte frame
// tells the decoder to show again the reference slot that holds the picture. This follows the
// encoder's frames to know which slots hold the picture last shown.
// frame_marker 2, profile 0, show_existing_frame 1, then the slot: 0b1000_1sss.
const SHOW_EXISTING = 0x88;

export class Vp9Repeats {
  constructor() {
    this.holding = 0;  // a bit for each of the 8 reference slots holding the last shown picture
  }

  // Follows an encoded frame (one packet); false when its header says something this does not
  // follow (a superframe, an intra-only frame), after which no slot is known.
  see(bytes) {
    const last = bytes[bytes.length - 1];
    if ((last & 0xe0) === 0xc0) return this.unknown();
    let at = 0;
    const bit = () => (bytes[at >> 3] >> (7 - (at++ & 7))) & 1;
    const bits = (n) => { let v = 0; for (let i = 0; i < n; ++i) v = (v << 1) | bit(); return v; };
    if (bits(2) !== 2) return this.unknown();
    const profile = bit() | (bit() << 1);
    if (profile === 3) bit();
    if (bit()) {  // shows a slot again: it still holds what it held
      this.holding = 1 << bits(3);
      return true;
    }
    const key = bit() === 0;
    const shown = bit() === 1;
    const errorResilient = bit() === 1;
    if (key) {
      this.holding = 0xff;
      return true;
    }
    if (!shown && bit() === 1) return this.unknown();  // intra-only
    if (!errorResilient) bits(2);
    const refreshed = bits(8);
    this.holding = shown ? refreshed : this.holding & ~refreshed;
    return this.holding !== 0 || this.unknown();
  }

  unknown() {
    this.holding = 0;
    return false;
  }

  // The one-byte frame that shows the last picture again, or null when no slot is known to hold it.
  repeat() {
    if (this.holding === 0) return null;
    const slot = 31 - Math.clz32(this.holding & -this.holding);
    return Uint8Array.of(SHOW_EXISTING | slot);
  }
}
