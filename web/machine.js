// One run of the program in the page: a fresh instance of the module (padstage.js and its
// wasm), its files, its keys, its console and its end. A run that has ended is replaced by a new
// instance for the next, so every run starts from a machine just switched on.
/* global createPadstage */

// Where the kit's session is recorded in the machine's files.
const RECORDING = '/session.mid';

export class Run {
  // files: { song: {name, bytes} or null for the live kit, band: Map(name -> bytes),
  //         layout: name or null, record: true to keep the kit's session in RECORDING }
  // hooks: console(handle, text), videoMode(mode), midi(us, bytes), silence(us), ended(status),
  //        and for tests: driverCall(us, fn, byte), snapshotTimes (microseconds), snapshot(us)
  constructor(screen, files, hooks) {
    this.screen = screen;
    this.hooks = hooks;
    this.keys = [];
    this.midiIn = [];
    this.frames = [];
    this.wakeUp = null;
    this.mode = 3;
    this.module = null;
    this.memory = null;
    this.frameBuffer = 0;
    this.dac = 0;
    this.machineUs = 0;
    this.ended = false;
    this.snapshots = [...(hooks.snapshotTimes || [])].sort((a, b) => a - b);
    this.files = files;
  }

  async start() {
    const run = this;
    const live = this.files.song === null;
    const args = live ? ['--live', ...(this.files.record ? ['--record=' + RECORDING] : [])]
                      : [this.files.song.name];
    if (this.files.layout) args.push(this.files.layout);
    this.module = await createPadstage({
      page: this.pageSide(),
      noInitialRun: true,
      print: () => {},
      printErr: (text) => console.warn(text),
      preRun: [(module) => run.putFiles(module)],
      onExit: () => run.keepRecording(),
    });
    this.module.callMain(args);
  }

  // The song in the working folder under its own name, the band in /band/ where PADSTAGE points.
  putFiles(module) {
    const { FS, ENV } = module;
    FS.mkdir('/song');
    if (this.files.song) FS.writeFile('/song/' + this.files.song.name, this.files.song.bytes);
    FS.chdir('/song');
    FS.mkdir('/band');
    for (const [name, bytes] of this.files.band) FS.writeFile('/band/' + name, bytes);
    ENV.PADSTAGE = '/band/';
  }

  // The kit's recording, read from the machine's files when the session has ended.
  keepRecording() {
    try {
      this.recording = this.module.FS.readFile(RECORDING);
    } catch {
      this.recording = null;
    }
  }

  press(code) {
    if (this.ended) return;
    this.keys.push(code);
    this.wake();
  }

  // A message from a MIDI input (a MIDIMessageEvent or the like: data, timeStamp).
  midiMessage(message) {
    if (this.ended) return;
    this.midiIn.push(message);
    this.wake();
  }

  // Ends the machine's wait now: input has come. A microtask, not a timer: the browser runs
  // timers after the input's frame, which would put a frame's wait between a press and its pad.
  wake() {
    const wakeUp = this.wakeUp;
    if (wakeUp === null) return;
    this.wakeUp = null;
    clearTimeout(this.timer);
    queueMicrotask(wakeUp);
  }

  // The machine's time at its latest step, in microseconds.
  machineMicroseconds() {
    return this.machineUs;
  }

  // Views of the frame buffer and the DAC registers in the machine's memory as it is now.
  views() {
    const heap = this.module.HEAPU8;
    return [heap.subarray(this.frameBuffer, this.frameBuffer + 64000),
            heap.subarray(this.dac, this.dac + 768)];
  }

  // Draws the picture when the machine shows mode 13h; true when a frame was drawn.
  present() {
    if (this.memory === null || this.mode !== 0x13) return false;
    if (!this.screen.draw(...this.views())) return false;
    // Kept for the kit's latency; a run that never takes them keeps only the latest few.
    this.frames.push(performance.now());
    if (this.frames.length > 64) this.frames.shift();
    return true;
  }

  pageSide() {
    const run = this;
    const decoder = new TextDecoder('latin1');
    return {
      booted(frameBuffer, dac) {
        run.frameBuffer = frameBuffer;
        run.dac = dac;
        run.memory = true;
      },
      waitUntil(ms, machineUs, wakeUp) {
        run.machineUs = machineUs;
        run.wakeUp = () => {
          run.wakeUp = null;
          try {
            wakeUp();
          } catch (e) {
            // The program's end unwinds the module's stack as an ExitStatus.
            if (e?.name !== 'ExitStatus') throw e;
          }
        };
        if (run.keys.length || run.midiIn.length) run.wake();
        else run.timer = setTimeout(run.wakeUp, Math.max(0, ms - performance.now()));
      },
      takeFrame() {
        return run.frames.length ? run.frames.shift() : -1;
      },
      takeMidiIn() {
        return run.midiIn.length ? run.midiIn.shift() : null;
      },
      takeKey() {
        return run.keys.length ? run.keys.shift() : -2;
      },
      console(handle, bytes) {
        run.hooks.console(handle, decoder.decode(bytes));
      },
      videoMode(mode) {
        run.mode = mode;
        if (mode !== 0x13) run.screen.blank();
        run.hooks.videoMode(mode);
      },
      midi(us, bytes) {
        run.hooks.midi(us, bytes);
      },
      silence(us) {
        run.hooks.silence(us);
      },
      traces: typeof run.hooks.driverCall === 'function',
      driverCall(us, fn, byte) {
        run.hooks.driverCall(us, fn, byte);
      },
      nextSnapshotUs() {
        return run.snapshots.length ? run.snapshots[0] : -1;
      },
      takeSnapshot(us) {
        run.snapshots.shift();
        if (run.mode === 0x13) run.screen.draw(...run.views());
        else run.screen.blank();
        run.hooks.snapshot(us);
      },
      ended(status) {
        run.ended = true;
        run.hooks.ended(status);
      },
    };
  }
}
