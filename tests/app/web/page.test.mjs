// The page in a real Chromium: the held frames pixel for pixel against the
// native build, the live demo and its end on a key, the 4:3 box drawn sharp,
// served and opened from disk.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { createRequire } from 'node:module';

import {
  findChromium, frameToRgba, height, nativeFrame, pixelDifference, serveSite, site, width,
} from './support.mjs';
import { readPng } from './png.mjs';

const { chromium } = createRequire(import.meta.url)('playwright-core');

let browser;
let server;

before(async () => {
  server = await serveSite();
  // Playwright starts the browser with a fresh profile of its own. Nothing may
  // reach out to the network. The sandbox is kept for every user but root,
  // for whom Chromium cannot start in it.
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A page in a context of its own; closing the page closes the context.
async function open(address, { width = 1280, height = 720, ratio = 1 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(message.text());
    }
  });
  page.on('close', () => context.close());
  await page.goto(address);
  page.problems = problems;
  return page;
}

function untilState(page, states) {
  return page.waitForFunction((wanted) => wanted.includes(window.trefoil?.state), states,
                              { timeout: 60000 });
}

// The 320x200 picture as the page last put it on the canvas, RGBA.
async function shownFrame(page) {
  const base64 = await page.evaluate(() => {
    const data = document.getElementById('frame').getContext('2d')
      .getImageData(0, 0, 320, 200).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// How the visible canvas is laid out, and whether every one of its pixels is
// the picture's pixel it covers (whole multiples, nearest neighbour).
function screenLayout(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const box = screen.getBoundingClientRect();
    const frame = document.getElementById('frame').getContext('2d')
      .getImageData(0, 0, 320, 200).data;
    const shown = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    const sx = screen.width / 320;
    const sy = screen.height / 200;
    let wrong = 0;
    for (let y = 0; y < screen.height; ++y) {
      for (let x = 0; x < screen.width; ++x) {
        const s = (y * screen.width + x) * 4;
        const f = (Math.floor(y / sy) * 320 + Math.floor(x / sx)) * 4;
        if (shown[s] !== frame[f] || shown[s + 1] !== frame[f + 1] || shown[s + 2] !== frame[f + 2]) {
          ++wrong;
        }
      }
    }
    return {
      canvasWidth: screen.width, canvasHeight: screen.height,
      left: box.left, top: box.top, width: box.width, height: box.height,
      windowWidth: innerWidth, windowHeight: innerHeight, ratio: devicePixelRatio,
      smoothing: getComputedStyle(screen).imageRendering, wrong,
      focused: document.activeElement === screen,
    };
  });
}

function checkLayout(layout) {
  const { ratio } = layout;
  // The box: 4:3 to the screen pixel, the largest that fits, centred.
  const boxWidth = layout.width * ratio;
  const boxHeight = layout.height * ratio;
  assert.ok(Math.abs(boxWidth * 3 - boxHeight * 4) <= 4, `box ${boxWidth}x${boxHeight} is 4:3`);
  assert.ok(layout.width <= layout.windowWidth + 0.01 && layout.height <= layout.windowHeight + 0.01,
            'the box fits the window');
  assert.ok(layout.windowWidth - layout.width < 1 || layout.windowHeight - layout.height < 1,
            'the box fills the width or the height');
  assert.ok(Math.abs(layout.left * 2 + layout.width - layout.windowWidth) <= 1, 'centred across');
  assert.ok(Math.abs(layout.top * 2 + layout.height - layout.windowHeight) <= 1, 'centred down');
  // Sharp: whole multiples of 320x200, the smallest that reach the box, so
  // the browser only shrinks them, by less than one multiple.
  assert.equal(layout.canvasWidth % width, 0, `canvas width ${layout.canvasWidth}`);
  assert.equal(layout.canvasHeight % height, 0, `canvas height ${layout.canvasHeight}`);
  assert.equal(layout.canvasWidth / width, Math.max(1, Math.ceil(Math.round(boxWidth) / width)));
  assert.equal(layout.canvasHeight / height,
               Math.max(1, Math.ceil(Math.round(boxHeight) / height)));
  assert.equal(layout.wrong, 0, 'every canvas pixel shows the picture pixel it covers');
}

describe('a held frame', () => {
  for (const n of [0, 1, 100, 1000]) {
    test(`?frame=${n} shows native frame ${n}, every pixel`, async () => {
      const page = await open(`${server.url}?frame=${n}`);
      await untilState(page, ['held']);
      assert.equal(await page.evaluate(() => window.trefoil.heldFrame), n);
      assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(n)), 4), null);
      checkLayout(await screenLayout(page));
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  test('opened from disk (file://) it shows the same frame', async () => {
    const address = pathToFileURL(path.join(site, 'index.html')).href;
    const page = await open(`${address}?frame=100`);
    await untilState(page, ['held']);
    assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(100)), 4), null);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('a key ends the demo while a frame is held', async () => {
    const page = await open(`${server.url}?frame=3`);
    await untilState(page, ['held']);
    await page.keyboard.press('q');
    await untilState(page, ['ended']);
    assert.ok(await page.isVisible('#ended'));
    await page.close();
  });

  test('an address with no frame number says so', async () => {
    for (const bad of ['abc', '-1', '1.5', '2147483648', '']) {
      const page = await open(`${server.url}?frame=${encodeURIComponent(bad)}`);
      await untilState(page, ['failed']);
      assert.match(await page.textContent('#failed'), /frame number from 0 to 2147483647/);
      assert.ok(!(await page.isVisible('#screen')));
      await page.close();
    }
  });

  test('a page without the canvas says why the demo cannot start', async () => {
    const page = await open('about:blank');
    const html = fs.readFileSync(path.join(site, 'index.html'), 'utf8')
      .replace('<canvas id="screen"', '<canvas id="elsewhere"');
    await page.route(`${server.url}no-canvas.html`,
                     (route) => route.fulfill({ contentType: 'text/html', body: html }));
    await page.goto(`${server.url}no-canvas.html`);
    await untilState(page, ['failed']);
    assert.equal(await page.textContent('#failed'),
                 'trefoil: this page has no canvas with id "screen" that can draw in 2D');
    await page.close();
  });

  test('a browser that cannot unpack the WebAssembly says so', async () => {
    const context = await browser.newContext();
    await context.addInitScript(() => { delete window.DecompressionStream; });
    const page = await context.newPage();
    await page.goto(`${server.url}?frame=0`);
    await untilState(page, ['failed']);
    assert.match(await page.textContent('#failed'), /cannot unpack the demo \(it has no DecompressionStream\)/);
    assert.ok(!(await page.isVisible('#screen')));
    await context.close();
  });
});

