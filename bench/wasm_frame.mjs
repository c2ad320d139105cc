// The demo's frame in WebAssembly under Node: the core module of the web tests
// (tests/app/web/core_frames.cpp) draws the same 3770 consecutive frames as the
// native Frame/DrawFrame benchmark, several times over, and the median time
// per frame is printed, wall clock and processor time.
//
//   node bench/wasm_frame.mjs BUILD_WEB [RUNS]   # BUILD_WEB: ./web.sh's build folder
import { createRequire } from 'node:module';
import path from 'node:path';

const [buildWeb, runsText = '15'] = process.argv.slice(2);
if (!buildWeb || process.argv.includes('--help') || process.argv.includes('-h')) {
  console.log('usage: node bench/wasm_frame.mjs BUILD_WEB [RUNS]\n' +
              'Times the demo\'s frame in WebAssembly (the module tests/app/web/run.sh builds in\n' +
              'BUILD_WEB/tests/app/web), RUNS times 3770 frames (default 15); prints the medians.');
  process.exit(buildWeb ? 0 : 2);
}
const runs = Number.parseInt(runsText, 10);
if (!(runs > 0)) {
  console.error(`wasm_frame.mjs: RUNS must be a positive whole number, not ${runsText}`);
  process.exit(2);
}

const require = createRequire(import.meta.url);
const modulePath = path.resolve(buildWeb, 'tests', 'app', 'web', 'trefoil-core-frames.js');
let createCoreFrames;
try {
  createCoreFrames = require(modulePath);
} catch (error) {
  console.error(`wasm_frame.mjs: cannot load ${modulePath} (build it with: ` +
                `cmake --build ${buildWeb} --target trefoil-core-frames): ${error.message}`);
  process.exit(1);
}
const core = await createCoreFrames();
if (core._CoreFramesStart() !== 1) {
  console.error('wasm_frame.mjs: the demo did not start inside the module');
  process.exit(1);
}

const frames = 3770;
core._CoreFramesDraw(frames);  // warm up: compiled code, caches
const wall = [];
const cpu = [];
for (let r = 0; r < runs; ++r) {
  const cpuStart = process.cpuUsage();
  const start = performance.now();
  core._CoreFramesDraw(frames);
  const end = performance.now();
  const used = process.cpuUsage(cpuStart);
  wall.push(((end - start) * 1000) / frames);
  cpu.push((used.user + used.system) / frames);
}
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
console.log(`WebAssembly DrawFrame: ${median(wall).toFixed(2)} us a frame wall clock, ` +
            `${median(cpu).toFixed(2)} us processor time (medians of ${runs} runs of ${frames} frames, ` +
            `Node ${process.version})`);
