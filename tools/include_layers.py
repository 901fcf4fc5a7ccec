#!/usr/bin/env python3
"""Checks that the folders include one another one way only.

Each top folder may include its own headers and those of the folders listed
below for it; an include of any other folder is an arrow back up and fails
the check. Test support (tests/support/) may be included anywhere; unit
tests beside the code (*_test.cpp) may also include the stand-ins (tests/).

Inside platform/, the core's subfolders (one shared library) never include the
drawing side's (the other, PLATFORM_UI). Nor does anything built into a program
that draws nothing (CORE_ONLY: the DXF library, the stand-in CAD, the scene
graph, the database library, the signing tool, the benches and fuzz replays
that read), directly or through a header of another folder: such a program
links the core alone.

Inside modules/, each module folder is checked on its own: no module includes
another, and a module's folders follow the module's order (MODULE_FOLDERS).

Every include is checked as the file of the tree it reads, however written:
<platform/x.h>, "../platform/x.h" beside the includer and "platform/y/../x.h"
are all platform/x.h (the source root is on the include path).

    tools/include_layers.py [source folder]
"""

import os
import posixpath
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

# What links the platform's core alone (tools/CMakeLists.txt loads each such
# program and refuses a drawing library): whole folders, common/ but for the
# modules' entry kit (vx_module_kit) and its tests, and single programs of the
# unchecked folders with what they include.
CORE_ONLY_FOLDERS = {"common", "menu_eval", "gl", "varnadb", "dxf", "cad"}
CORE_ONLY_EXCEPT = {"common/module_host.h", "common/module_host.cpp", "common/module_export.h",
                    "common/module_export_check.inc"}
CORE_ONLY_FILES = {
    "tools/vxregsign_main.cpp",
    "bench/dxf_bench_main.cpp", "bench/dxf_generate_main.cpp", "bench/dxflib_read_main.cpp", "bench/cpu_hogs.cpp",
    "fuzz/replay_main.cpp",
} | {f"fuzz/{name}_fuzz.cpp" for name in ("dxf_text", "dxf_binary", "text_conv", "lin_file", "shape_file",
                                          "hatch_pattern", "layer_map", "ini", "resource", "dde", "window_entry")}

# Both spellings: "..." looks beside the including file first, then on the
# include path (the source root); <...> on the include path only.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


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


def is_drawing_side(relative):
    """Whether a file of the tree is built into the platform's drawing side."""
    parts = relative.split("/")
    return parts[0] == "platform" and (len(parts) > 2 and parts[1] in PLATFORM_UI or relative in PLATFORM_UI_FILES)


def is_core_only(relative):
    """Whether a file is built only into programs that link the platform's core alone."""
    if relative in CORE_ONLY_FILES:
        return True
    folder = relative.split("/")[0]
    if folder == "common":
        return relative not in CORE_ONLY_EXCEPT and "_test" not in relative
    return folder in CORE_ONLY_FOLDERS


def drawing_side_path(include, graph, seen=None):
    """The chain of includes from `include` to a header of the drawing side, or None."""
    if is_drawing_side(include):
        return [include]
    seen = set() if seen is None else seen
    if include in seen:
        return None
    seen.add(include)
    for nested in graph.get(include, ()):
        chain = drawing_side_path(nested, graph, seen)
        if chain:
            return [include] + chain
    return None


def core_include_error(relative, include, graph):
    """Why a file that links the platform's core alone may not include `include`, or None."""
    if not is_core_only(relative) or is_core_only(include):
        return None  # a core-only header answers for its own includes
    chain = drawing_side_path(include, graph)
    if not chain:
        return None
    through = f" through {' -> '.join(chain[1:])}" if len(chain) > 1 else ""
    return f"a program that draws nothing reaches the platform's drawing side{through}"


def tree_path(source, folders, relative, written, quoted):
    """The file of the tree that an include of `written` in `relative` reads, as a path from the
    source root ("../platform/x.h", <platform/x.h> and "platform/fs/../x.h" alike), or None when
    it names no folder of the tree (a system header)."""
    candidates = ([posixpath.join(posixpath.dirname(relative), written)] if quoted else []) + [written]
    paths = [posixpath.normpath(c) for c in candidates if not posixpath.isabs(c)]
    paths = [p for p in paths if p.split("/")[0] in folders]
    for path in paths:
        if os.path.isfile(os.path.join(source, path)):
            return path
    # A header the tree does not hold (yet): where the include path would find it.
    return paths[-1] if paths else None


def include_graph(source, folders):
    """Every source file of the tree (relative path) with the tree's headers it includes, line by
    line: (line number, the include as written, the tree path it reads)."""
    graph = {}
    for folder in sorted(folders):
        for base, dirs, files in os.walk(os.path.join(source, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c", ".inc")):
                    continue
                relative = os.path.relpath(os.path.join(base, name), source).replace(os.sep, "/")
                lines = []
                with open(os.path.join(base, name), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        quoted = m.group(1) is not None
                        written = m.group(1) if quoted else m.group(2)
                        path = tree_path(source, folders, relative, written, quoted)
                        if path:
                            lines.append((number, f'"{written}"' if quoted else f"<{written}>", path))
                graph[relative] = lines
    return graph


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
    folders -= {"build"}
    known = set(ALLOWED) | TOP
    lines = include_graph(source, folders)
    graph = {path: [include for _, _, include in includes] for path, includes in lines.items()}
    failures = []
    for relative, includes in lines.items():
        parts = relative.split("/")
        folder, name = parts[0], parts[-1]
        is_test = "_test" in name or name.endswith("_testing.h")
        for number, written, include in includes:
            where = f"{relative}:{number}"
            # The tree path is checked and named; a spelling of it other than "folder/..." too.
            shown = include if written == f'"{include}"' else f"{include} as {written}"
            if folder in ALLOWED and not allowed(folder, include, is_test):
                failures.append(f"{where}: {folder}/ includes {shown}")
            elif folder == "platform" and platform_include_error(relative, include):
                why = platform_include_error(relative, include)
                failures.append(f"{where}: platform/{parts[1]}/ includes {shown} ({why})")
            elif core_include_error(relative, include, graph):
                why = core_include_error(relative, include, graph)
                owner = "/".join(parts[:-1]) if folder in TOP else folder
                failures.append(f"{where}: {owner}/ includes {shown} ({why})")
            elif folder == "modules" and include.startswith("modules/") and len(parts) > 2:
                why = module_include_error(parts, include, is_test)
                if why:
                    owner = "/".join(parts[:-1])
                    failures.append(f"{where}: {owner}/ includes {shown} ({why})")
    unknown = sorted(folders - known - {"cmake", "data", "resources"})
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