describe('the box', () => {
  const windows = [
    { width: 1280, height: 720 }, { width: 800, height: 600 }, { width: 700, height: 900 },
    { width: 333, height: 217 }, { width: 200, height: 150 },
    { width: 1000, height: 700, ratio: 2 }, { width: 1001, height: 641, ratio: 1.25 },
  ];
  for (const window of windows) {
    test(`is 4:3 and sharp in a ${window.width}x${window.height} window at ratio ${window.ratio ?? 1}`,
         async () => {
      const page = await open(`${server.url}?frame=500`, window);
      await untilState(page, ['held']);
      const layout = await screenLayout(page);
      assert.equal(layout.ratio, window.ratio ?? 1);
      checkLayout(layout);
      await page.close();
    });
  }

  test('follows the window when it changes size, and keeps the picture', async () => {
    const page = await open(`${server.url}?frame=50`);
    await untilState(page, ['held']);
    const expected = frameToRgba(nativeFrame(50));
    for (const size of [{ width: 640, height: 1000 }, { width: 1500, height: 500 }]) {
      await page.setViewportSize(size);
      await page.waitForFunction(({ w, h }) => innerWidth === w && innerHeight === h,
                                 { w: size.width, h: size.height });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      const layout = await screenLayout(page);
      checkLayout(layout);
      assert.equal(pixelDifference(await shownFrame(page), expected, 4), null);
    }
    await page.close();
  });
});

