#!/usr/bin/env bash
# The demo's frames on other processors, byte orders and systems, against this
# machine's (x86-64) frames:
#   - aarch64 (64-bit ARM; long double is IEEE quad, so the software extended
#     type carries the mesh and the rotation) and s390x (big-endian), built with
#     Debian's cross compilers and run under qemu-user;
#   - Windows (x86-64, mingw-w64), run under wine.
# Each target builds only the core, the headless host, trefoil-capture and the
# arithmetic and frame tests (on Linux also the terminal's cell encoder and the
# capture tool's file formats), with warnings as errors, linked statically:
# zlib, libpng and giflib are built for it from Debian's source packages (for
# Windows, zlib is Debian's libz-mingw-w64-dev), GoogleTest from Debian's
# googletest sources. It runs those tests there, and trefoil-capture: frames
# 0, 1, 2, 3, 10, 100, 1000, 5000 and 20000 and the palette raw and as PNG
# (emulated, those up to 1000), frames 0 to 9 as a GIF and frames 0 to 3
# streamed to standard output must be byte for byte this machine's.
#
#   tests/platforms.sh NATIVE_BUILD [TARGET...]   # TARGET: aarch64 s390x windows
#
# NATIVE_BUILD is a build folder of this machine that has trefoil-capture. A
# target whose compiler, emulator or wine is not installed is skipped with one
# line (tools/install-deps.sh --platforms installs them). The targets are built
# and run side by side; everything goes to build-platforms/
# (TREFOIL_PLATFORMS_DIR), each target's output to build-platforms/TARGET.log.
# Exit status: 0 when every target that ran passed, 1 when one failed, 2 for
# a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
}
if [[ $# -ge 1 && ($1 == -h || $1 == --help) ]]; then
    usage
    exit 0
elif [[ $# -lt 1 || $1 == -* ]]; then
    usage >&2
    exit 2
fi
native_capture=$(realpath "$1")/tools/capture/trefoil-capture
shift
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(aarch64 s390x windows)
for t in "${targets[@]}"; do
    if [[ ! $t =~ ^(aarch64|s390x|windows)$ ]]; then
        echo "platforms: no target $t: the targets are aarch64, s390x and windows" >&2
        exit 2
    fi
done
if [[ ! -x $native_capture ]]; then
    echo "platforms: $native_capture is not there: build this machine's capture tool first" >&2
    exit 1
fi

root=$(pwd)
out=$(realpath -m "${TREFOIL_PLATFORMS_DIR:-build-platforms}")
mkdir -p "$out"
frames=(0 1 2 3 10 100 1000 5000 20000)
# The arithmetic and frame tests: the software extended type and the paths
# that use it, the mesh, the rotation, the filler (literal and fast), the face
# walk, the frame buffer and the palette, the lifecycle, and the scene's frames.
# On Linux also those that write bytes whose order a machine could change:
# the terminal's cell and sixel encoders and the capture tool's file formats.
tests=(soft_extended_test extended_paths_test mesh_test motion_test gouraud_shade_test
       fast_gouraud_test draw_faces_test fast_frame_test frame_buffer_test palette_test
       lifecycle_test scene_frames_test)
linux_tests=(terminal_cell_encoder_test terminal_sixel_encoder_test capture_formats_test)
# Emulated, the fast filler's million random triangles and the triangles of
# 2,000 scene frames would take three minutes (every scene frame is compared
# whole below, and the fast filler's every span width and colour pair stays).
# PNGs there are written of the frames up to 1000 (raw ones of all): what they
# test is libpng and zlib on that processor, and each frame costs a run.
emulated_filter=--gtest_filter=-FastGouraudShade.MillionRandomTrianglesWriteWhatTheLiteralFillerWrites:FastGouraudShade.EveryTriangleOfTwoThousandSceneFrames
emulated_png_limit=1000
jobs=$(nproc)
# Ninja builds the targets named on its command line side by side (CMake's
# makefiles build them one after another).
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# The targets share the machine: each builds with a share of it.
per_target=$(((jobs + 2) / 3))

# --- This machine's frames, the reference -----------------------------------

reference=$out/reference
rm -rf "$reference"
mkdir -p "$reference/raw" "$reference/png"
"$native_capture" --format gif --count 10 --output "$reference/frames.gif" 2>>"$reference/log"
for n in "${frames[@]}"; do
    "$native_capture" --format raw --first "$n" --count 1 --output "$reference/raw" 2>>"$reference/log"
    "$native_capture" --format png --first "$n" --count 1 --output "$reference/png" 2>>"$reference/log"
done

# --- Libraries for the targets, from Debian's source packages -----------------

sources=$out/sources
fetch_sources() {
    [[ -f $sources/done ]] && return 0
    rm -rf "$sources"
    mkdir -p "$sources"
    (cd "$sources" && apt-get source -qq libpng1.6 giflib zlib >apt.log 2>&1) || return 1
    touch "$sources/done"
}
source_folder() {
    local found
    found=$(find "$sources" -maxdepth 1 -type d -name "$1-*" | head -n 1)
    [[ -n $found ]] || return 1
    echo "$found"
}

# Compiles C files into a static library: build_library CC PREFIX NAME FLAGS -- FILES
build_library() {
    local cc=$1 prefix=$2 name=$3
    shift 3
    local flags=()
    while [[ $1 != -- ]]; do
        flags+=("$1")
        shift
    done
    shift
    local objects=$prefix/obj/$name
    mkdir -p "$objects" "$prefix/lib"
    local files=() f
    for f in "$@"; do
        "$cc" -O2 -w "${flags[@]}" -c "$f" -o "$objects/$(basename "$f" .c).o" &
        files+=("$objects/$(basename "$f" .c).o")
    done
    wait
    rm -f "$prefix/lib/lib$name.a"
    "$triple-ar" rcs "$prefix/lib/lib$name.a" "${files[@]}"
}

# zlib (unless the target has Debian's), libpng and giflib into PREFIX.
build_libraries() {
    local cc=$1 prefix=$2 with_zlib=$3
    mkdir -p "$prefix/include"
    local zlib png gif
    png=$(source_folder libpng1.6)
    gif=$(source_folder giflib)
    local zinclude=()
    if [[ $with_zlib == yes ]]; then
        zlib=$(source_folder zlib)
        cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"
        build_library "$cc" "$prefix" z -- "$zlib"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
    fi
    zinclude=(-I"$prefix/include")
    cp "$png/scripts/pnglibconf.h.prebuilt" "$prefix/include/pnglibconf.h"
    cp "$png/png.h" "$png/pngconf.h" "$prefix/include/"
    # Only writing matters here; the processors' own filter code is for reading.
    build_library "$cc" "$prefix" png "${zinclude[@]}" -DPNG_ARM_NEON_OPT=0 -DPNG_POWERPC_VSX_OPT=0 \
        -DPNG_INTEL_SSE_OPT=0 -DPNG_MIPS_MSA_OPT=0 -- \
        "$png"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c
    # CLI11 is headers only: Debian's, with a package file for the target's
    # prefix (its own would add the build machine's /usr/include).
    cp -r /usr/include/CLI "$prefix/include/"
    mkdir -p "$prefix/lib/cmake/CLI11"
    cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
EOF
    cp "$gif/gif_lib.h" "$prefix/include/"
    build_library "$cc" "$prefix" gif -- \
        "$gif"/{dgif_lib,egif_lib,gifalloc,gif_err,gif_font,gif_hash,openbsd-reallocarray}.c
}

# --- One target ----------------------------------------------------------------

# Runs PROGRAM ARGS... on the target.
run_on() {
    "${emulator[@]}" "$@"
}

# build_target NAME TOOLCHAIN C-COMPILER BUILD-ZLIB(yes/no)
build_target() {
    local name=$1 toolchain=$2 cc=$3 with_zlib=$4
    local dir=$out/$name
    local prefix=$dir/prefix
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "-- libraries for $name (at ${SECONDS} s)"
    build_libraries "$cc" "$prefix" "$with_zlib"
    echo "-- GoogleTest for $name (at ${SECONDS} s)"
    cmake "${generator[@]}" -S /usr/src/googletest -B "$dir/googletest" \
        -DCMAKE_TOOLCHAIN_FILE="$root/$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "$dir/googletest" -j "$per_target" >/dev/null
    cmake --install "$dir/googletest" >/dev/null
    echo "-- trefoil for $name (at ${SECONDS} s)"
    # No debugging information, and the tests are listed when ctest runs them,
    # not at build time: both only cost time here.
    cmake "${generator[@]}" -S . -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$root/$toolchain" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
        -DCMAKE_PREFIX_PATH="$prefix" -DTREFOIL_WERROR=ON \
        -DTREFOIL_WINDOW=OFF -DTREFOIL_BENCH=OFF -DTREFOIL_CAPTURE=ON -DTREFOIL_TESTS=ON
    cmake --build "$dir/build" -j "$per_target" --target trefoil-capture "${target_tests[@]}"
}

# The tests, and the frames against this machine's. Prints what differs.
check_target() {
    local name=$1 exe=$2
    local dir=$out/$name
    local failed=0 t
    echo "-- tests on $name (at ${SECONDS} s)"
    # The tests side by side, then their results in order.
    local -A runs=()
    for t in "${target_tests[@]}"; do
        local program
        program=$(find "$dir/build/tests" -name "$t$exe" -type f | head -n 1)
        if [[ -z $program ]]; then
            echo "missing" >"$dir/$t.log"
            continue
        fi
        run_on "$program" --gtest_brief=1 "${filters[@]}" >"$dir/$t.log" 2>&1 &
        runs[$t]=$!
    done
    for t in "${target_tests[@]}"; do
        if [[ -z ${runs[$t]:-} ]]; then
            echo "FAIL: $t was not built"
            failed=1
        elif wait "${runs[$t]}"; then
            echo "ok: $t, $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran' "$dir/$t.log" | cut -d' ' -f1) tests"
        else
            echo "FAIL: $t:"
            cat "$dir/$t.log"
            failed=1
        fi
    done
    echo "-- frames on $name (at ${SECONDS} s)"
    local capture=$dir/build/tools/capture/trefoil-capture$exe
    mkdir -p "$dir/frames/raw" "$dir/frames/png"
    for n in "${frames[@]}"; do
        (cd "$dir/frames" &&
            run_on "$capture" --format raw --first "$n" --count 1 --output raw 2>>capture.log)
        if ((n <= png_limit)); then
            (cd "$dir/frames" &&
                run_on "$capture" --format png --first "$n" --count 1 --output png 2>>capture.log)
        fi
    done
    # Again into the same folder: every file is replaced (a rename over an
    # existing file, which Windows does its own way).
    (cd "$dir/frames" && run_on "$capture" --format png --first 0 --count 3 --output png 2>>capture.log)
    # Frames 0 to 9 as one GIF file (giflib, and a file named, not a folder).
    (cd "$dir/frames" &&
        run_on "$capture" --format gif --count 10 --output frames.gif 2>>capture.log)
    if ! cmp -s "$reference/frames.gif" "$dir/frames/frames.gif"; then
        echo "FAIL: frames 0 to 9 as a GIF differ from this machine's"
        failed=1
    fi
    # Streamed to standard output: frames 0 to 3 back to back (Windows would
    # write a carriage return before every line feed in text mode).
    run_on "$capture" --format raw --first 0 --count 4 --output - >"$dir/frames/stream.raw" \
        2>>"$dir/frames/capture.log"
    if ! cat "$reference"/raw/frame-00000[0-3].raw | cmp -s - "$dir/frames/stream.raw"; then
        echo "FAIL: frames 0 to 3 streamed to standard output differ from this machine's"
        failed=1
    fi
    local file
    local pngs=()
    for n in "${frames[@]}"; do
        ((n <= png_limit)) && pngs+=("$reference/png/frame-$(printf %06d "$n").png")
    done
    for file in "$reference"/raw/* "${pngs[@]}"; do
        local mine=$dir/frames/${file#"$reference"/}
        if ! cmp -s "$file" "$mine"; then
            echo "FAIL: ${file#"$reference"/} differs from this machine's"
            failed=1
        fi
    done
    ((failed == 0)) &&
        echo "ok: frames ${frames[*]} and the palette raw, ${#pngs[@]} of them as PNG, frames 0-9" \
            "as a GIF, frames 0-3 streamed, byte for byte"
    return "$failed"
}

target_aarch64() {
    triple=aarch64-linux-gnu
    emulator=(qemu-aarch64-static)
    target_tests=("${tests[@]}" "${linux_tests[@]}")
    filters=("$emulated_filter")
    png_limit=$emulated_png_limit
    build_target aarch64 cmake/toolchain-aarch64-linux-gnu.cmake "$triple-gcc" yes &&
        check_target aarch64 ""
}
target_s390x() {
    triple=s390x-linux-gnu
    emulator=(qemu-s390x-static)
    target_tests=("${tests[@]}" "${linux_tests[@]}")
    filters=("$emulated_filter")
    png_limit=$emulated_png_limit
    build_target s390x cmake/toolchain-s390x-linux-gnu.cmake "$triple-gcc" yes &&
        check_target s390x ""
}
target_windows() {
    triple=x86_64-w64-mingw32
    emulator=("$wine")
    target_tests=("${tests[@]}")
    filters=()
    png_limit=${frames[-1]}
    export WINEPREFIX=$out/windows-prefix WINEDEBUG=-all
    build_target windows cmake/toolchain-x86_64-w64-mingw32.cmake "$triple-gcc-posix" no &&
        check_target windows .exe
}

# What a target lacks, or nothing.
wine=$(command -v wine64 || command -v wine || { [[ -x /usr/lib/wine/wine64 ]] && echo /usr/lib/wine/wine64; } || true)
missing() {
    case $1 in
        aarch64)
            command -v aarch64-linux-gnu-g++ >/dev/null || echo "g++-aarch64-linux-gnu"
            command -v qemu-aarch64-static >/dev/null || echo "qemu-user-static"
            ;;
        s390x)
            command -v s390x-linux-gnu-g++ >/dev/null || echo "g++-s390x-linux-gnu"
            command -v qemu-s390x-static >/dev/null || echo "qemu-user-static"
            ;;
        windows)
            command -v x86_64-w64-mingw32-g++-posix >/dev/null || echo "g++-mingw-w64-x86-64-posix"
            [[ -f /usr/x86_64-w64-mingw32/lib/libz.a ]] || echo "libz-mingw-w64-dev"
            [[ -n $wine ]] || echo "wine64"
            ;;
    esac
}

# --- All targets, side by side ------------------------------------------------

start=$(date +%s)
sources_ready=yes
fetch_sources || sources_ready=no
pids=()
names=()
for t in "${targets[@]}"; do
    lacking=$(missing "$t" | sort -u | tr '\n' ' ')
    if [[ -n $lacking ]]; then
        echo "platforms: skipping $t: ${lacking% } not installed (tools/install-deps.sh --platforms)"
        continue
    fi
    if [[ $sources_ready == no ]]; then
        echo "platforms: skipping $t: Debian's source packages of zlib, libpng and giflib could" \
            "not be fetched (see $sources/apt.log; tools/install-deps.sh --platforms enables them)"
        continue
    fi
    (
        begin=$(date +%s)
        if "target_$t" >"$out/$t.log" 2>&1; then
            echo "platforms: $t: the same bytes (raw, PNG, GIF, streamed) and every test passed ($(($(date +%s) - begin)) s)"
        else
            echo "platforms: $t: FAILED after $(($(date +%s) - begin)) s; the end of $out/$t.log:"
            tail -n 40 "$out/$t.log"
            exit 1
        fi
    ) &
    pids+=($!)
    names+=("$t")
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
done
echo "platforms: done in $(($(date +%s) - start)) s"
exit "$status"
