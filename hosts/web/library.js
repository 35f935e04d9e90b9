// The page's side of the host (web.cpp): animation frames and the canvas.
mergeInto(LibraryManager.library, {
  web_next_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      requestAnimationFrame(wakeUp);
    });
  },
  web_draw: function (pixels) {
    Module['draw'](pixels);
  },
});
