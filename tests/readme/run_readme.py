#!/usr/bin/env python3
"""Runs every command block of a README, as a newcomer would, and fails naming
the block that did not work.

    tests/readme/run_readme.py [--reuse FOLDER]... [--list] [--keep] README.md

The tree the README sits in is copied into a fresh temporary folder (the files
git knows, or, without git, everything but the build folders), and each block
runs there with bash -e -o pipefail, from the top of the copy, with the
README's own paths, standard input empty and a fresh HOME. Build folders made
by a block (build*) stay for the blocks after it, as they would for a reader;
anything else a block leaves in the copy is removed before the next one.

A block is an indented code block, or a fenced one with no language or sh,
bash or shell. A block runs as written unless an HTML comment just before it
says otherwise:

    <!-- readme-test: DIRECTIVE; DIRECTIVE ... -->

    skip: WHY         not run; WHY is printed
    live              each line runs on its own, in a pseudo-terminal and under
                      a private X server, until it shows what it promises: a
                      window titled "trefoil", the terminal's alternate screen,
                      or an http://127.0.0.1:PORT/ address that answers. Then
                      it is stopped the way the README says (Ctrl-C, or a key
                      in the terminal) and must end with status 0; a line that
                      ends by itself must end with status 0.
    replace "A" with "B"   runs the block with the text A replaced by B (a
                      shorter run, say); A must be in the block
    timeout SECONDS   the time the block (or each live line) may take (300)
    (WHY)             a note for the reader of the comment, not a directive

--reuse FOLDER links the checkout's FOLDER (a build folder another test made,
say) into the copy instead of building it again there; a block's `cmake -S .
-B FOLDER ...` then leaves the existing configuration as it is. Only reuse a
folder the scripts the blocks call do not configure again (web.sh configures
build-web only the first time; run.sh configures build every time, which
through the copy would rebuild it). --list prints
the blocks and how each would run; --keep keeps the copy.
"""
import argparse
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

DEFAULT_TIMEOUT = 300
SHELL_FENCES = {"", "sh", "bash", "shell"}


class Block:
    def __init__(self, line, section, text):
        self.line = line  # README line number of its first line
        self.section = section
        self.text = text
        self.skip = None
        self.live = False
        self.replacements = []
        self.timeout = DEFAULT_TIMEOUT

    def name(self, readme):
        first = self.text.strip().splitlines()[0].strip()
        if len(first) > 70:
            first = first[:67] + "..."
        return f'{readme}:{self.line} ({self.section}) "{first}"'

    def how(self):
        if self.skip is not None:
            return "skipped: " + self.skip
        parts = []
        if self.live:
            parts.append("live")
        parts += [f'"{a}" -> "{b}"' for a, b in self.replacements]
        if self.timeout != DEFAULT_TIMEOUT:
            parts.append(f"within {self.timeout} s")
        return ", ".join(parts) if parts else "as written"


def parse_directives(comment, where):
    block = Block(0, "", "")
    for part in [p.strip() for p in comment.split(";") if p.strip()]:
        if part.startswith("(") and part.endswith(")"):
            continue
        m = re.fullmatch(r'skip:\s*(.+)', part, re.S)
        if m:
            block.skip = " ".join(m.group(1).split())
            continue
        if part == "live":
            block.live = True
            continue
        m = re.fullmatch(r'replace\s+"([^"]+)"\s+with\s+"([^"]*)"', part, re.S)
        if m:
            block.replacements.append((m.group(1), m.group(2)))
            continue
        m = re.fullmatch(r'timeout\s+(\d+)', part)
        if m:
            block.timeout = int(m.group(1))
            continue
        raise SystemExit(f"{where}: unknown readme-test directive: {part}")
    return block


def parse_blocks(path):
    """The README's command blocks, each with the directives before it."""
    lines = open(path, encoding="utf-8").read().splitlines()
    blocks = []
    section = "top"
    pending = None  # directives of the comment just before
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        heading = re.match(r"#{1,6}\s+(.*)", line)
        if heading:
            section = heading.group(1).strip()
            pending = None
            previous_blank = False
            i += 1
            continue
        if line.lstrip().startswith("<!--") and "readme-test:" in line:
            start = i
            comment = line
            while "-->" not in comment and i + 1 < len(lines):
                i += 1
                comment += "\n" + lines[i]
            body = comment.split("readme-test:", 1)[1].rsplit("-->", 1)[0]
            pending = parse_directives(body, f"{path}:{start + 1}")
            previous_blank = False
            i += 1
            continue
        fence = re.match(r"(```+|~~~+)\s*([\w-]*)", line)
        if fence:
            marker, language = fence.group(1), fence.group(2).lower()
            start = i + 1
            body = []
            i += 1
            while i < len(lines) and not lines[i].startswith(marker):
                body.append(lines[i])
                i += 1
            i += 1
            if language in SHELL_FENCES:
                blocks.append(finish(Block(start + 1, section, "\n".join(body)), pending))
            pending = None
            previous_blank = False
            continue
        if previous_blank and line.startswith("    ") and line.strip():
            start = i
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            blocks.append(finish(Block(start + 1, section, "\n".join(body)), pending))
            pending = None
            previous_blank = True
            continue
        if line.strip():
            pending = None  # a comment counts only just before its block
        previous_blank = not line.strip()
        i += 1
    return blocks


