#!/usr/bin/env bash
# The layering check passes on the tree as it is and fails, naming the file and
# line, on a copy with one include that breaks the layers, and on a table in
# which two folders include each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT

python3 "$root/tools/check_layers.py" "$root" >/dev/null

# Only what the check reads: the sources and the table.
(cd "$root" && git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' tools/layers.txt tools/check_layers.py) |
    (cd "$root" && xargs cp --parents -t "$copy")
python3 "$copy/tools/check_layers.py" "$copy" >/dev/null

expect_fault() {
    local what=$1 pattern=$2
    if out=$(python3 "$copy/tools/check_layers.py" "$copy"); then
        echo "check_layers_test: $what passed the check" >&2
        exit 1
    fi
    if ! grep -qE "$pattern" <<<"$out"; then
        echo "check_layers_test: $what: the report does not say '$pattern':" >&2
        echo "$out" >&2
        exit 1
    fi
}

# A Part reaching a host.
cp "$copy/render/draw_faces.cpp" "$copy/draw_faces.cpp.kept"
line=$(grep -n '^#include' "$copy/render/draw_faces.cpp" | tail -1 | cut -d: -f1)
sed -i "${line}a #include \"hosts/sdl/sdl_host.h\"" "$copy/render/draw_faces.cpp"
expect_fault "render including a host" \
    "^render/draw_faces.cpp:$((line + 1)): folder 'render' may not include 'hosts/sdl'"
cp "$copy/draw_faces.cpp.kept" "$copy/render/draw_faces.cpp"

# A floor reaching the one above it.
echo '#include "driver/demo.h"' >>"$copy/scene/scene_tables.h"
expect_fault "scene including driver" "^scene/scene_tables.h:[0-9]+: folder 'scene' may not include 'driver'"
sed -i '$d' "$copy/scene/scene_tables.h"

# Two folders that include each other, allowed by the table.
sed -i 's/^base: .*/base: scene/' "$copy/tools/layers.txt"
expect_fault "a table with a loop" "may include itself through others"

echo "check_layers_test: the check passes on the tree and fails on each planted fault"
