#!/usr/bin/env python3
"""Checks that the folders include one another one way only.

Each top folder may include its own headers and those of the folders listed
below for it; an include of any other folder is an arrow back up and fails
the check. Tests beside the code may also include test support and the
stand-ins (tests/); nothing else may. A test is what the build takes for one:
a source named *_test.cpp (the globs of cmake/Vx.cmake, common/ and tests/)
or a helper header *_testing.h; a foo_testable.cpp is production code.

Inside platform/, the core's subfolders (one shared library) never include the
drawing side's (the other, PLATFORM_UI). Nor does anything built into a program
that draws nothing (CORE_ONLY: the DXF library, the stand-in CAD, the scene
graph, the database library, the signing tool, the benches and fuzz replays
that read), directly or through a header of another folder: such a program
links the core alone.

Inside modules/, each module folder is checked on its own: no module includes
another, and a module's folders follow the module's order (MODULE_FOLDERS).

The includes are the compiler's own reading: each translation unit of the
build (its compile_commands.json) preprocessed with -E -dI, which prints every
#include it carried out with macros expanded and splices, comments and
digraphs resolved, and none from a comment, a string or a skipped #if branch.
Each is checked as the file of the tree it reads (a linked folder as the
folder it names), however written. A header forced by the command line
(-include, -imacros) counts as an include of the unit's sources; a header
under the build folder (generated) is read through: what it includes counts
as included where it is included. Without a build folder, every source file
of the tree is read as one unit with the source root on the include path.

    tools/include_layers.py [source folder] [build folder]
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

from unity_batch_check import bare_command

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

def is_test_file(relative):
    """Whether the build compiles a file into test programs only (the globs' "_test\\.cpp$" and the
    helpers' headers)."""
    name = relative.split("/")[-1]
    return name.endswith("_test.cpp") or name.endswith("_testing.h")


def allowed(folder, include, is_test):
    target = include.split("/")[0]
    if target == folder:
        return True
    permitted = ALLOWED[folder] | (TEST_EXTRA.get(folder, set()) if is_test else set())
    if is_test and target == "tests":
        return True  # test support and stand-ins, linked into test programs only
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
        return relative not in CORE_ONLY_EXCEPT and not is_test_file(relative)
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


# What the compiler prints with -E -dI: a line marker ("# 12 "file" 1": the next line is line 12
# of file; flag 1 enters it, 2 returns to it), and every #include it carried out, macros expanded,
# splices and comments gone, wherever it stood (a skipped #if branch, a comment or a string is no
# directive).
MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"((?: \d+)*)$')
DIRECTIVE = re.compile(r'^#\s*(include|include_next|import)\s*([<"].*[>"])\s*$')
SOURCES = (".cpp", ".cc", ".cxx", ".c", ".h", ".hpp", ".hh", ".hxx", ".inc", ".ipp", ".tpp")


def raw_string_state(line, state):
    """The raw string literal still open at the end of a line of preprocessed output (its closing
    text, `)delim"`), given the one open at its start (or None). Other literals end on their line."""
    i = 0
    while i < len(line):
        if state:
            end = line.find(state, i)
            if end < 0:
                return state
            i, state = end + len(state), None
            continue
        c = line[i]
        if c == '"':
            raw = re.search(r'(?:^|[^A-Za-z0-9_])(?:u8|u|U|L)?R$', line[:i])
            if raw:
                delim = line[i + 1:line.find("(", i)] if "(" in line[i:] else ""
                state, i = f"){delim}\"", i + 2 + len(delim)
                continue
            i += 1
            while i < len(line) and line[i] != '"':
                i += 2 if line[i] == "\\" else 1
        elif c == "'" and not (i > 0 and line[i - 1].isalnum()):  # not a digit separator
            i += 1
            while i < len(line) and line[i] != "'":
                i += 2 if line[i] == "\\" else 1
        i += 1
    return state


def search_dirs(arguments):
    """The folders a compile command searches for "..." (after the includer's own) and <...>."""
    quote, angle = [], []
    i = 0
    while i < len(arguments):
        a = arguments[i]
        for flag, lists in (("-iquote", (quote,)), ("-I", (quote, angle)), ("-isystem", (quote, angle)),
                            ("-idirafter", (quote, angle))):
            if a == flag and i + 1 < len(arguments):
                value, i = arguments[i + 1], i + 1
            elif a.startswith(flag) and len(a) > len(flag) and not a.startswith(flag + "-"):
                value = a[len(flag):]
            else:
                continue
            for found in lists:
                found.append(value)
            break
        i += 1
    return quote, angle


def resolve(includer, written, arguments, directory):
    """The file an include of `written` in `includer` reads, found as the compiler looks for it."""
    quote, angle = search_dirs(arguments)
    name = written[1:-1]
    dirs = ([os.path.dirname(includer)] + quote) if written[0] == '"' else angle
    for d in dirs:
        candidate = os.path.join(directory, d, name)
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def forced_headers(arguments, directory):
    """The headers a compile command forces on its unit (-include, -imacros): {the real path the
    compiler reads: the option as written}. Each is looked for in the command's folder first, then
    along the "..." chain."""
    forced = {}
    for i, a in enumerate(arguments):
        for flag in ("-include", "-imacros"):
            if a == flag and i + 1 < len(arguments):
                value = arguments[i + 1]
            elif a.startswith(flag) and len(a) > len(flag):
                value = a[len(flag):]
            else:
                continue
            path = resolve(os.path.join(directory, "-"), f'"{value}"', arguments, directory)
            if path:
                forced.setdefault(path, f"{flag} {value}")
    return forced


def preprocessed_includes(arguments, directory, source):
    """Each #include the compiler carries out when it reads `source` with a compile command:
    (the real path of the file that holds it, its line, the include as the compiler read it, the
    real path of the file it reads or None). A header the command line forces is held by `source`
    at line 1, written as the option."""
    command = bare_command(arguments) + ["-E", "-dI", "-w", "-x", "c++", "-o", "-", source]
    run = subprocess.run(command, cwd=directory, capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        raise RuntimeError(f"the compiler could not read {source}:\n{run.stderr.strip()}")
    forced = forced_headers(arguments, directory)
    main = os.path.realpath(os.path.join(directory, source))
    found, pending = [], None
    current, number, raw, name = source, 1, None, source
    for line in run.stdout.split("\n"):
        m = MARKER.match(line) if raw is None else None
        if m:
            entered = re.sub(r"\\(.)", r"\1", m.group(2))
            path = os.path.realpath(os.path.join(directory, entered))
            flags = m.group(3).split()
            if pending is not None and "1" in flags:
                # The file the last directive entered: where the compiler found it.
                found[pending] = found[pending][:3] + (path,)
            elif name == "<command-line>" and "1" in flags and path in forced:
                found.append((main, 1, forced[path], path))
            if flags:
                pending = None  # entered, or back in an includer: the directive read nothing new
            current, number, name = path, int(m.group(1)), entered
            continue
        d = DIRECTIVE.match(line) if raw is None else None
        if d:
            written = d.group(2)
            found.append((current, number, written, resolve(current, written, arguments, directory)))
            pending = len(found) - 1
        elif line.strip():
            pending = None
        raw = raw_string_state(line, raw)
        number += 1
    return found


def compile_units(source, build):
    """The translation units to read, (arguments, folder, file), and what keeps them: a build's own
    (compile_commands.json, one per unity batch or file); without a build, one unit of ours (a
    temporary file) that includes every source file of the tree."""
    if build:
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
        return [(e.get("arguments") or shlex.split(e["command"]), e["directory"], e["file"]) for e in entries], None
    every = []
    for base, dirs, files in os.walk(source):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (base == source and d == "build"))
        every += [os.path.join(base, name) for name in sorted(files) if name.endswith(SOURCES)]
    unit = tempfile.NamedTemporaryFile("w", suffix="_every_file.cxx", encoding="utf-8")
    unit.writelines(f'#include "{path}"\n' for path in every)
    unit.flush()
    return [(["c++", "-std=c++20", "-I", source], source, unit.name)], unit


def include_graph(source, folders, build=None):
    """Every source file of the tree that the compiler reads (relative path) with the tree's
    headers it includes: (line number, the include as the compiler read it, the tree path). A
    header under the build folder is read through: the tree headers it reaches count as included
    where it is, written as the way there ("gen.h" -> build/gen.h -> "host/x.h")."""
    root = os.path.realpath(source)
    built = os.path.realpath(build) if build else None

    def in_build(path):
        return bool(path and built and path.startswith(built + os.sep))

    def in_tree(path):
        if not path or in_build(path) or not path.startswith(root + os.sep):
            return None
        relative = os.path.relpath(path, root).replace(os.sep, "/")
        return relative if relative.split("/")[0] in folders else None

    def shown(path):
        return os.path.relpath(path, root) if path.startswith(root + os.sep) else path

    units, keep = compile_units(source, build)
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
            read = list(pool.map(lambda unit: preprocessed_includes(*unit), units))
    finally:
        if keep:
            keep.close()
    edges = {}
    for (_, directory, file), found in zip(units, read):
        main = os.path.realpath(os.path.join(directory, file))
        # A header the command line forces: included by the unit's source, or by each source of a
        # unity batch (a file of the build).
        hosts = [main] if in_tree(main) else [t for i, _, w, t in found if i == main and w[0] in '<"' and in_tree(t)]
        for includer, number, written, target in found:
            for host in hosts if written[0] not in '<"' else [includer]:
                edges.setdefault(host, set()).add((number, written, target))

    def through(header, seen):
        """The tree headers a header of the build reaches: (the way there, the real path)."""
        for _, written, target in sorted(edges.get(header, ())):
            if in_tree(target):
                yield written, target
            elif in_build(target) and target not in seen:
                seen.add(target)
                for way, reached in through(target, seen):
                    yield f"{written} -> {shown(target)} -> {way}", reached

    graph = {}
    for includer, includes in edges.items():
        relative = in_tree(includer)
        if relative is None:
            continue
        lines = graph.setdefault(relative, set())
        for number, written, target in includes:
            if in_tree(target):
                lines.add((number, written, in_tree(target)))
            elif in_build(target):
                for way, reached in through(target, {target}):
                    lines.add((number, f"{written} -> {shown(target)} -> {way}", in_tree(reached)))
    return {relative: sorted(lines) for relative, lines in sorted(graph.items())}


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


def check(source, build=None):
    """The failures of the tree at `source`, one line each: the includes of every file that the
    build at `build` compiles (its compile_commands.json), or of every source file of the tree."""
    folders = {d for d in os.listdir(source) if os.path.isdir(os.path.join(source, d)) and not d.startswith(".")}
    folders -= {"build"}
    if build:
        # A build folder inside the tree, whatever its name, holds no layer.
        inside = os.path.relpath(os.path.realpath(build), os.path.realpath(source)).split(os.sep)[0]
        folders.discard(inside)
    known = set(ALLOWED) | TOP
    lines = include_graph(source, folders, build)
    graph = {path: [include for _, _, include in includes] for path, includes in lines.items()}
    failures = []
    for relative, includes in lines.items():
        parts = relative.split("/")
        folder = parts[0]
        is_test = is_test_file(relative)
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
    build = sys.argv[2] if len(sys.argv) > 2 else None
    failures = check(os.path.abspath(source), build)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
