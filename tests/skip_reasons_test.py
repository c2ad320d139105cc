#!/usr/bin/env python3
"""skip_reasons.py on ctest results of its own: each skipped test, and only
those, in one line with what it said.

    tests/skip_reasons_test.py
"""
import os
import subprocess
import sys
import tempfile

RESULTS = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="4" failures="0" disabled="0" skipped="3">
<testcase name="Disk.Fills" classname="Disk.Fills" time="0.01" status="notrun">
<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
<system-out>[ RUN      ] Disk.Fills
/src/tests/disk_test.cpp:27: Skipped
cannot mount a small tmpfs to fill (Operation not permitted);
needs root or CAP_SYS_ADMIN
[  SKIPPED ] Disk.Fills (0 ms)
</system-out>
</testcase>
<testcase name="Runs" classname="Runs" time="0.01" status="run">
<system-out>a line that says skipped, but the test ran</system-out>
</testcase>
<testcase name="window_e2e" classname="window_e2e" time="0.01" status="notrun">
<skipped message="SKIP_RETURN_CODE=77"/>
<system-out>starting
window_e2e: skipped, xdotool is not installed
</system-out>
</testcase>
<testcase name="Quiet" classname="Quiet" time="0.01" status="notrun">
<skipped message="SKIP_RETURN_CODE=77"/>
<system-out></system-out>
</testcase>
</testsuite>
"""

EXPECTED = """3 skipped:
  Disk.Fills: cannot mount a small tmpfs to fill (Operation not permitted); needs root or CAP_SYS_ADMIN
  window_e2e: window_e2e: skipped, xdotool is not installed
  Quiet: (it gave no reason)
"""


def main():
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skip_reasons.py")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "results.xml")
        with open(path, "w") as f:
            f.write(RESULTS)
        out = subprocess.run([sys.executable, script, path], capture_output=True, text=True)
        none = subprocess.run([sys.executable, script, os.path.join(folder, "missing.xml")],
                              capture_output=True, text=True)
    if out.returncode != 0 or out.stdout != EXPECTED:
        print(f"skip_reasons_test: got (status {out.returncode}):\n{out.stdout}{out.stderr}"
              f"expected:\n{EXPECTED}", file=sys.stderr)
        return 1
    if none.returncode != 0 or none.stdout != "":
        print("skip_reasons_test: missing results should print nothing", file=sys.stderr)
        return 1
    print("skip_reasons_test: every skip named, with its reason, in one line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
