// web_page.js - the page side of the browser host (web_host.cpp, web_main.cpp),
// run before the demo's module starts: the two canvases, the notices, the
// ?frame= address, and window.trefoil, the page's state for scripts and tests:
//
//   trefoil.state         'starting', 'running', 'held', 'ended' or 'failed'
//   trefoil.framesShown   frames put on the canvas so far
//   trefoil.firstFrameMs  when the first frame was shown, in ms since the page
//                         began to load (performance.now()), or null
//   trefoil.heldFrame     the frame held (?frame=N), or null
//   trefoil.failure       what went wrong, or null
//
// #frame is the 320x200 picture, filled by putImageData from the pixels the
// host converts in the module's memory. #screen shows it, drawn from #frame
// nearest-neighbour at the whole multiples the host sized it to; CSS brings it
// to the size of its box, smoothing only that last fraction.
var TrefoilPage = {
  status: { state: 'starting', framesShown: 0, firstFrameMs: null, heldFrame: null, failure: null },
  errors: [],
  screen: null,
  screenContext: null,
  frame: null,
  frameContext: null,
  image: null,

  setState: function (state) {
    TrefoilPage.status.state = state;
    document.documentElement.dataset.state = state;
  },

  // -1: the live demo; N: hold frame N; -2: the address names no frame.
  frameToHold: function () {
    var text = new URLSearchParams(location.search).get('frame');
    if (text === null) {
      return -1;
    }
    if (!/^[0-9]{1,10}$/.test(text) || Number(text) > 2147483647) {
      TrefoilPage.fail('?frame= takes a frame number from 0 to 2147483647, not "' + text + '".');
      return -2;
    }
    return Number(text);
  },

  open: function (pixels) {
    var page = TrefoilPage;
    page.screen = document.getElementById('screen');
    page.frame = document.getElementById('frame');
    if (!page.screen || !page.frame || !page.screen.getContext || !page.frame.getContext) {
      return 0;
    }
    page.screenContext = page.screen.getContext('2d', { alpha: false });
    page.frameContext = page.frame.getContext('2d');
    if (!page.screenContext || !page.frameContext) {
      return 0;
    }
    // A view of the module's memory, which never moves: nothing is copied per frame.
    page.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 320 * 200 * 4), 320, 200);
    page.screen.focus();
    return 1;
  },

  graphicsMode: function () {
    var page = TrefoilPage;
    page.frameContext.fillStyle = '#000';
    page.frameContext.fillRect(0, 0, 320, 200);
    page.setState('running');
    page.redraw();
  },

  present: function () {
    var page = TrefoilPage;
    page.frameContext.putImageData(page.image, 0, 0);
    page.redraw();
    if (page.status.framesShown++ === 0) {
      page.status.firstFrameMs = performance.now();
    }
  },

  redraw: function () {
    var page = TrefoilPage;
    if (page.status.state !== 'running' && page.status.state !== 'held') {
      return;
    }
    page.screenContext.imageSmoothingEnabled = false;
    page.screenContext.drawImage(page.frame, 0, 0, page.screen.width, page.screen.height);
  },

  held: function (frame) {
    TrefoilPage.status.heldFrame = frame;
    TrefoilPage.setState('held');
    document.title = 'trefoil: frame ' + frame;
  },

  textMode: function () {
    TrefoilPage.setState('ended');
    document.title = 'trefoil (ended)';
    var again = document.querySelector('#ended a');
    if (again) {
      again.focus();
    }
  },

  fail: function (text) {
    TrefoilPage.status.failure = text;
    var notice = document.getElementById('failed');
    if (notice) {
      notice.textContent = text;
    }
    TrefoilPage.setState('failed');
  },

  // The start failed; the reason is what the demo printed.
  failed: function () {
    TrefoilPage.fail(TrefoilPage.errors.join('\n') || 'trefoil: the demo could not start.');
  },
};

window.trefoil = TrefoilPage.status;

// The module is built with Emscripten's minimal runtime, which takes its
// Module object from the page and writes standard error with err(). The demo
// writes there only when something fails; the line is kept for the notice.
if (!Module) {
  Module = {};
}
err = function (text) {
  console.error(text);
  TrefoilPage.errors.push(text);
};
// A failure that stops the module (a trap, an abort, a start that cannot
// happen) ends up here, whatever the page was doing.
window.addEventListener('error', function (event) {
  TrefoilPage.fail(TrefoilPage.errors.join('\n') || 'trefoil: the demo stopped: ' + event.message);
});
window.addEventListener('unhandledrejection', function (event) {
  TrefoilPage.fail(TrefoilPage.errors.join('\n') || 'trefoil: the demo could not start: ' +
                   event.reason);
});
