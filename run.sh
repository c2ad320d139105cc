#!/usr/bin/env bash
# Builds trefoil and starts it in a window, or in this terminal when there is no
# display. Press any key to quit.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target trefoil
exec build/trefoil
