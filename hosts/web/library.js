// The page's side of the host (web.cpp): the page's clock, animation frames, the canvas.
mergeInto(LibraryManager.library, {
  // The page's clock: the time of the animation frames, less the time the page was
  // hidden. page.js tells of the page hidden and shown again through
  // Module.visibility(hidden).
  $webClock: {
    last: undefined,  // the time of the last animation frame
    step: 0,          // the clock's last step
    hiddenSince: undefined,
    hiddenFor: 0,     // milliseconds hidden since the last animation frame
  },
  $webClock__postset: 'Module["visibility"] = function (hidden) {' +
      '  var now = performance.now();' +
      '  if (hidden) { webClock.hiddenSince = now; }' +
      '  else if (webClock.hiddenSince !== undefined) {' +
      '    webClock.hiddenFor += now - webClock.hiddenSince;' +
      '    webClock.hiddenSince = undefined;' +
      '  }' +
      '};',

  // Suspends the machine until the browser's next animation frame; returns the
  // milliseconds the page's clock moves on by. The first frame is time 0. The time the
  // page was hidden does not count, so the picture goes on from where it stood with no
  // burst of catch-up; nor does a gap longer than a loaded computer keeps a page from
  // its frames (a debugger, a suspended laptop), which counts as one frame of the length
  // before.
  web_next_frame__deps: ['$webClock'],
  web_next_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      requestAnimationFrame(function (time) {
        var gap = webClock.last === undefined ? 0 : time - webClock.last;
        // A frame begun before the page was shown again carries the rest to the next.
        var hidden = Math.min(gap, webClock.hiddenFor);
        webClock.hiddenFor -= hidden;
        gap -= hidden;
        if (gap <= 1000) webClock.step = gap;
        webClock.last = time;
        wakeUp(webClock.step);
      });
    });
  },
  web_draw: function (pixels) {
    Module['draw'](pixels);
  },
});
