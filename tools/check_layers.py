#!/usr/bin/env python3
"""check_layers.py - holds every #include to the table of tools/layers.txt.

    tools/check_layers.py            # the repository this script is in
    tools/check_layers.py ROOT       # another copy of it

Prints each include that reaches a folder its file may not include, as
FILE:LINE: folder 'A' may not include 'B' (#include "..."), and exits 1; also
fails on a source folder that the table does not name, and on a table in which
two folders reach each other. Exits 0 when every
include keeps to the table.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = ('.cpp', '.h')
SKIP = {'.git', 'node_modules'}


def read_table(path):
    table = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            folder, sep, allowed = line.partition(':')
            if not sep:
                sys.exit(f'{path}:{number}: expected "folder: folders it may include"')
            names = allowed.split()
            table[folder.strip()] = set() if names == ['-'] else set(names)
    return table


def cycle(table):
    """A folder that can reach itself through the table, or None."""
    state = {}

    def visit(folder):
        state[folder] = 'open'
        for below in table.get(folder, ()):
            if below == '*':
                continue
            if state.get(below) == 'open' or (below not in state and visit(below)):
                return True
        state[folder] = 'done'
        return False

    for folder in table:
        if folder not in state and visit(folder):
            return folder
    return None


def owner(path, table):
    """The longest folder of the table that holds path, or None."""
    parts = path.split('/')[:-1]
    while parts:
        folder = '/'.join(parts)
        if folder in table:
            return folder
        parts.pop()
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), '..'))
    table = read_table(os.path.join(root, 'tools', 'layers.txt'))
    faults = []
    looped = cycle(table)
    if looped is not None:
        faults.append(f"tools/layers.txt: folder '{looped}' may include itself through others")
    for folder, allowed in table.items():
        faults.extend(f"tools/layers.txt: folder '{folder}' may include '{name}', which the "
                      'table does not name' for name in sorted(allowed - set(table) - {'*'}))
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(d for d in folders
                            if d not in SKIP and not d.startswith('build'))
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(directory, name), root)
            folder = owner(path, table)
            if folder is None:
                faults.append(f'{path}: its folder is not in tools/layers.txt')
                continue
            allowed = table[folder]
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    target = owner(included, table)
                    if target is None:
                        faults.append(f'{path}:{number}: #include "{included}" names no folder '
                                      'of tools/layers.txt')
                    elif target != folder and '*' not in allowed and target not in allowed:
                        faults.append(f"{path}:{number}: folder '{folder}' may not include "
                                      f"'{target}' (#include \"{included}\")")
    for fault in faults:
        print(fault)
    if faults:
        print(f'check_layers: {len(faults)} include(s) break the layers of tools/layers.txt')
        return 1
    print('check_layers: every include keeps to tools/layers.txt')
    return 0


if __name__ == '__main__':
    sys.exit(main())
