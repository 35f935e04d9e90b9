// The page: starts the fire, hands it keys, clicks and taps, and starts it again after
// it ends. The address's #frames=N runs exactly N frames on a virtual clock.
(function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const note = document.getElementById('note');
  const endedText = note.textContent;
  // The most frames the virtual clock counts: past them the key would come at a time
  // its 64-bit nanoseconds cannot hold (torvex-record takes the same).
  const maxFrames = 646432046291n;

  function say(text) {
    note.textContent = text;
    note.hidden = false;
  }

  // -1 on the page's clock, N for #frames=N, or null (said on the page) for a count
  // that cannot be run.
  function framesAsked() {
    if (!location.hash.startsWith('#frames=')) return -1;
    const given = location.hash.slice('#frames='.length);
    if (/^\d+$/.test(given) && BigInt(given) <= maxFrames) return Number(given);
    let shown = given;
    try {
      shown = decodeURIComponent(given);
    } catch (e) {
      // shown as the address has it
    }
    say(`#frames=${shown}: the number of frames is a whole number from 0 to ${maxFrames}. ` +
        'Without #frames= the fire runs in real time.');
    return null;
  }
  const frames = framesAsked();

  let machine = null;  // the running module, null once the fire has ended
  let runs = 0;
  let status = null;
  let failed = false;   // the module could not be loaded: nothing more to start
  const typedAhead = [];  // keys pressed while the module loads, for the machine

  // The module, or null once it has said on the page why it could not be loaded.
  async function load(options) {
    try {
      return await createTorvex(options);
    } catch (error) {
      failed = true;
      // index.html fetches torvex.wasm, which a browser does not do from file://;
      // torvex.html holds it.
      say(location.protocol === 'file:' ?
          'This page cannot load torvex.wasm from a file. Open torvex.html, beside it, ' +
          'which holds everything, or serve this folder over HTTP.' :
          `The fire cannot be loaded: ${error && error.message ? error.message : error}`);
      return null;
    }
  }

  async function start() {
    note.hidden = true;
    status = null;
    let picture = null;  // the machine's pixels in place: its memory never grows
    const module = await load({
      draw: function (pixels) {
        if (!picture) {
          const bytes = new Uint8ClampedArray(module.HEAPU8.buffer, pixels, 320 * 200 * 4);
          picture = new ImageData(bytes, 320, 200);
        }
        context.putImageData(picture, 0, 0);
      },
    });
    if (!module) return;
    machine = module;
    runs++;
    // The machine runs until its first wait: then it takes what was typed meanwhile,
    // and the program finds it at its first look, as a key typed ahead.
    const run = module.ccall('torvex_run', 'number', ['number'], [frames], {async: true});
    for (const k of typedAhead.splice(0)) key(k.text, k.code, k.modifiers);
    status = await run;
    machine = null;
    say(endedText);
  }

  // The modifiers as torvex_key takes them.
  function modifiersOf(event) {
    return (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.shiftKey ? 4 : 0) |
        (event.getModifierState('AltGraph') ? 8 : 0);
  }

  // A key for the machine; true if it took it.
  function key(text, code, modifiers) {
    machine.stringToUTF8(text, machine._torvex_key_text(), 64);
    machine.stringToUTF8(code, machine._torvex_key_code(), 64);
    return machine._torvex_key(modifiers) !== 0;
  }

  // While the module loads, what a key or a tap would give the machine.
  function loading() { return !machine && status === null && !failed && frames !== null; }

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
      if (key(event.key, event.code, modifiersOf(event))) event.preventDefault();
    } else if (loading()) {
      if (!event.repeat) {
        typedAhead.push({text: event.key, code: event.code, modifiers: modifiersOf(event)});
      }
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
      key(' ', '', 0);
    } else if (loading()) {
      typedAhead.push({text: ' ', code: '', modifiers: 0});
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
  if (frames !== null) start();
})();
