#!/usr/bin/env python3
"""Checks that every target of a build compiles as one single unity batch.

The unity build compiles a target's sources a batch at a time
(cmake/VxUnity.cmake); where its batches fall moves as files come and go, so
every target must also compile with all of its files in one batch. This
joins each target's batches, as the build's compile_commands.json names them,
into one translation unit and compiles it with the target's own command,
syntax only (no code is generated).

    tools/unity_batch_check.py <build folder> [jobs]
"""

import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

UNITY = re.compile(r"^(?P<dir>.*/CMakeFiles/(?P<target>[^/]+)\.dir/Unity)/unity_(?P<n>\d+)_cxx\.cxx$")
LAUNCHERS = {"ccache", "sccache"}


def targets(build):
    """{target: (its batches in order, the command of one of them)} from compile_commands.json."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    batches = collections.defaultdict(list)
    commands = {}
    for e in entries:
        m = UNITY.match(e["file"])
        if not m:
            continue  # a file compiled on its own, or a target without the unity build
        key = m.group("dir")
        batches[key].append((int(m.group("n")), e["file"]))
        commands[key] = (e.get("arguments") or shlex.split(e["command"]), e["directory"], m.group("target"))
    return {key: ([f for _, f in sorted(batches[key])], *commands[key]) for key in batches}


def bare_command(arguments):
    """A compile command without its launcher, its output, its dependency files and its source:
    the compiler and the flags that decide how it reads a file."""
    args = list(arguments)
    while args and os.path.basename(args[0]) in LAUNCHERS:
        args.pop(0)
    out = [args[0]]
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.endswith((".cxx", ".cpp", ".cc", ".c")):
            continue
        out.append(a)
    return out


def syntax_command(arguments, source):
    """The batch's compile command turned into a syntax-only compile of `source`."""
    return bare_command(arguments) + ["-fsyntax-only", "-x", "c++", source]


def check_target(batches, arguments, directory, target):
    """None when the target's batches compile as one, else the compiler's complaint."""
    text = []
    for b in batches:
        with open(b, encoding="utf-8") as f:
            text.append(f.read())
    with tempfile.NamedTemporaryFile("w", suffix=f"_{target}_one_batch.cxx", encoding="utf-8") as one:
        one.write("\n".join(text))
        one.flush()
        run = subprocess.run(syntax_command(arguments, one.name), cwd=directory, capture_output=True,
                             text=True, errors="replace")
    if run.returncode == 0:
        return None
    return run.stderr.strip() or f"exit {run.returncode}"


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else len(os.sched_getaffinity(0))
    found = targets(build)
    if not found:
        print(f"{build}: no unity batches in compile_commands.json", file=sys.stderr)
        return 1
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        runs = {key: pool.submit(check_target, *found[key]) for key in sorted(found)}
        for key, run in runs.items():
            complaint = run.result()
            if complaint:
                failures += 1
                print(f"{found[key][2]}: its {len(found[key][0])} batches do not compile as one:\n{complaint}\n")
    print(f"{len(found) - failures} of {len(found)} targets compile as one batch")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
