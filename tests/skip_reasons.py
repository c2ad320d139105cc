#!/usr/bin/env python3
"""Names every test a ctest run skipped, each with its reason, in one line.

    tests/skip_reasons.py RESULTS.xml     # ctest --output-junit RESULTS.xml

The reason is what the test said: GoogleTest's GTEST_SKIP() message (the
lines between "Skipped" and "[  SKIPPED ]"), or, for a script that exits with
its skip code, its last line that mentions skipping (else its last line).
Prints nothing when nothing was skipped, or when there are no results.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    lines = [line.strip() for line in output.splitlines()]
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line) or line == "Skipped":
            said = []
            for later in lines[i + 1:]:
                if later.startswith("[  SKIPPED ]"):
                    break
                if later:
                    said.append(later)
            if said:
                return " ".join(said)
    said = [line for line in lines if line]
    for line in reversed(said):
        if "skip" in line.lower():
            return line
    return said[-1] if said else "(it gave no reason)"


def main():
    if len(sys.argv) != 2:
        print("usage: skip_reasons.py RESULTS.xml", file=sys.stderr)
        return 2
    try:
        root = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError):
        return 0
    skipped = [case for case in root.iter("testcase") if case.find("skipped") is not None]
    if skipped:
        print(f"{len(skipped)} skipped:")
    for case in skipped:
        out = case.find("system-out")
        print(f"  {case.get('name')}: {reason(out.text if out is not None and out.text else '')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
