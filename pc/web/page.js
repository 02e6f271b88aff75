// The page's side of the machine: the functions of page.h, handed on to the object that the page
// gives the module as `page` (see web/machine.js).
mergeInto(LibraryManager.library, {
  page_machine_booted: function (frameBuffer, dac) {
    Module.page.booted(frameBuffer, dac);
  },
  page_wait_until: function (ms, machineUs) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.waitUntil(ms, machineUs, wakeUp);
    });
  },
  page_picture: function (ms, bytes, length) {
    Module.page.picture(ms, HEAPU8.slice(bytes, bytes + length));
  },
  page_lead_ms: function () {
    return Module.page.leadMs;
  },
  page_take_key: function () {
    return Module.page.takeKey();
  },
  page_take_frame: function () {
    return Module.page.takeFrame();
  },
  page_take_midi_in: function (bytes, room, ms) {
    var message = Module.page.takeMidiIn();
    if (message === null) return 0;
    var length = Math.min(room, message.data.length);
    HEAPU8.set(message.data.subarray(0, length), bytes);
    HEAPF64[ms >> 3] = message.timeStamp;
    return length;
  },
  page_console: function (handle, text, length) {
    Module.page.console(handle, HEAPU8.slice(text, text + length));
  },
  page_video_mode: function (mode) {
    Module.page.videoMode(mode);
  },
  page_midi: function (us, bytes, length) {
    Module.page.midi(us, HEAPU8.slice(bytes, bytes + length));
  },
  page_silence: function (us) {
    Module.page.silence(us);
  },
  page_driver_call: function (us, fn, byte) {
    Module.page.driverCall(us, fn, byte);
  },
  page_traces: function () {
    return Module.page.traces ? 1 : 0;
  },
  page_next_snapshot_us: function () {
    return Module.page.nextSnapshotUs();
  },
  page_take_snapshot: function (us) {
    Module.page.takeSnapshot(us);
  },
  page_program_ended: function (status) {
    Module.page.ended(status);
  },
});
