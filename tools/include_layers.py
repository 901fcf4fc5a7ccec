#!/usr/bin/env python3
"""Checks that the folders include one another one way only.

Each top folder may include its own headers and those of the folders listed
below for it; an include of any other folder is an arrow back up and fails
the check. Test support (tests/support/) may be included anywhere; unit
tests beside the code (*_test.cpp) may also include the stand-ins (tests/).

    tools/include_layers.py [source folder]
"""

import os
import re
import sys

# The process side, bottom to top: each folder may include those before it.
PROCESS = ["platform", "common", "menu_eval", "gl", "varnadb", "dxf", "host", "dispatch", "app"]

# What each folder may include besides itself.
ALLOWED = {name: set(PROCESS[:i]) for i, name in enumerate(PROCESS)}
# What the design compiles into every module (common/) sits on the platform;
# the menu-string evaluator, the geometry and the database library beside it.
ALLOWED["common"] = {"platform"}
ALLOWED["menu_eval"] = {"platform"}
ALLOWED["gl"] = {"platform", "common"}
ALLOWED["varnadb"] = {"platform", "common"}
# dxf/ reaches the scene graph's tessellator through its CAD-services table
# only, so that a program reading drawings loads no OpenGL; its tests link it.
ALLOWED["dxf"] = {"platform", "common"}
# The modules' side: the platform, what every module carries, the library;
# and the building-services database library's class, which drenix calls
# through the objects the host hands it (its header only; never linked).
ALLOWED["Library16"] = {"platform", "common"}
ALLOWED["modules"] = {"platform", "common", "Library16", "varnadb/tzb_database.h"}
# The stand-in CAD: its own program, reading and writing drawings; it
# evaluates menu expressions with the companion's evaluator library.
ALLOWED["cad"] = {"platform", "common", "menu_eval", "gl", "dxf"}
# The module side's tests read and write whole drawings with dxf/.
TEST_EXTRA = {"Library16": {"dxf"}, "modules": {"dxf"}, "dxf": {"gl"}}
# Programs and tests over everything: not checked.
TOP = {"tests", "bench", "fuzz", "tools"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def allowed(folder, include, is_test):
    target = include.split("/")[0]
    if target == folder:
        return True
    permitted = ALLOWED[folder] | (TEST_EXTRA.get(folder, set()) if is_test else set())
    if include.startswith("tests/support/") or (is_test and target == "tests"):
        return True  # test support, linked into test programs only
    return target in permitted or include in permitted


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    source = os.path.abspath(source)
    folders = {d for d in os.listdir(source) if os.path.isdir(os.path.join(source, d)) and not d.startswith(".")}
    known = set(ALLOWED) | TOP
    failures = []
    for folder in sorted(folders & set(ALLOWED)):
        for base, _, files in os.walk(os.path.join(source, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(base, name)
                is_test = "_test" in name or name.endswith("_testing.h")
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        include = m.group(1)
                        if include.split("/")[0] not in folders:
                            continue  # a header beside the file or a system one
                        if not allowed(folder, include, is_test):
                            failures.append(f"{os.path.relpath(path, source)}:{number}: {folder}/ includes {include}")
    unknown = sorted(folders - known - {"build", "cmake", "data", "resources"})
    for folder in unknown:
        failures.append(f"{folder}/: a folder with no place in the include layers (tools/include_layers.py)")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
