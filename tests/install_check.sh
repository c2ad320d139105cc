#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs what was installed there:
# trefoil --version and --help, and trefoil-capture writing a frame, with
# their man pages in place. Needs nothing installed into the system.
#
#   tests/install_check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_check.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install check: $*" >&2; exit 1; }

for page in trefoil trefoil-capture; do
    [[ -s $prefix/share/man/man1/$page.1 ]] || fail "no man page share/man/man1/$page.1"
done
[[ -s $prefix/share/doc/trefoil/README.md ]] || fail "no share/doc/trefoil/README.md"

version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/trefoil" --version) ||
    fail "installed trefoil --version failed"
[[ $version =~ ^trefoil\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "trefoil --version said '$version'"
"$prefix/bin/trefoil" --help | grep -q -- --version || fail "trefoil --help lists no --version"

out=$(mktemp -d -p "$prefix")
"$prefix/bin/trefoil-capture" --output "$out" >/dev/null || fail "installed trefoil-capture failed"
[[ $(head -c 8 "$out/frame-000000.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "trefoil-capture wrote no PNG"
echo "install check: $prefix holds a working trefoil ($version) and trefoil-capture"