def finish(block, directives):
    if directives is not None:
        block.skip = directives.skip
        block.live = directives.live
        block.replacements = directives.replacements
        block.timeout = directives.timeout
    return block


def copy_tree(source, target):
    """The files git knows (tracked, or new and not ignored), else all but build folders."""
    try:
        names = subprocess.run(
            ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True).stdout.decode().split("\0")
        names = [n for n in names if n and os.path.lexists(os.path.join(source, n))]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, subfolders, files in os.walk(source):
            subfolders[:] = [s for s in subfolders
                             if not (s.startswith("build") or s in (".git", "node_modules"))]
            names += [os.path.relpath(os.path.join(folder, f), source) for f in files]
    for name in names:
        destination = os.path.join(target, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copy2(os.path.join(source, name), destination, follow_symlinks=False)


# Run before every block: leaves a reused folder's configuration alone.
GUARD = r'''
readme_reused=(%s)
readme_reused_folder() {
    local previous= arg folder
    for arg in "$@"; do
        folder=
        case "$previous" in -B) folder=$arg ;; esac
        case "$arg" in -B?*) folder=${arg#-B} ;; esac
        previous=$arg
        [[ -n $folder ]] || continue
        for reused in "${readme_reused[@]}"; do
            if [[ ${folder%%/} == "$reused" ]]; then
                echo "run_readme: $reused is reused, so its configuration is left as it is" >&2
                return 0
            fi
        done
    done
    return 1
}
cmake() { readme_reused_folder "$@" || command cmake "$@"; }
emcmake() { readme_reused_folder "$@" || command emcmake "$@"; }
set -eo pipefail
'''


class Runner:
    def __init__(self, readme, reuse, keep):
        self.readme = readme
        self.checkout = os.path.dirname(os.path.abspath(readme))
        self.work = tempfile.mkdtemp(prefix="trefoil-readme-")
        self.tree = os.path.join(self.work, "tree")
        os.mkdir(self.tree)
        copy_tree(self.checkout, self.tree)
        self.reused = []
        for folder in reuse:
            if os.path.isdir(os.path.join(self.checkout, folder)):
                os.symlink(os.path.join(self.checkout, folder), os.path.join(self.tree, folder))
                self.reused.append(folder)
        self.original = set(os.listdir(self.tree))
        self.keep = keep
        self.xvfb = None
        self.display = None
        self.homes = 0

    def close(self):
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait()
        if self.keep:
            print(f"run_readme: the copy is kept in {self.tree}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def tidy(self):
        """Removes what a block left in the copy, but the build folders."""
        for name in set(os.listdir(self.tree)) - self.original:
            if not name.startswith("build"):
                path = os.path.join(self.tree, name)
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path, ignore_errors=True)
                else:
                    os.unlink(path)

    def environment(self):
        self.homes += 1
        home = os.path.join(self.work, f"home-{self.homes}")
        os.mkdir(home)
        env = dict(os.environ)
        env["HOME"] = home
        for name in ("TREFOIL_WERROR", "DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        return env

    def script(self, block):
        text = block.text
        for old, new in block.replacements:
            if old not in text:
                raise RuntimeError(f'the test form replaces "{old}", which the block no longer has')
            text = text.replace(old, new)
        return GUARD % " ".join(f"'{f}'" for f in self.reused) + text + "\n"

    def run(self, block):
        """None when the block worked, else what went wrong and its output."""
        try:
            script = self.script(block)
        except RuntimeError as wrong:
            return str(wrong), ""
        if block.live:
            return self.run_live(block, script)
        log = os.path.join(self.work, "block.log")
        with open(log, "wb") as out:
            process = subprocess.Popen(["bash", "-c", script], cwd=self.tree, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT,
                                       env=self.environment(), start_new_session=True)
            try:
                status = process.wait(timeout=block.timeout)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                return f"still running after {block.timeout} s", read(log)
        if status != 0:
            return f"exit status {status}", read(log)
        return None

    def start_xvfb(self):
        """A private X server for the live blocks; without Xvfb and xdotool
        they run with no display, as over SSH."""
        if self.xvfb is not None or self.display == "":
            return None
        if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
            print("run_readme: no Xvfb or xdotool, so live blocks run without a display")
            self.display = ""
            return None
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-br", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        ready, _, _ = select.select([read_end], [], [], 10)
        number = os.read(read_end, 32).decode().strip() if ready else ""
        os.close(read_end)
        if not number:
            return "Xvfb did not start"
        self.display = ":" + number
        return None

    def window_shown(self):
        if not self.display:
            return False
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^trefoil$"],
                               env=dict(os.environ, DISPLAY=self.display),
                               capture_output=True)
        return found.returncode == 0 and found.stdout.strip() != b""

    def run_live(self, block, script):
        trouble = self.start_xvfb()
        if trouble:
            return trouble, ""
        prelude, _, body = script.rpartition(GUARD.split("\n")[-2] + "\n")
        prelude += GUARD.split("\n")[-2] + "\n"
        for line in body.splitlines():
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            wrong = self.run_live_line(block, prelude, line)
            if wrong:
                return f"{line.strip()}: {wrong[0]}", wrong[1]
        return None

    def run_live_line(self, block, prelude, line):
        env = self.environment()
        if self.display:
            env["DISPLAY"] = self.display
        env["TERM"] = "xterm-256color"
        # A simple command replaces the shell, so the signal reaches it alone.
        command = line if re.search(r"[;&|()<>`$]", line.split("#")[0]) else "exec " + line
        master, slave = pty.openpty()
        subprocess.run(["stty", "cols", "160", "rows", "50"], stdin=slave)
        # Ctrl-C must reach the command as it does in a terminal, even when this
        # runner was started in the background, where SIGINT comes ignored.
        process = subprocess.Popen(["bash", "-c", prelude + command], cwd=self.tree, stdin=slave,
                                   stdout=slave, stderr=slave, env=env, start_new_session=True,
                                   preexec_fn=interactive_signals)
        os.close(slave)
        output = b""
        deadline = time.monotonic() + block.timeout
        stopped_at = None
        checked = 0.0
        while True:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    chunk = b""
                output += chunk
            status = process.poll()
            if status is not None:
                break
            now = time.monotonic()
            if stopped_at is None:
                how = None
                if b"\x1b[?1049h" in output:
                    os.write(master, b"q")
                    how = "the key"
                elif now - checked > 0.5:
                    checked = now
                    address = re.search(rb"http://127\.0\.0\.1:(\d+)/", output)
                    if self.window_shown():
                        how = "Ctrl-C"
                    elif address and answers(address.group(0).decode()):
                        how = "Ctrl-C"
                    if how:
                        os.killpg(process.pid, signal.SIGINT)
                if how:
                    stopped_at = now
            if stopped_at is not None and now - stopped_at > 15:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                os.close(master)
                return "did not end within 15 s of being stopped", text(output)
            if now > deadline:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                os.close(master)
                return f"showed nothing within {block.timeout} s", text(output)
        while True:
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
        if status != 0:
            return f"exit status {status}", text(output)
        return None


def interactive_signals():
    """In the child, before the command: Ctrl-C and Ctrl-\\ as a terminal's shell
    leaves them, whatever this runner inherited."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)


def answers(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as reply:
            return reply.status == 200
    except OSError:
        return False


def text(output):
    return output.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return text(f.read())


def main():
    parser = argparse.ArgumentParser(description="Runs the command blocks of a README.")
    parser.add_argument("readme")
    parser.add_argument("--reuse", action="append", default=[], metavar="FOLDER")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    blocks = parse_blocks(options.readme)
    shown = os.path.relpath(options.readme)
    if options.list:
        for block in blocks:
            print(f"{block.name(shown)}: {block.how()}")
        return 0
    runner = Runner(options.readme, options.reuse, options.keep)
    failed = []
    started = time.monotonic()
    try:
        for block in blocks:
            if block.skip is not None:
                print(f"run_readme: skipped {block.name(shown)}: {block.skip}", flush=True)
                continue
            began = time.monotonic()
            wrong = runner.run(block)
            runner.tidy()
            took = time.monotonic() - began
            if wrong is None:
                print(f"run_readme: ok {block.name(shown)} ({block.how()}, {took:.1f} s)", flush=True)
                continue
            failed.append(block)
            why, output = wrong
            print(f"run_readme: FAILED {block.name(shown)}: {why}", flush=True)
            tail = [l for l in output.splitlines() if l.strip()][-25:]
            for l in tail:
                print("    " + l[:200])
    finally:
        runner.close()
    total = time.monotonic() - started
    if failed:
        print(f"run_readme: {len(failed)} of {len(blocks)} blocks failed ({total:.0f} s):")
        for block in failed:
            print("    " + block.name(shown))
        return 1
    print(f"run_readme: every block of {shown} worked ({len(blocks)} blocks, {total:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
