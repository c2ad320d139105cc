#!/usr/bin/env bash
# Builds trefoil and trefoil-capture (in build/, Release) and starts trefoil in
# a window, or in this terminal when there is no display. Press any key to
# quit. Building is incremental; it uses every core, or as many as
# CMAKE_BUILD_PARALLEL_LEVEL says. Afterwards `cmake --install build` installs
# both programs and their man pages.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target programs
exec build/trefoil
