#!/usr/bin/env bash
# The web page's tests, with Node's test runner:
#   - frames.test.mjs: the core compiled to WebAssembly, run under Node, draws
#     frames 0, 1, 2, 3, 10, 100, 1000 and 20000 exactly as the native build;
#   - page.test.mjs: the page in headless Chromium (playwright-core), held
#     frames pixel for pixel, the live demo and its end on a key, the 4:3 box
#     drawn sharp, served and opened from disk.
#
#   tests/app/web/run.sh NATIVE_BUILD   # a native build folder that has trefoil-capture
#
# Builds the site with ./web.sh --build-only (into build-web/, warnings as
# errors), and the Node test module there; installs playwright-core from
# tests/app/web/package-lock.json (npm ci, into tests/app/web/node_modules). Needs Node.js 18 or later and npm,
# Chromium (the first chromium on PATH, or CHROMIUM), and Emscripten;
# tools/install-deps.sh --test installs them.
set -euo pipefail
cd "$(dirname "$0")/../../.."
if [[ $# -ne 1 ]]; then
    echo "usage: tests/app/web/run.sh NATIVE_BUILD" >&2
    exit 2
fi
capture=$1/tools/capture/trefoil-capture
if [[ ! -x $capture ]]; then
    echo "tests/app/web/run.sh: $capture is not there: build the native capture tool first" >&2
    exit 1
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if ((node_major < 18)); then
    echo "tests/app/web/run.sh: Node.js $(node --version) is too old; the tests need 18 or later" >&2
    exit 1
fi

TREFOIL_WERROR=ON ./web.sh --build-only
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --build build-web -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target trefoil-core-frames
(cd tests/app/web && npm ci --no-audit --no-fund --loglevel=error)

TREFOIL_WEB_BUILD=build-web TREFOIL_CAPTURE=$capture \
    node --test --test-reporter=tap tests/app/web/frames.test.mjs tests/app/web/page.test.mjs
