// One run of the program in the page: a fresh instance of the module (padstage.js and its
// wasm), its files, its keys, its console and its end. A run that has ended is replaced by a new
// instance for the next, so every run starts from a machine just switched on; the wasm is
// fetched and compiled once for the page.
/* global createPadstage */

// Where the kit's session is recorded in the machine's files.
const RECORDING = '/session.mid';

let compiled = null;
function compiledModule() {
  if (compiled === null) {
    compiled = WebAssembly.compileStreaming(fetch('padstage.wasm')).catch((e) => {
      compiled = null;  // the next run tries again
      throw new Error(`the program could not be loaded (${e.message})`);
    });
  }
  return compiled;
}

// How far a song's machine runs ahead of the page's clock, so that it wakes once for a few steps;
// the live kit's runs on time, for the least delay from a hit to its sound.
export const LEAD_MS = 200;
// Half a refresh: a frame shows the pictures whose time comes before the middle of the refresh
// after the frame begins (when it is seen).
export const FRAME_SLACK_MS = 8;

// What ended a wait, as page_wait_until returns it.
const WOKEN_ON_TIME = 0;
const WOKEN_BY_INPUT = 1;
const SCREEN_BYTES = 64000;

export class Run {
  // files: { song: {name, bytes} or null for the live kit, band: Map(name -> bytes),
  //         layout: name or null, record: true to keep the kit's session in RECORDING }
  // hooks: console(handle, text), videoMode(mode), midi(us, bytes), silence(us), ended(status),
  //        soundDelayMs() (how much later than its time a sound is heard: its picture waits as long),
  //        stepped() (a step's messages are all given), changed(atMs) (a new picture, to be shown
  //        at the page's clock atMs), failed(error), and for tests: driverCall(us, fn, byte),
  //        snapshotTimes (microseconds), snapshot(us)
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
    this.clock = { ms: performance.now(), us: 0 };  // the page's clock at a machine time
    this.ended = false;
    this.failed = false;
    this.held = [];    // { atMs, bytes }: pictures of steps run ahead, shown when their time comes
    this.shown = null; // the picture on the canvas (frame buffer and DAC)
    this.shownAtMs = 0; // and the page's time it is the machine's picture at
    this.snapshots = [...(hooks.snapshotTimes || [])].sort((a, b) => a - b);
    this.files = files;
  }

  async start() {
    const run = this;
    const live = this.files.song === null;
    const args = live ? ['--live', ...(this.files.record ? ['--record=' + RECORDING] : [])]
                      : [this.files.song.name];
    if (this.files.layout) args.push(this.files.layout);
    try {
      const wasm = await compiledModule();
      this.module = await createPadstage({
        page: this.pageSide(),
        noInitialRun: true,
        print: () => {},
        printErr: (text) => console.warn(text),
        instantiateWasm: (imports, done) => {
          WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm),
            (e) => run.fail(e));
          return {};
        },
        preRun: [(module) => run.putFiles(module)],
        onExit: () => run.keepRecording(),
      });
      this.guard(() => this.module.callMain(args));
    } catch (e) {
      this.fail(e);
    }
  }

  // Runs a step of the program; anything but its end thrown from it ends the run.
  guard(step) {
    try {
      step();
    } catch (e) {
      // The program's end unwinds the module's stack as an ExitStatus.
      if (e?.name !== 'ExitStatus') this.fail(e);
    }
  }

  // The run cannot go on (its module could not be fetched, or something in it threw).
  fail(error) {
    if (this.ended) return;
    this.ended = true;
    this.failed = true;
    clearTimeout(this.timer);
    this.wakeUp = null;
    this.hooks.failed(error instanceof Error ? error : new Error(String(error)));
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
    queueMicrotask(() => wakeUp(WOKEN_BY_INPUT));
  }

  // The machine's time at its latest step, in microseconds.
  machineMicroseconds() {
    return this.machineUs;
  }

  // The page's clock (performance.now()) when the machine's time is `us`.
  pageMs(us) {
    return this.clock.ms + (us - this.clock.us) / 1000;
  }

  // Views of the frame buffer and the DAC registers in the machine's memory as it is now.
  views() {
    const heap = this.module.HEAPU8;
    return [heap.subarray(this.frameBuffer, this.frameBuffer + 64000),
            heap.subarray(this.dac, this.dac + 768)];
  }

  // True while pictures wait for their time to be shown.
  get holding() {
    return this.held.length > 0;
  }

  // The page's time of the next picture waiting to be shown.
  nextPictureMs() {
    return this.held[0].atMs;
  }

  // Draws, when the machine shows mode 13h, the latest picture whose time has come by now or comes
  // nearer the refresh that a frame begun at `frameMs` is seen at than the next (or the one shown
  // again after the canvas was cleared); true when a frame was drawn.
  present(frameMs = performance.now()) {
    if (this.memory === null || this.mode !== 0x13) return false;
    const due = Math.max(performance.now(), frameMs + FRAME_SLACK_MS);
    while (this.held.length && this.held[0].atMs <= due) {
      const { atMs, bytes } = this.held.shift();
      this.shown = bytes;
      this.shownAtMs = atMs;
    }
    if (this.shown === null) return false;
    if (!this.screen.draw(this.shown.subarray(0, SCREEN_BYTES), this.shown.subarray(SCREEN_BYTES))) return false;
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
      leadMs: run.files.song === null ? 0 : LEAD_MS,
      // A picture of a step, shown when its time comes (a song's once its sound is heard).
      picture(atMs, bytes) {
        const shownAtMs = atMs + (run.hooks.soundDelayMs?.() ?? 0);
        run.held.push({ atMs: shownAtMs, bytes });
        run.hooks.changed?.(shownAtMs);
      },
      waitUntil(ms, machineUs, wakeUp) {
        run.machineUs = machineUs;
        run.clock = { ms, us: machineUs };
        run.hooks.stepped?.();
        run.wakeUp = (how) => {
          run.wakeUp = null;
          // Input ends the wait early: the machine's step is now, not at the time it waited
          // for, and what the input makes sounds at once rather than when the wait would have ended.
          if (how === WOKEN_BY_INPUT) run.clock.ms = Math.min(run.clock.ms, performance.now());
          if (!run.failed) run.guard(() => wakeUp(how));
        };
        if (run.keys.length || run.midiIn.length) run.wake();
        // A timer rounds its delay down to whole milliseconds: rounded up, it never ends early.
        else run.timer = setTimeout(() => run.wakeUp?.(WOKEN_ON_TIME), Math.max(0, Math.ceil(ms - performance.now())));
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
