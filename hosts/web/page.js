// The page: starts the fire, hands it keys, clicks and taps, and starts it again after
// it ends. The address's #frames=N runs exactly N frames on a virtual clock.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const note = document.getElementById('note');
  const asked = /^#frames=(\d+)$/.exec(location.hash);
  const frames = asked ? Number(asked[1]) : -1;

  let machine = null;  // the running module, null once the fire has ended
  let runs = 0;
  let status = null;

  async function start() {
    note.hidden = true;
    status = null;
    let picture = null;  // the machine's pixels in place: its memory never grows
    const module = await createTorvex({
      draw: function (pixels) {
        if (!picture) {
          const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, pixels, 320 * 200 * 4);
          picture = new ImageData(bytes, 320, 200);
        }
        context.putImageData(picture, 0, 0);
      },
    });
    machine = module;
    runs++;
    status = await module.ccall('torvex_run', 'number', ['number'], [frames], {async: true});
    machine = null;
    note.hidden = false;
  }

  // A key for the machine; true if it took it.
  function key(text, code, event) {
    const modifiers = (event && event.ctrlKey ? 1 : 0) | (event && event.altKey ? 2 : 0) |
        (event && event.shiftKey ? 4 : 0) |
        (event && event.getModifierState('AltGraph') ? 8 : 0);
    machine.stringToUTF8(text, machine._torvex_key_text(), 64);
    machine.stringToUTF8(code, machine._torvex_key_code(), 64);
    return machine._torvex_key(modifiers) !== 0;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      document.documentElement.requestFullscreen();
    }
  }

  document.addEventListener('keydown', function (event) {
    if (event.altKey && event.key === 'Enter') {
      toggleFullScreen();
      event.preventDefault();
    } else if (machine) {
      if (key(event.key, event.code, event)) event.preventDefault();
    } else if (status !== null && !event.repeat &&
               !/^(Control|Alt|Shift|Meta|AltGraph)$/.test(event.key)) {
      start();
      event.preventDefault();
    }
  });
  // The machine stands still while the page is hidden and goes on from there.
  document.addEventListener('visibilitychange', function () {
    if (machine) machine.visibility(document.hidden);
  });
  document.addEventListener('pointerdown', function (event) {
    if (!event.isPrimary) return;
    if (machine) {
      key(' ', '', null);
    } else if (status !== null) {
      start();
    }
  });

  window.torvex = {
    refreshes: function () { return machine ? machine._torvex_refreshes() : 0; },
    // Milliseconds the machine computed per refresh, since the last call.
    frameTime: function () { return machine ? machine._torvex_frame_ms() : 0; },
    runs: function () { return runs; },
    // The exit status of the run that ended, or null while one runs.
    status: function () { return status; },
  };
  start();
})();
