// The page's MIDI inputs (Web MIDI) for the live kit: the inputs there are, the one chosen (or
// all of them), and every message from it handed to a listener with the time it arrived.
export class MidiInputs {
  constructor(select, onChange) {
    this.select = select;
    this.onChange = onChange;
    this.access = null;
    this.listener = null;
    select.addEventListener('change', () => this.listen());
  }

  // Asks the browser for its MIDI inputs; throws an Error saying why there are none.
  async open() {
    if (this.access !== null) return;
    if (typeof navigator.requestMIDIAccess !== 'function')
      throw new Error('this browser has no Web MIDI');
    try {
      this.access = await navigator.requestMIDIAccess({ sysex: false });
    } catch (e) {
      throw new Error(`the browser gave no MIDI access (${e.message || e.name})`);
    }
    this.access.addEventListener('statechange', () => this.list());
    this.list();
  }

  // The chooser: every input by name, and all of them at once (or that there is none).
  list() {
    const chosen = this.select.value;
    this.select.replaceChildren(new Option(this.access.inputs.size ? 'All MIDI inputs' : 'no MIDI input', ''));
    for (const input of this.access.inputs.values()) this.select.append(new Option(input.name, input.id));
    this.select.value = [...this.select.options].some((o) => o.value === chosen) ? chosen : '';
    this.listen();
    this.onChange(this.access.inputs.size);
  }

  // Messages go to `listener(message)` (a MIDIMessageEvent: data, timeStamp); null: to none.
  setListener(listener) {
    this.listener = listener;
    this.listen();
  }

  listen() {
    if (this.access === null) return;
    for (const input of this.access.inputs.values()) {
      const wanted = this.listener !== null && (this.select.value === '' || this.select.value === input.id);
      input.onmidimessage = wanted ? (event) => this.listener(event) : null;
    }
  }
}
