#!/usr/bin/env python3
"""Checks that the folders include one another one way only.

Each top folder may include its own headers and those of the folders listed
below for it; an include of any other folder is an arrow back up and fails
the check. Test support (tests/support/) may be included anywhere; unit
tests beside the code (*_test.cpp) may also include the stand-ins (tests/).

Inside platform/, the core's subfolders (one shared library) never include the
drawing side's (the other, PLATFORM_UI): a program that draws nothing links
the core alone.

Inside modules/, each module folder is checked on its own: no module includes
another, and a module's folders follow the module's order (MODULE_FOLDERS).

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
ALLOWED["cad"] = {"platform", "common", "menu_eval", "dxf"}
# The module side's tests read and write whole drawings with dxf/.
TEST_EXTRA = {"Library16": {"dxf"}, "modules": {"dxf"}, "dxf": {"gl"}}
# Programs and tests over everything: not checked.
TOP = {"tests", "bench", "fuzz", "tools"}

# Each module's folders, bottom to top: a folder includes its own headers,
# those of the folders before it and the kits above (ALLOWED["modules"]).
# FAMILIES stands for every subfolder not listed, one command family each: a
# family includes the folders before FAMILIES, never another family. A folder
# after FAMILIES (programs over the module) includes them all. A module not
# listed has DEFAULT_FOLDERS. A module's own tests (*_test.cpp, *_testing.h)
# are linked into its one test program and may include any of its folders.
FAMILIES = "*"
DEFAULT_FOLDERS = ["shared", FAMILIES]
MODULE_FOLDERS = {
    "zovov": ["shared", FAMILIES],
    # Libraries of the module's own below shared/; pictures/ draws the
    # resource module's pictures with the families' code at build time.
    "ts2d270": ["vxsqlite3", "vxMFC", "shared", FAMILIES, "pictures"],
    # The preview painter (a library of its own) below shared/; riser/ the
    # model and its document, which the sheet and the commands work on;
    # sheet/ the riser section's dialog, which the section command opens.
    "drenix": ["preview", "shared", "riser", "sheet", FAMILIES],
}

# platform/'s drawing side (libplatform_ui.so): its subfolders, and the files
# of the core's subfolders that are built into it. Everything else in
# platform/ is the core (libplatform.so).
PLATFORM_UI = {"gdi", "dialog"}
PLATFORM_UI_FILES = {"platform/resource/resource_compiler.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def allowed(folder, include, is_test):
    target = include.split("/")[0]
    if target == folder:
        return True
    permitted = ALLOWED[folder] | (TEST_EXTRA.get(folder, set()) if is_test else set())
    if include.startswith("tests/support/") or (is_test and target == "tests"):
        return True  # test support, linked into test programs only
    return target in permitted or include in permitted


def platform_include_error(relative, include):
    """Why a file of platform/ may not include `include`, or None."""
    parts, target = relative.split("/"), include.split("/")
    if len(parts) < 3 or len(target) < 3 or target[0] != "platform":
        return None
    if parts[1] in PLATFORM_UI or relative in PLATFORM_UI_FILES or target[1] not in PLATFORM_UI:
        return None
    return "the platform's core includes its drawing side"


def module_folder_rank(module, sub):
    """A folder's place in its module's order: (index, is a family)."""
    order = MODULE_FOLDERS.get(module, DEFAULT_FOLDERS)
    if sub in order:
        return order.index(sub), False
    return order.index(FAMILIES), True


def module_include_error(path_parts, include, is_test):
    """Why a file of modules/<module>/<sub>/ may not include a header of modules/, or None."""
    module, sub = path_parts[1], path_parts[2] if len(path_parts) > 3 else ""
    target = include.split("/")
    if len(target) < 3:
        return None  # not a header of a module's folder
    if target[1] != module:
        return "one module includes another"
    target_sub = target[2] if len(target) > 3 else ""
    if target_sub == sub or is_test:
        return None
    rank, family = module_folder_rank(module, sub)
    target_rank, target_family = module_folder_rank(module, target_sub)
    if target_family and family:
        return "one family includes another family's folder"
    if target_rank >= rank:
        return f"{target_sub or module}/ is not below {sub or module}/ in the module's folders"
    return None


def check(source):
    """The failures of the tree at `source`, one line each."""
    folders = {d for d in os.listdir(source) if os.path.isdir(os.path.join(source, d)) and not d.startswith(".")}
    known = set(ALLOWED) | TOP
    failures = []
    for folder in sorted(folders & set(ALLOWED)):
        for base, dirs, files in os.walk(os.path.join(source, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(base, name)
                relative = os.path.relpath(path, source)
                parts = relative.split(os.sep)
                is_test = "_test" in name or name.endswith("_testing.h")
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        include = m.group(1)
                        if include.split("/")[0] not in folders:
                            continue  # a header beside the file or a system one
                        where = f"{relative}:{number}"
                        if not allowed(folder, include, is_test):
                            failures.append(f"{where}: {folder}/ includes {include}")
                        elif folder == "platform" and platform_include_error("/".join(parts), include):
                            why = platform_include_error("/".join(parts), include)
                            failures.append(f"{where}: platform/{parts[1]}/ includes {include} ({why})")
                        elif folder == "modules" and include.startswith("modules/") and len(parts) > 2:
                            why = module_include_error(parts, include, is_test)
                            if why:
                                owner = "/".join(parts[:-1])
                                failures.append(f"{where}: {owner}/ includes {include} ({why})")
    unknown = sorted(folders - known - {"build", "cmake", "data", "resources"})
    for folder in unknown:
        failures.append(f"{folder}/: a folder with no place in the include layers (tools/include_layers.py)")
    return failures


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    failures = check(os.path.abspath(source))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
