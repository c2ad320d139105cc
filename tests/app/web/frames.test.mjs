// The core compiled to WebAssembly, run under Node, draws exactly the frames
// of the native build.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';

import { frameBytes, nativeFrame, pixelDifference, webBuild } from './support.mjs';

const require = createRequire(import.meta.url);

test('the WebAssembly core draws the native frames', async (t) => {
  const createCoreFrames = require(path.join(webBuild, 'tests', 'app', 'web', 'trefoil-core-frames.js'));
  const core = await createCoreFrames();
  // long double is IEEE quad there; the software extended type stands in.
  assert.equal(core._CoreFramesSoftExtended(), 1, 'the module uses the software extended type');
  assert.equal(core._CoreFramesStart(), 1, 'Setup succeeded');

  let drawn = 0;
  for (const n of [0, 1, 2, 3, 10, 100, 1000, 20000]) {
    await t.test(`frame ${n}`, () => {
      core._CoreFramesDraw(n + 1 - drawn);
      drawn = n + 1;
      const screen = core._CoreFramesScreen();
      const indices = Buffer.from(core.HEAPU8.subarray(screen, screen + frameBytes));
      const native = nativeFrame(n);
      assert.equal(pixelDifference(indices, native.indices, 1), null);
      if (n === 0) {
        const palette = core._CoreFramesPalette();
        assert.deepEqual(Buffer.from(core.HEAPU8.subarray(palette, palette + 768)),
                         native.palette);
      }
    });
  }
});

// Every frame's rotation in the module, vectors and all, is the literal one in
// the extended type (frames.test.mjs above sees only some frames' pictures).
test('the WebAssembly rotation is the literal one for 20,000 frames', async () => {
  const createCoreFrames = require(path.join(webBuild, 'tests', 'app', 'web', 'trefoil-core-frames.js'));
  const core = await createCoreFrames();
  assert.equal(core._CoreFramesStart(), 1, 'Setup succeeded');
  assert.equal(core._CoreFramesRotationDiffers(20000), -1);
});

// The rotation's prepared model follows every change tests make to Shape.
test('the WebAssembly rotation follows each change of the model', async () => {
  const createCoreFrames = require(path.join(webBuild, 'tests', 'app', 'web', 'trefoil-core-frames.js'));
  const core = await createCoreFrames();
  assert.equal(core._CoreFramesStart(), 1, 'Setup succeeded');
  assert.equal(core._CoreFramesRotationFollowsShape(), -1);
});

// The projection pass with the module's vectors against the literal formulas,
// over every 16-bit depth and x and y across the 16-bit range.
test('the WebAssembly projection is the literal one', async () => {
  const createCoreFrames = require(path.join(webBuild, 'tests', 'app', 'web', 'trefoil-core-frames.js'));
  const core = await createCoreFrames();
  assert.equal(core._CoreFramesProjectionDiffers(), 0);
});

// The module's whole frames against the literal frame (the rotation in the
// extended type, the insertion sort, the literal filler), screen and tables,
// for the first 2,000 frames.
test('the WebAssembly frames are the literal frames for 2,000 frames', async () => {
  const createCoreFrames = require(path.join(webBuild, 'tests', 'app', 'web', 'trefoil-core-frames.js'));
  const core = await createCoreFrames();
  assert.equal(core._CoreFramesStart(), 1, 'Setup succeeded');
  assert.equal(core._CoreChecksFramesDiffer(2000), -1);
});

// Draw2DFaces in the module against the literal walk and filler on random
// tables: vertices, faces and orders the scene never makes, 7 to 500 of them.
test('the WebAssembly face pass is the literal one on random tables', async () => {
  const createCoreFrames = require(path.join(webBuild, 'tests', 'app', 'web', 'trefoil-core-frames.js'));
  const core = await createCoreFrames();
  assert.equal(core._CoreFramesStart(), 1, 'Setup succeeded');
  assert.equal(core._CoreChecksTablesDiffer(40), -1);
});

// The module's filler against the literal one on the million random triangles
// the native filler tests draw (about 15 s).
test('the WebAssembly filler writes what the literal filler writes on a million triangles',
     async () => {
  const createCoreFrames = require(path.join(webBuild, 'tests', 'app', 'web', 'trefoil-core-frames.js'));
  const core = await createCoreFrames();
  assert.equal(core._CoreChecksTrianglesDiffer(1000000), -1);
});