describe('the live demo', () => {
  test('moves, has the focus, and stops on a key with the ended notice', async (t) => {
    const page = await open(server.url);
    await untilState(page, ['running']);
    await page.waitForFunction(() => window.trefoil.framesShown >= 1);
    assert.ok((await screenLayout(page)).focused, 'the canvas has the focus');

    const first = await shownFrame(page);
    const shown = await page.evaluate(() => window.trefoil.framesShown);
    await page.waitForFunction((n) => window.trefoil.framesShown >= n + 2, shown);
    assert.notEqual(pixelDifference(await shownFrame(page), first, 4), null, 'the picture moves');

    // A modifier alone types nothing: the demo goes on.
    await page.keyboard.press('Shift');
    const before = await page.evaluate(() => window.trefoil.framesShown);
    await page.waitForFunction((n) => window.trefoil.framesShown >= n + 2, before);
    assert.equal(await page.evaluate(() => window.trefoil.state), 'running');

    await page.keyboard.press('Escape');
    await untilState(page, ['ended']);
    const last = await shownFrame(page);
    const count = await page.evaluate(() => window.trefoil.framesShown);
    for (let i = 0; i < 5; ++i) {
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    }
    assert.equal(await page.evaluate(() => window.trefoil.framesShown), count, 'no more frames');
    assert.equal(pixelDifference(await shownFrame(page), last, 4), null, 'the picture stays');
    assert.ok(await page.isVisible('#ended'));
    assert.match(await page.textContent('#ended'), /The demo has ended\.\s+Run it again/);
    assert.ok(!(await page.isVisible('#screen')));
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  // Measured, not asserted: from the start of loading (the module compiled,
  // Setup run) to the first frame on the canvas.
  test('reports how soon the first frame is shown', async (t) => {
    const fromDisk = pathToFileURL(path.join(site, 'index.html')).href;
    for (const [how, address] of [['served', server.url], ['from disk', fromDisk]]) {
      const times = [];
      for (let i = 0; i < 5; ++i) {
        const page = await open(address);
        await page.waitForFunction(() => window.trefoil.firstFrameMs !== null);
        times.push(await page.evaluate(() => window.trefoil.firstFrameMs));
        await page.close();
      }
      times.sort((a, b) => a - b);
      t.diagnostic(`first frame ${how}: median ${Math.round(times[2])} ms, slowest ` +
                   `${Math.round(times[4])} ms after the page began to load (5 loads)`);
    }
  });

  test('keeps its keys from the browser while it runs, and only then', async () => {
    const page = await open(server.url);
    await untilState(page, ['running']);
    const prevented = (key) => page.evaluate((k) => {
      const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
      document.getElementById('screen').dispatchEvent(event);
      return event.defaultPrevented;
    }, key);
    assert.equal(await prevented('Shift'), false, 'a modifier alone is the browser\'s');
    assert.equal(await prevented('Tab'), true, 'Tab ends the demo, and moves no focus');
    await untilState(page, ['ended']);
    assert.equal(await prevented('F5'), false, 'after the end, F5 reloads again');
    await page.close();
  });

  for (const key of ['F1', 'ArrowLeft', 'Enter', 'Control+C', 'a']) {
    test(`${key} ends it too`, async () => {
      const page = await open(server.url);
      await untilState(page, ['running']);
      await page.keyboard.press(key);
      await untilState(page, ['ended']);
      await page.close();
    });
  }

  test('runs again from the ended notice', async () => {
    const page = await open(server.url);
    await untilState(page, ['running']);
    await page.keyboard.press('x');
    await untilState(page, ['ended']);
    await page.click('#ended a');
    await untilState(page, ['running']);
    await page.waitForFunction(() => window.trefoil.framesShown >= 2);
    await page.close();
  });
});

describe('study mode', () => {
  function untilStudy(page, predicate, arg = null) {
    return page.waitForFunction(predicate, arg, { timeout: 60000 });
  }

  test('?frame=N&pause shows frame N and repaints nothing while paused', async () => {
    const page = await open(`${server.url}?frame=1000&pause`);
    await untilStudy(page, () => window.trefoil.study?.frame === 1000 && window.trefoil.study.paused);
    assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(1000)), 4), null);
    const shown = await page.evaluate(() => window.trefoil.framesShown);
    await page.waitForTimeout(700);
    assert.equal(await page.evaluate(() => window.trefoil.framesShown), shown, 'no repaint while paused');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('a step shows exactly frame N+1, and the address follows', async () => {
    const page = await open(`${server.url}?frame=100&pause`);
    await untilStudy(page, () => window.trefoil.study?.frame === 100);
    const shown = await page.evaluate(() => window.trefoil.framesShown);
    await page.keyboard.press('ArrowRight');
    await untilStudy(page, () => window.trefoil.study?.frame === 101);
    assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(101)), 4), null);
    assert.equal(await page.evaluate(() => window.trefoil.framesShown), shown + 1, 'one repaint');
    assert.match(page.url(), /\?frame=101&pause$/);
    // The strip's button steps back the same way.
    await page.click('#study-back');
    await untilStudy(page, () => window.trefoil.study?.frame === 100);
    assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(100)), 4), null);
    // The frame field seeks.
    await page.fill('#study-frame', '1000');
    await page.press('#study-frame', 'Enter');
    await untilStudy(page, () => window.trefoil.study?.frame === 1000);
    assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(1000)), 4), null);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('reloading a study address restores the frame and the overlays', async () => {
    const page = await open(`${server.url}?frame=100&pause&overlay=edges,culled,order&hud`);
    const restored = () => {
      const s = window.trefoil.study;
      return s?.frame === 100 && s.paused && s.hud && s.overlays.join() === 'edges,culled,order';
    };
    await untilStudy(page, restored);
    await page.keyboard.press('5');  // vertices on, then off again
    await untilStudy(page, () => window.trefoil.study.overlays.includes('vertices'));
    assert.match(page.url(), /overlay=edges,culled,order,vertices&hud/);
    await page.keyboard.press('5');
    await untilStudy(page, () => !window.trefoil.study.overlays.includes('vertices'));
    await page.reload();
    await untilStudy(page, restored);
    assert.equal(await page.isChecked('#study-edges'), true);
    assert.equal(await page.isChecked('#study-vertices'), false);
    // The overlays are on the visible canvas, never in the frame itself.
    assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(100)), 4), null);
    assert.ok((await screenLayout(page)).wrong > 1000, 'the overlays are drawn over the picture');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('Save and s download the frame shown as a PNG, pixel for pixel', async () => {
    const page = await open(`${server.url}?frame=1000&pause&overlay=edges&hud`);
    await untilStudy(page, () => window.trefoil.study?.frame === 1000 && window.trefoil.study.hud);
    const saved = async (action) => {
      const [download] = await Promise.all([page.waitForEvent('download'), action()]);
      return { name: download.suggestedFilename(),
               picture: readPng(fs.readFileSync(await download.path())) };
    };
    for (const action of [() => page.click('#study-save'), () => page.keyboard.press('s')]) {
      const { name, picture } = await saved(action);
      assert.equal(name, 'trefoil-001000.png');
      assert.equal(`${picture.width}x${picture.height}`, `${width}x${height}`);
      // The frame itself: the overlays and the heads-up line are not in it.
      assert.equal(pixelDifference(picture.rgba, frameToRgba(nativeFrame(1000)), 4), null);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('the strip pauses the live demo, and q ends it', async () => {
    const page = await open(server.url);
    await untilState(page, ['running']);
    await page.click('#study-enter');
    await untilStudy(page, () => window.trefoil.study?.paused === true);
    const frame = await page.evaluate(() => window.trefoil.study.frame);
    await page.click('#study-forward');
    await untilStudy(page, (f) => window.trefoil.study.frame === f + 1, frame);
    assert.equal(pixelDifference(await shownFrame(page), frameToRgba(nativeFrame(frame + 1)), 4),
                 null);
    await page.keyboard.press('x');  // not a study key: nothing happens
    await page.keyboard.press('q');
    await untilState(page, ['ended']);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
