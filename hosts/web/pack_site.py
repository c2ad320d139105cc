#!/usr/bin/env python3
"""Packs the page's script: the module's JavaScript with its WebAssembly inside,
deflated and base64-encoded, so that the page still works opened from disk
(where it could not fetch a separate .wasm file) at about half the size of the
WebAssembly base64-encoded as it stands.

    pack_site.py MODULE_JS MODULE_WASM OUTPUT_JS

MODULE_JS is Emscripten's minimal-runtime script built without SINGLE_FILE,
which instantiates Module["wasm"]; the packed script compiles the module from
the stream the browser's DecompressionStream unpacks instead. OUTPUT_JS is written whole or
not at all.
"""
import base64
import os
import sys
import zlib

# Where the minimal runtime instantiates the module from Module["wasm"], and
# what it becomes: the module compiled as the browser unpacks it, from the
# loader's Response (or the promise of one).
INSTANTIATE = 'WebAssembly.instantiate(Module["wasm"],imports)'
UNPACKED = 'WebAssembly.instantiateStreaming(Module["wasm"],imports)'

# Runs before the module's script, which takes this Module as its own. Where
# the browser cannot unpack, the page says so once its script has run (a
# rejection here would reach the page's handlers of unhandled rejections only
# in some browsers).
LOADER = (
    "// trefoil: the page's WebAssembly is below, deflated and base64-encoded;\n"
    "// the browser unpacks it (DecompressionStream) while the script starts.\n"
    "var Module={wasm:(function(packed){"
    "if(typeof DecompressionStream!=='function'){"
    "return Promise.resolve().then(function(){TrefoilPage.fail('trefoil: this browser cannot "
    "unpack the demo (it has no DecompressionStream); Chrome and Edge 91, Firefox 113 and "
    "Safari 16.4 or later can.');return new Promise(function(){})})}"
    "var text=atob(packed),bytes=new Uint8Array(text.length);"
    "for(var i=0;i<text.length;++i){bytes[i]=text.charCodeAt(i)}"
    "return new Response(new Blob([bytes]).stream().pipeThrough("
    "new DecompressionStream('deflate')),{headers:{'Content-Type':'application/wasm'}})"
    '})("{packed}")};\n'
)


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) != 4:
        print("usage: pack_site.py MODULE_JS MODULE_WASM OUTPUT_JS (see --help)", file=sys.stderr)
        return 2
    module_js, module_wasm, output = argv[1:]
    try:
        with open(module_js, encoding="utf-8") as f:
            script = f.read()
        with open(module_wasm, "rb") as f:
            wasm = f.read()
    except OSError as error:
        print(f"pack_site.py: {error}", file=sys.stderr)
        return 1
    if not wasm.startswith(b"\0asm"):
        print(f"pack_site.py: {module_wasm} is not WebAssembly", file=sys.stderr)
        return 1
    found = script.count(INSTANTIATE)
    if found != 1:
        print(f"pack_site.py: {module_js} instantiates Module[\"wasm\"] {found} times, not once "
              f"(as {INSTANTIATE}); is it a minimal-runtime build without SINGLE_FILE?",
              file=sys.stderr)
        return 1
    packed = base64.b64encode(zlib.compress(wasm, 9)).decode("ascii")
    text = LOADER.replace("{packed}", packed) + script.replace(INSTANTIATE, UNPACKED)
    partial = output + ".partial"
    try:
        with open(partial, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(partial, output)
    except OSError as error:
        print(f"pack_site.py: cannot write {output}: {error}", file=sys.stderr)
        try:
            os.remove(partial)
        except OSError:
            pass
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
