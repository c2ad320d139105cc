#!/usr/bin/env python3
"""The README runner on a small README of its own: the blocks that work pass,
and each broken one fails, named by its line, while the rest still run.

    tests/readme/runner_test.py
"""
import os
import re
import subprocess
import sys
import tempfile

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_readme.py")

FIXTURE = """# A project

## Works

    echo made > made.txt
    test "$(cat made.txt)" = made
    test -f tool.sh && ./tool.sh

A block that needs a file the one before left behind fails: every block starts
from the tree as it was.

    test ! -e made.txt

## Broken

    echo this part works
    no-such-command --option

<!-- readme-test: skip: it would fail, and must not run -->

    exit 1

<!-- readme-test: replace "sleep 1000" with "true"; (a shorter run) -->

    sleep 1000 && echo shortened

<!-- readme-test: replace "--slow" with "--fast" -->

    ./tool.sh --quick

Builds stay for the blocks after them:

    mkdir -p build && echo built > build/out
    test "$(cat build/out)" = built

<!-- readme-test: live -->

    python3 -m http.server 0 --bind 127.0.0.1
    true

<!-- readme-test: live; timeout 3 -->

    sleep 60

```sh
false
```

```text
this is output, not a command
```

<!-- readme-test: timeout 2 -->

    sleep 30
"""

EXPECTED = {
    5: "ok",        # works
    12: "ok",       # the leftover is gone
    16: "FAILED",   # no-such-command
    21: "skipped",
    25: "ok",       # shortened by its test form
    29: "FAILED",   # its test form no longer matches
    33: "ok",
    38: "ok",       # served, answered, stopped with Ctrl-C, status 0
    43: "FAILED",   # live, but showed nothing in time
    46: "FAILED",   # a fenced sh block runs too
    55: "FAILED",   # took longer than its limit
}


def main():
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "README.md"), "w") as f:
            f.write(FIXTURE)
        with open(os.path.join(folder, "tool.sh"), "w") as f:
            f.write('#!/bin/sh\n[ "${1:-}" != --slow ]\n')
        os.chmod(os.path.join(folder, "tool.sh"), 0o755)
        run = subprocess.run([sys.executable, RUNNER, "README.md"], cwd=folder,
                             capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, GIT_DIR=os.path.join(folder, "no-git")))
        seen = {}
        for line in run.stdout.splitlines():
            m = re.match(r"run_readme: (ok|FAILED|skipped) README\.md:(\d+) ", line)
            if m:
                seen[int(m.group(2))] = m.group(1)
        wrong = []
        if run.returncode != 1:
            wrong.append(f"exit status {run.returncode}, not 1")
        if seen != EXPECTED:
            wrong.append(f"blocks seen as {seen}, not {EXPECTED}")
        for needed in ["no-such-command", "which the block no longer has",
                       "showed nothing within 3 s", "still running after 2 s",
                       "5 of 11 blocks failed"]:
            if needed not in run.stdout:
                wrong.append(f"the output does not say: {needed}")
        if os.path.exists(os.path.join(folder, "made.txt")):
            wrong.append("a block wrote into the tree itself, not its copy")
        if wrong:
            print(run.stdout + run.stderr)
            for w in wrong:
                print("runner_test: " + w, file=sys.stderr)
            return 1
    print("runner_test: the runner passes the blocks that work and names each broken one")
    return 0


if __name__ == "__main__":
    sys.exit(main())
