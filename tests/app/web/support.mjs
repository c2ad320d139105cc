// What the web tests share: where the builds are, the native build's frames
// for comparison, the widened palette, and a static server for the site.
//
//   TREFOIL_WEB_BUILD   the emcmake build folder (default: build-web)
//   TREFOIL_CAPTURE     the native capture tool
//                       (default: build-test/tools/capture/trefoil-capture)
//   CHROMIUM            the browser (default: the first chromium on PATH)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
// A path from the environment is taken from the current folder, a default one
// from the repository.
function setting(name, fallback) {
  return process.env[name] ? path.resolve(process.env[name]) : path.join(repository, fallback);
}

export const webBuild = setting('TREFOIL_WEB_BUILD', 'build-web');
export const site = path.join(webBuild, 'site');
export const captureTool = setting('TREFOIL_CAPTURE', 'build-test/tools/capture/trefoil-capture');

export const width = 320;
export const height = 200;
export const frameBytes = width * height;

function mustExist(file, what) {
  if (!fs.existsSync(file)) {
    throw new Error(`${what} ${file} is not there (tests/app/web/run.sh builds it)`);
  }
}

// Frame n and the palette as the native capture tool writes them in raw form:
// 64,000 colour indices, and 256 x (red, green, blue) 6-bit.
export function nativeFrame(n) {
  mustExist(captureTool, 'the native capture tool');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'trefoil-native-'));
  try {
    execFileSync(captureTool, ['--format', 'raw', '--first', String(n), '--count', '1',
                               '--output', folder]);
    const name = `frame-${String(n).padStart(6, '0')}.raw`;
    return {
      indices: fs.readFileSync(path.join(folder, name)),
      palette: fs.readFileSync(path.join(folder, 'palette.raw')),
    };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The rule every host widens 6-bit intensities with.
export function widen6To8(v) {
  return ((v << 2) | (v >> 4)) & 0xff;
}

// The frame as RGBA bytes through the widened palette.
export function frameToRgba({ indices, palette }) {
  const rgba = Buffer.alloc(frameBytes * 4);
  for (let i = 0; i < frameBytes; ++i) {
    const entry = indices[i] * 3;
    rgba[i * 4] = widen6To8(palette[entry]);
    rgba[i * 4 + 1] = widen6To8(palette[entry + 1]);
    rgba[i * 4 + 2] = widen6To8(palette[entry + 2]);
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

// Null when the two are equal, else what differs: how many pixels and where
// the first is.
export function pixelDifference(actual, expected, bytesPerPixel) {
  if (actual.length !== expected.length) {
    return `${actual.length} bytes where ${expected.length} were expected`;
  }
  let count = 0;
  let first = -1;
  for (let p = 0; p < actual.length / bytesPerPixel; ++p) {
    for (let b = 0; b < bytesPerPixel; ++b) {
      if (actual[p * bytesPerPixel + b] !== expected[p * bytesPerPixel + b]) {
        if (first < 0) {
          first = p;
        }
        ++count;
        break;
      }
    }
  }
  if (count === 0) {
    return null;
  }
  const at = (buffer) => Array.from(buffer.subarray(first * bytesPerPixel,
                                                    (first + 1) * bytesPerPixel)).join(',');
  return `${count} pixels differ; the first at (${first % width}, ${Math.floor(first / width)}):` +
         ` ${at(actual)} where ${at(expected)} was expected`;
}

// Serves the site on a free port of the loopback address until close().
export async function serveSite() {
  mustExist(path.join(site, 'index.html'), 'the site');
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript' };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The browser to test in: CHROMIUM, or the first of the usual names on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const file = path.join(folder, name);
      if (folder && fs.existsSync(file)) {
        return file;
      }
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium), nor CHROMIUM set');
}
