#!/usr/bin/env python3
"""Runs clang-tidy over the entries of a compile database, in parallel, and
remembers which translation units it found clean.

A unit is checked again unless the very same input was found clean before:
the key is the tool's version, every .clang-tidy file of the tree, the
unit's command line and its whole preprocessed text with comments (so every
header it reads, and every NOLINT, takes part), with the tree's and the
build folder's paths replaced so that a clean clone elsewhere finds the same
keys. Only clean results are kept; a unit with findings is checked every
time. OSTREL_TIDY_CACHE=off turns the memory off.

    tidy-run.py BUILD_DIR FILE_REGEX JOBS [--also REGEX] [--extra-arg ARG]...

A unit is checked when its file matches FILE_REGEX and every --also
REGEX. Each --extra-arg goes to the compiler behind both clang-tidy and
the preprocessing for the key: the mingw build's database names a GCC
cross compiler, whose target and C++ headers clang must be told.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

# Kept results not used for this long are removed.
CACHE_DAYS = 30


def tool_folder():
    tidy = shutil.which("clang-tidy")
    if tidy is None:
        sys.exit("tidy-run.py: clang-tidy is not installed")
    return os.path.dirname(os.path.realpath(tidy))


def cache_folder():
    if os.environ.get("OSTREL_TIDY_CACHE") == "off":
        return None
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    folder = os.path.join(base, "ostrel-tidy")
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError:
        return None
    return folder if os.access(folder, os.W_OK) else None


def sweep(folder):
    limit = time.time() - CACHE_DAYS * 86400
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        try:
            if os.stat(path).st_mtime < limit:
                os.remove(path)
        except OSError:
            pass


def preprocess_command(entry, clangxx, extra):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = [clangxx]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    return out + extra + ["-E", "-C", "-Wno-unknown-warning-option", "-o", "-"]


def main():
    build, file_regex, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    also, extra = [], []
    rest = sys.argv[4:]
    while rest:
        if len(rest) < 2 or rest[0] not in ("--also", "--extra-arg"):
            sys.exit(f"tidy-run.py: unknown argument {rest[0]}")
        (also if rest[0] == "--also" else extra).append(rest[1])
        rest = rest[2:]
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    build = os.path.realpath(build)
    tools = tool_folder()
    clangxx = os.path.join(tools, "clang++")
    tidy = os.path.join(tools, "clang-tidy")
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = [
            e for e in json.load(f) if re.search(file_regex, e["file"]) and all(re.search(a, e["file"]) for a in also)
        ]

    common = hashlib.sha256()
    common.update(subprocess.run([tidy, "--version"], capture_output=True, check=True).stdout)
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in (".git", "build", "node_modules"))
        if ".clang-tidy" in files:
            path = os.path.join(folder, ".clang-tidy")
            common.update(os.path.relpath(path, root).encode())
            with open(path, "rb") as f:
                common.update(f.read())
    cache = cache_folder()
    if cache:
        sweep(cache)

    def neutral(data):
        # The build folder may lie inside the tree: replace it first.
        return data.replace(build.encode(), b"@BUILD@").replace(root.encode(), b"@ROOT@")

    def check(entry):
        key = None
        if cache:
            pre = subprocess.run(preprocess_command(entry, clangxx, extra), cwd=entry["directory"], capture_output=True)
            if pre.returncode == 0:
                h = common.copy()
                command = json.dumps(entry.get("arguments") or entry["command"]).encode()
                h.update(neutral(command))
                h.update(b"\0")
                h.update(neutral(pre.stdout))
                key = os.path.join(cache, h.hexdigest())
                if os.path.exists(key):
                    os.utime(key)
                    return entry["file"], 0, b""
        extra_args = [f"--extra-arg={arg}" for arg in extra]
        run = subprocess.run([tidy, "-p", build, "-quiet", *extra_args, entry["file"]], capture_output=True)
        output = run.stdout + run.stderr
        if run.returncode == 0 and key:
            with open(key, "w", encoding="utf-8"):
                pass
        return entry["file"], run.returncode, output

    noise = re.compile(rb"^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$")
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, code, output in pool.map(check, entries):
            lines = [line for line in output.splitlines() if not noise.match(line)]
            if code != 0:
                failed += 1
                sys.stdout.write(f"--- {os.path.relpath(file, root)}\n")
                sys.stdout.flush()
            if lines:
                sys.stdout.buffer.write(b"\n".join(lines) + b"\n")
                sys.stdout.flush()
    if failed:
        print(f"tidy: findings or errors in {failed} of {len(entries)} files")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
