// The page's side of a video run: the functions of video_page.h, handed on to the object that
// the page gives the module as `page` (see web/video/worker.js).
mergeInto(LibraryManager.library, {
  page_video_frames: function (count, graphics, changed, us) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.frames(count, graphics !== 0, changed !== 0, us, wakeUp);
    });
  },
  page_video_pass_length: function (us) {
    Module.page.passLength(us);
  },
  page_video_exit: function (us, status) {
    Module.page.exit(us, status);
  },
});
