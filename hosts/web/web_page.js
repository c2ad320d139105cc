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
//   trefoil.study         in study mode: { frame, paused, overlays, hud } (the
//                         frame on screen, the overlays' names), else null
//
// Study mode (web_main.cpp) keeps its state in the address,
// ?frame=N&pause&overlay=edges,culled&hud, replaced as it changes, so that
// a link or a reload reopens the same view; the strip under the canvas (#study)
// gives each study key a control.
//
// #frame is the 320x200 picture, filled by putImageData from the pixels the
// host converts in the module's memory. #screen shows it, drawn from #frame
// nearest-neighbour at the whole multiples the host sized it to; CSS brings it
// to the size of its box, smoothing only that last fraction.
var TrefoilPage = {
  status: { state: 'starting', framesShown: 0, firstFrameMs: null, heldFrame: null, failure: null,
            study: null },
  overlayNames: ['edges', 'culled', 'order', 'rows', 'vertices'],
  overlayCanvas: null,
  overlayImage: null,
  overlayOn: false,
  addressSetMs: -Infinity,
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

  // The study part of the address: -1 when there is none, else bit 0 pause,
  // bit 1 hud, bits 2.. the overlays; -2 for an overlay it does not know.
  studyRequest: function () {
    var query = new URLSearchParams(location.search);
    if (!query.has('pause') && !query.has('overlay') && !query.has('hud') && !query.has('study')) {
      return -1;
    }
    var bits = (query.has('pause') ? 1 : 0) | (query.has('hud') ? 2 : 0);
    var names = (query.get('overlay') || '').split(',').filter(function (name) { return name; });
    for (var i = 0; i < names.length; ++i) {
      var bit = TrefoilPage.overlayNames.indexOf(names[i]);
      if (bit < 0) {
        console.warn('trefoil: ?overlay= knows ' + TrefoilPage.overlayNames.join(', ') +
                     ', not "' + names[i] + '"');
        continue;
      }
      bits |= 4 << bit;
    }
    return bits;
  },

  // After every study pass that showed something: the state, into the
  // address, the strip and window.trefoil.study.
  studyState: function (frame, paused, overlays, hud) {
    var page = TrefoilPage;
    var names = page.overlayNames.filter(function (name, bit) { return (overlays >> bit) & 1; });
    page.status.study = { frame: frame, paused: paused !== 0, overlays: names, hud: hud !== 0 };
    var entering = !document.documentElement.dataset.study;
    document.documentElement.dataset.study = paused ? 'paused' : 'playing';
    if (entering) {
      // The strip takes the bottom of the window: the picture is fitted again.
      window.dispatchEvent(new Event('resize'));
    }
    var query = 'frame=' + frame + (paused ? '&pause' : '') +
                (names.length ? '&overlay=' + names.join(',') : '') + (hud ? '&hud' : '');
    // While it plays, the address follows a few times a second: browsers
    // throttle pages that replace it every frame.
    var now = performance.now();
    if (paused || !(now - page.addressSetMs < 250)) {
      page.addressSetMs = now;
      try {
        history.replaceState(null, '', '?' + query + location.hash);
      } catch (ignored) {
        // Some browsers refuse to change a file:// address; the view still works.
      }
    }
    document.title = 'trefoil: frame ' + frame + (paused ? ' (paused)' : '');
    var field = document.getElementById('study-frame');
    if (field && document.activeElement !== field) {
      field.value = String(frame);
    }
    var play = document.getElementById('study-play');
    if (play) {
      play.textContent = paused ? 'Play' : 'Pause';
    }
    page.overlayNames.concat(['hud']).forEach(function (name, bit) {
      var box = document.getElementById('study-' + name);
      if (box) {
        box.checked = name === 'hud' ? hud !== 0 : ((overlays >> bit) & 1) === 1;
      }
    });
  },

  // The study's overlays at the canvas's resolution, RGBA with transparent
  // pixels where there is none, over the picture; null pixels: none.
  overlay: function (pixels, width, height) {
    var page = TrefoilPage;
    page.overlayOn = pixels !== 0;
    if (page.overlayOn) {
      if (!page.overlayCanvas) {
        page.overlayCanvas = document.createElement('canvas');
      }
      if (page.overlayCanvas.width !== width || page.overlayCanvas.height !== height) {
        page.overlayCanvas.width = width;
        page.overlayCanvas.height = height;
      }
      page.overlayImage = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                        width, height);
      page.overlayCanvas.getContext('2d').putImageData(page.overlayImage, 0, 0);
    }
    page.redraw();
  },

  // s: the 320x200 frame as the page holds it, downloaded as a PNG.
  save: function (frame) {
    var page = TrefoilPage;
    var name = 'trefoil-' + String(frame).padStart(6, '0') + '.png';
    page.frame.toBlob(function (blob) {
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
    }, 'image/png');
  },

  // The strip's controls give the study's keys.
  key: function (codes) {
    var send = typeof _TrefoilStudyKey === 'function' ? _TrefoilStudyKey : Module._TrefoilStudyKey;
    codes.forEach(function (code) { send(code); });
    if (TrefoilPage.screen) {
      TrefoilPage.screen.focus();
    }
  },

  openStrip: function () {
    var page = TrefoilPage;
    var keys = {
      'study-play': [32], 'study-back': [0, 0x4B], 'study-forward': [0, 0x4D],
      'study-edges': [49], 'study-culled': [50], 'study-order': [51], 'study-rows': [52],
      'study-vertices': [53], 'study-hud': [104], 'study-save': [115],
    };
    Object.keys(keys).forEach(function (id) {
      var control = document.getElementById(id);
      if (control) {
        control.addEventListener('click', function (event) {
          if (control.type === 'checkbox') {
            event.preventDefault();  // the study's state decides, in studyState
          }
          page.key(keys[id]);
        });
      }
    });
    var field = document.getElementById('study-frame');
    var form = document.getElementById('study');
    if (field && form) {
      // Digits typed here are the field's, not study keys.
      field.addEventListener('keydown', function (event) { event.stopPropagation(); });
      form.addEventListener('submit', function (event) {
        event.preventDefault();
        var digits = field.value.replace(/[^0-9]/g, '').slice(0, 7);
        if (digits) {
          page.key([103].concat(digits.split('').map(function (d) { return d.charCodeAt(0); }), [13]));
        }
      });
    }
    var enter = document.getElementById('study-enter');
    if (enter) {
      // No key: study mode begins paused at the frame on screen.
      enter.addEventListener('click', function () { page.key([-1]); });
    }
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
    page.openStrip();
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
    if (page.overlayOn) {
      page.screenContext.drawImage(page.overlayCanvas, 0, 0, page.screen.width, page.screen.height);
    }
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
