#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks its control fields and
# dependencies, unpacks it into a temporary folder and runs what it holds.
# Needs nothing installed into the system.
#
#   tests/package_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: package_check.sh BUILD_DIR}" && pwd)
fail() { echo "package check: $*" >&2; exit 1; }

rm -f "$build"/trefoil_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB failed"
debs=("$build"/trefoil_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no trefoil_*.deb"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == trefoil ]] || fail "Package is '$(field Package)'"
version=$(sed -n 's/^#define TREFOIL_VERSION "\(.*\)"$/\1/p' "$build/generated/base/version.h")
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
    fail "Architecture is '$(field Architecture)'"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "no Maintainer or Description"
depends=$(field Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libgif7; do
    [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
        fail "Depends lacks $library: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for path in usr/bin/trefoil usr/bin/trefoil-capture usr/share/man/man1/trefoil.1 \
            usr/share/man/man1/trefoil-capture.1; do
    [[ -e $root/$path ]] || fail "the package holds no /$path"
done
[[ $("$root/usr/bin/trefoil" --version) == "trefoil $version" ]] || fail "trefoil --version"
"$root/usr/bin/trefoil-capture" --output "$root" >/dev/null || fail "trefoil-capture failed"
[[ -s $root/frame-000000.png ]] || fail "trefoil-capture wrote nothing"
echo "package check: $(basename "$deb") ($depends) unpacks and runs"
