#!/usr/bin/env python3
"""The include-layer check on small trees: what it lets through and what it refuses.

    tools/include_layers_test.py
"""

import json
import os
import posixpath
import random
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_layers  # noqa: E402

# A tree that keeps every rule: the process folders one way, two modules with
# their shared/ and families, drenix's folders in their order, and tests that
# reach across their own module.
CLEAN = {
    "platform/text/ascii.h": [],
    # A folder the spellings below walk through ("platform/fs/../dialog/dialog.h").
    "platform/fs/files.h": [],
    "platform/gdi/gdi.h": ["platform/text/ascii.h"],
    "platform/dialog/dialog.h": ["platform/gdi/gdi.h", "platform/text/ascii.h"],
    # The resource compiler reads dialog templates: built into the drawing side.
    "platform/resource/resource_compiler.cpp": ["platform/dialog/dialog.h"],
    "platform/resource/resource_module.h": ["platform/text/ascii.h"],
    "common/module_export.h": ["common/module_host.h", "common/byte_block.h"],
    "common/byte_block.h": [],
    # The modules' entry kit is built on the drawing side, and so are its tests.
    "common/module_host.h": ["platform/dialog/dialog.h"],
    "common/module_host_test.cpp": ["common/module_export.h"],
    "common/resbuf.h": ["platform/text/ascii.h"],
    "Library16/controls/combo.h": ["common/module_export.h"],
    "dxf/dxf_io.h": ["platform/text/ascii.h"],
    "gl/tessellate.h": ["platform/text/ascii.h"],
    "cad/cad_drawing.h": ["dxf/dxf_io.h", "common/resbuf.h"],
    "cad/cad_drawing_test.cpp": ["cad/cad_drawing.h", "tests/support/temp_root.h"],
    "varnadb/rb_convert.cpp": ["common/byte_block.h", "varnadb/tzb_database.h"],
    # Test support: some of it reads pictures with the drawing side.
    "tests/support/temp_root.h": ["platform/text/ascii.h"],
    "tests/support/picture_text.h": ["platform/gdi/gdi.h"],
    # Programs of the unchecked folders: those that draw nothing and one that paints.
    "tools/vxregsign_main.cpp": ["platform/text/ascii.h"],
    "bench/dxf_bench_main.cpp": ["dxf/dxf_io.h", "tests/support/temp_root.h"],
    "bench/preview_bench_main.cpp": ["platform/gdi/gdi.h", "tests/support/picture_text.h"],
    "fuzz/dxf_text_fuzz.cpp": ["dxf/dxf_io.h"],
    "host/config.cpp": ["dxf/dxf_io.h"],
    "varnadb/tzb_database.h": [],
    "modules/zovov/shared/zovov_app.h": ["Library16/controls/combo.h"],
    "modules/zovov/bubbles/bubble_dlg.cpp": ["modules/zovov/shared/zovov_app.h", "modules/zovov/bubbles/b.h"],
    "modules/zovov/bubbles/b.h": [],
    "modules/zovov/descriptions/sd1_dlg.h": ["modules/zovov/shared/zovov_app.h"],
    "modules/zovov/shared/number_fields_test.cpp": ["modules/zovov/bubbles/b.h", "dxf/dxf_io.h"],
    "modules/drenix/preview/preview_view.h": [],
    "modules/drenix/shared/drenix_app.h": ["modules/drenix/preview/preview_view.h", "varnadb/tzb_database.h"],
    "modules/drenix/riser/pcut_document.h": ["modules/drenix/shared/drenix_app.h"],
    "modules/drenix/sheet/pcut_sheet.h": ["modules/drenix/riser/pcut_document.h"],
    "modules/drenix/section/riser_command.cpp": ["modules/drenix/sheet/pcut_sheet.h"],
    "modules/drenix/section/section_exports.cpp": ["modules/drenix/section/riser_command.h"],
    "modules/drenix/section/riser_command.h": [],
    "modules/drenix/water/calc_sheet.cpp": ["modules/drenix/riser/pcut_document.h"],
    "modules/ts2d270/descriptions/desc_helpers.h": [],
    "modules/ts2d270/pictures/desc_pictures_main.cpp": ["modules/ts2d270/descriptions/desc_helpers.h"],
    # A module the checker has no order for: shared/ below its families.
    "modules/newmod/shared/new_app.h": [],
    "modules/newmod/family/family_exports.cpp": ["modules/newmod/shared/new_app.h"],
}


# (file, what it includes, the reason the failure names).
REFUSED = [
    # One module including another, from any of its folders, tests too.
    ("modules/drenix/sheet/dialog_controls.cpp", "modules/ts2d270/descriptions/desc_helpers.h",
     "one module includes another"),
    ("modules/drenix/preview/preview_tables.h", "modules/ts2d270/descriptions/desc_helpers.h",
     "one module includes another"),
    ("modules/zovov/shared/zovov_app_test.cpp", "modules/drenix/shared/drenix_app.h",
     "one module includes another"),
    # A family including another family's folder.
    ("modules/zovov/bubbles/bubble_dlg.cpp", "modules/zovov/descriptions/sd1_dlg.h",
     "one family includes another family's folder"),
    ("modules/drenix/water/calc_sheet.cpp", "modules/drenix/section/riser_command.h",
     "one family includes another family's folder"),
    ("modules/newmod/family/family_exports.cpp", "modules/newmod/other/other.h",
     "one family includes another family's folder"),
    # shared/ including the families above it.
    ("modules/zovov/shared/zovov_app.cpp", "modules/zovov/bubbles/b.h", "bubbles/ is not below shared/"),
    ("modules/drenix/shared/drenix_exports.cpp", "modules/drenix/water/calc_sheet.h",
     "water/ is not below shared/"),
    # drenix's folders in their order: the model reads alone, the sheet under the command.
    ("modules/drenix/riser/pcut_branch.cpp", "modules/drenix/section/riser_command.h",
     "section/ is not below riser/"),
    ("modules/drenix/riser/pcut_branch.cpp", "modules/drenix/sheet/pcut_sheet.h",
     "sheet/ is not below riser/"),
    ("modules/drenix/sheet/floor_page.cpp", "modules/drenix/section/riser_command.h",
     "section/ is not below sheet/"),
    ("modules/drenix/shared/entity_normaliser.cpp", "modules/drenix/riser/pcut_document.h",
     "riser/ is not below shared/"),
    ("modules/drenix/preview/preview_view.cpp", "modules/drenix/shared/drenix_app.h",
     "shared/ is not below preview/"),
    # The process side's layers still hold for the modules' side.
    ("modules/zovov/bubbles/bubble_dlg.cpp", "dxf/dxf_io.h", "modules/ includes dxf/dxf_io.h"),
    ("modules/zovov/bubbles/bubble_dlg.cpp", "host/config.h", "modules/ includes host/config.h"),
    ("Library16/controls/combo.cpp", "modules/zovov/shared/zovov_app.h",
     "Library16/ includes modules/zovov/shared/zovov_app.h"),
    ("dxf/dxf_io.cpp", "host/config.h", "dxf/ includes host/config.h"),
    # The stand-in CAD reads drawings without the scene graph.
    ("cad/cad_drawing.cpp", "gl/tessellate.h", "cad/ includes gl/tessellate.h"),
    # ts2d270 has no palette of its own below shared/ (the palette is Library16's).
    ("modules/ts2d270/shared/ts_app.h", "modules/ts2d270/palette/aci_palette.h",
     "palette/ is not below shared/"),
    # Only what the build takes for a test (*_test.cpp, *_testing.h) is one: a *_testable.cpp or a
    # *_test.h is production code, and keeps the rules.
    ("modules/zovov/shared/zovov_testable.cpp", "tests/support/temp_root.h",
     "modules/ includes tests/support/temp_root.h"),
    ("modules/zovov/bubbles/bubble_testable.cpp", "modules/zovov/descriptions/sd1_dlg.h",
     "one family includes another family's folder"),
    ("common/ini_store_test.h", "platform/dialog/dialog.h", "a program that draws nothing reaches"),
    # The platform's core (headers, code and tests) never reaches its drawing side.
    ("platform/msgbox/msgbox.cpp", "platform/dialog/dialog.h",
     "platform/msgbox/ includes platform/dialog/dialog.h (the platform's core includes its drawing side)"),
    ("platform/window/window.h", "platform/gdi/gdi.h", "the platform's core includes its drawing side"),
    ("platform/resource/resource_module.cpp", "platform/dialog/dialog.h",
     "the platform's core includes its drawing side"),
    ("platform/window/window_test.cpp", "platform/gdi/gdi.h", "the platform's core includes its drawing side"),
    # Nor does anything that links the core alone, tests too, directly or through another folder's header.
    ("dxf/dxf_io.cpp", "platform/dialog/dialog.h",
     "dxf/ includes platform/dialog/dialog.h (a program that draws nothing reaches the platform's drawing side)"),
    ("dxf/dxf_write.h", "platform/gdi/gdi.h", "a program that draws nothing reaches"),
    ("dxf/dxf_io_test.cpp", "tests/support/picture_text.h",
     "drawing side through platform/gdi/gdi.h"),
    ("cad/cad_app.cpp", "platform/dialog/dialog.h",
     "cad/ includes platform/dialog/dialog.h (a program that draws nothing reaches the platform's drawing side)"),
    ("cad/cad_drawing_test.cpp", "platform/gdi/gdi.h", "a program that draws nothing reaches"),
    ("cad/cad_app.cpp", "common/module_export.h",
     "drawing side through common/module_host.h -> platform/dialog/dialog.h"),
    ("gl/glscene.cpp", "platform/gdi/gdi.h", "a program that draws nothing reaches"),
    ("varnadb/rb_convert.cpp", "common/module_export.h", "drawing side through common/module_host.h"),
    ("menu_eval/menu_eval.cpp", "platform/dialog/dialog.h", "a program that draws nothing reaches"),
    ("common/ini_store.cpp", "platform/dialog/dialog.h", "a program that draws nothing reaches"),
    ("tools/vxregsign_main.cpp", "platform/dialog/dialog.h",
     "tools/ includes platform/dialog/dialog.h (a program that draws nothing"),
    ("bench/dxf_bench_main.cpp", "tests/support/picture_text.h",
     "bench/ includes tests/support/picture_text.h (a program that draws nothing"),
    ("fuzz/dxf_text_fuzz.cpp", "platform/gdi/gdi.h", "fuzz/ includes platform/gdi/gdi.h (a program"),
]


# Ways to write (or seem to write) an include of host/config.h in dxf/x.cpp, which dxf/ may not
# include: (what the row tries, the files it adds, whether the compiler reads host/config.h[, the
# options the build compiles dxf/x.cpp with]). A file's text "-> target" makes it a symbolic link;
# files under build/ are the build's (generated), {build} in an option is its folder. The check
# must refuse exactly the rows whose include the compiler carries out.
H = '"host/config.h"'
SPELLINGS = [
    ("plain", {"dxf/x.cpp": f"#include {H}"}, True),
    ("angle brackets", {"dxf/x.cpp": "#include <host/config.h>"}, True),
    ("beside the includer", {"dxf/x.cpp": '#include "../host/config.h"'}, True),
    ("detours", {"dxf/x.cpp": '#include "./../dxf/../host/config.h"'}, True),
    ("blanks and tabs", {"dxf/x.cpp": f"  #\t include\t{H}"}, True),
    ("a macro", {"dxf/x.cpp": f"#define HEADER {H}\n#include HEADER"}, True),
    ("a macro of angle brackets", {"dxf/x.cpp": "#define HEADER <host/config.h>\n#include HEADER"}, True),
    ("a macro that pastes the name",
     {"dxf/x.cpp": "#define STR(x) #x\n#define XSTR(x) STR(x)\n#define HEADER(n) XSTR(host/n.h)\n"
                   "#include HEADER(config)"}, True),
    ("a splice in the keyword", {"dxf/x.cpp": f"#inc\\\nlude {H}"}, True),
    ("a splice after the hash", {"dxf/x.cpp": f"#\\\ninclude {H}"}, True),
    ("a comment inside the directive", {"dxf/x.cpp": f"#include /* why */ {H}"}, True),
    ("a comment before the hash", {"dxf/x.cpp": f"/* why */ #include {H}"}, True),
    ("a digraph", {"dxf/x.cpp": f"%:include {H}"}, True),
    ("#include_next", {"dxf/x.cpp": "#include_next <host/config.h>"}, True),
    ("#import", {"dxf/x.cpp": f"#import {H}"}, True),
    ("a .hpp header", {"dxf/x.hpp": f"#include {H}", "dxf/x.cpp": '#include "x.hpp"'}, True),
    ("a linked folder", {"dxf/hostlink": "-> ../host", "dxf/x.cpp": '#include "hostlink/config.h"'}, True),
    ("a linked file", {"dxf/cfg.h": "-> ../host/config.h", "dxf/x.cpp": '#include "cfg.h"'}, True),
    ("an active #if", {"dxf/x.cpp": f"#if 1\n#include {H}\n#endif"}, True),
    ("after a char literal of a quote", {"dxf/x.cpp": f"char c = '\"';\n#include {H}"}, True),
    ("after a digit separator", {"dxf/x.cpp": f"int n = 1'000;\n#include {H}"}, True),
    ("inside a block comment", {"dxf/x.cpp": f"/*\n#include {H}\n*/"}, False),
    ("inside a line comment spliced on", {"dxf/x.cpp": f"// see \\\n#include {H}"}, False),
    ("inside a raw string", {"dxf/x.cpp": f'const char* s = R"(\n#include {H}\n)";'}, False),
    ("inside a raw string with a delimiter",
     {"dxf/x.cpp": f'const char* s = u8R"x(\n)"\n#include {H}\n)x";'}, False),
    ("inside a string spliced on", {"dxf/x.cpp": 'const char* s = "\\\n#include \\"host/config.h\\"";'},
     False),
    ("a skipped #if", {"dxf/x.cpp": f"#if 0\n#include {H}\n#endif"}, False),
    ("an undefined #ifdef", {"dxf/x.cpp": f"#ifdef NEVER_DEFINED\n#include {H}\n#endif"}, False),
    ("__has_include only", {"dxf/x.cpp": f"#if __has_include({H})\nint found;\n#endif"}, False),
    # What the build's command line and its generated headers add.
    ("a forced include", {"dxf/x.cpp": "int x;"}, True, ["-include", "host/config.h"]),
    ("a forced include of macros", {"dxf/x.cpp": "int x;"}, True, ["-imacros", "../host/config.h"]),
    ("a generated header", {"build/gen/config_gen.h": f"#include {H}", "dxf/x.cpp": '#include "config_gen.h"'},
     True, ["-I", "{build}/gen"]),
    ("a generated header in a generated one",
     {"build/gen/outer.h": "#include <inner.h>", "build/gen/inner.h": f"#include {H}",
      "dxf/x.cpp": "#include <outer.h>"}, True, ["-I{build}/gen"]),
    ("a forced generated header (a precompiled header's)",
     {"build/pch.hxx": "#include <host/config.h>", "dxf/x.cpp": "int x;"}, True, ["-include", "{build}/pch.hxx"]),
    ("a generated header that includes nothing of the tree",
     {"build/gen/config_gen.h": "int config;", "dxf/x.cpp": '#include "config_gen.h"'}, False,
     ["-I", "{build}/gen"]),
]


def detoured(rng, parts):
    """The path of `parts` with up to two detours a compiler walks through: "./", or a
    folder just passed left and entered again ("a/../a/")."""
    parts = list(parts)
    for _ in range(rng.randint(0, 2)):
        i = rng.randrange(len(parts))
        if i > 0 and parts[i - 1] not in (".", "..") and rng.random() < 0.6:
            parts[i:i] = ["..", parts[i - 1]]
        else:
            parts.insert(i, ".")
    return "/".join(parts)


def spelling(rng, includer, include):
    """One way to write an include of the tree path `include` in `includer` that the compiler
    reads as that file: <...> or "..." from the source root, or "..." beside the includer."""
    form = rng.choice(["angle", "root", "beside"])
    if form == "beside":
        written = detoured(rng, posixpath.relpath(include, posixpath.dirname(includer)).split("/"))
        return f'"{written}"'
    written = detoured(rng, include.split("/"))
    return f"<{written}>" if form == "angle" else f'"{written}"'


def write_tree(root, files):
    """The files of a tree, each a pragma and its includes (line 2 on); a tree file that one of
    them includes and the tree does not hold is made empty, since the compiler must find it."""
    wanted = set()
    for path, includes in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write("#pragma once\n")
            for include in includes:
                # An include given with its delimiters is written as given.
                out.write(f"#include {include}\n" if include[0] in '<"' else f'#include "{include}"\n')
                if include[0] not in '<"':
                    wanted.add(include)
            # The compiler takes files of the same bytes for one file under #pragma once.
            out.write(f"// {path}\n")
    for path in sorted(wanted - set(files)):
        full = os.path.join(root, path)
        if not os.path.exists(full):
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(f"// {path}\n")


class IncludeLayers(unittest.TestCase):
    def failures(self, extra):
        """The check's failures on the clean tree with `extra` files added (or replaced)."""
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN, **extra})
            return include_layers.check(root)

    def test_clean_tree_passes(self):
        self.assertEqual(self.failures({}), [])

    def test_refused_includes(self):
        # Each case on its own.
        for path, include, reason in REFUSED:
            with self.subTest(path=path, include=include):
                failures = self.failures({path: [include]})
                self.assertEqual(len(failures), 1, failures)
                self.assertTrue(failures[0].startswith(f"{path}:2: "), failures[0])
                self.assertIn(include, failures[0])
                self.assertIn(reason, failures[0])

    def test_every_spelling_is_checked_as_the_file_it_reads(self):
        # (file, the include as written, the tree path it reads, the reason); a file beside the
        # includer is found first for "...", the source root (the include path) for both.
        cases = [
            ("dxf/tables.cpp", "<platform/dialog/dialog.h>", "platform/dialog/dialog.h",
             "a program that draws nothing reaches the platform's drawing side"),
            ("dxf/tables.cpp", '"../platform/dialog/dialog.h"', "platform/dialog/dialog.h",
             "a program that draws nothing reaches the platform's drawing side"),
            ("dxf/tables.cpp", '"platform/fs/../dialog/dialog.h"', "platform/dialog/dialog.h",
             "a program that draws nothing reaches the platform's drawing side"),
            ("dxf/tables.cpp", "<platform/text/../gdi/./gdi.h>", "platform/gdi/gdi.h",
             "a program that draws nothing reaches the platform's drawing side"),
            ("dxf/tables.cpp", '"./../dxf/../platform/gdi/gdi.h"', "platform/gdi/gdi.h",
             "a program that draws nothing reaches the platform's drawing side"),
            ("cad/cad_app.cpp", '"../common/module_export.h"', "common/module_export.h",
             "drawing side through common/module_host.h -> platform/dialog/dialog.h"),
            ("platform/msgbox/msgbox.cpp", '"../dialog/dialog.h"', "platform/dialog/dialog.h",
             "the platform's core includes its drawing side"),
            ("platform/window/window.h", "<platform/gdi/gdi.h>", "platform/gdi/gdi.h",
             "the platform's core includes its drawing side"),
            ("dxf/dxf_io.cpp", '"../host/config.h"', "host/config.h", "dxf/ includes host/config.h as"),
            ("modules/zovov/bubbles/bubble_dlg.cpp", '"../descriptions/sd1_dlg.h"',
             "modules/zovov/descriptions/sd1_dlg.h", "one family includes another family's folder"),
            ("modules/zovov/bubbles/bubble_dlg.cpp", "<modules/zovov/descriptions/sd1_dlg.h>",
             "modules/zovov/descriptions/sd1_dlg.h", "one family includes another family's folder"),
            ("modules/zovov/bubbles/bubble_dlg.cpp", '"../../drenix/shared/drenix_app.h"',
             "modules/drenix/shared/drenix_app.h", "one module includes another"),
            ("modules/drenix/shared/entity_normaliser.cpp", '"../riser/pcut_document.h"',
             "modules/drenix/riser/pcut_document.h", "riser/ is not below shared/"),
        ]
        for path, written, tree, reason in cases:
            with self.subTest(path=path, written=written):
                failures = self.failures({tree: CLEAN.get(tree, []), path: [written]})
                self.assertEqual(len(failures), 1, failures)
                self.assertTrue(failures[0].startswith(f"{path}:2: "), failures[0])
                self.assertIn(f"includes {tree} as {written}", failures[0])
                self.assertIn(reason, failures[0])

    def test_every_spelling_is_judged_as_the_compiler_reads_it(self):
        # The verdict agrees with the compiler's own list of the files it read (-M), with the
        # includer entered as a build's unity batch enters it: by its full path. The check reads
        # the tree alone; a row with options, the build's compile command.
        for what, files, reads, *options in SPELLINGS:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                build = os.path.join(root, "build")
                write_tree(root, {**CLEAN, "host/config.h": []})
                for path, text in files.items():
                    full = os.path.join(root, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    if text.startswith("-> "):
                        os.symlink(text[3:], full)
                    else:
                        with open(full, "w", encoding="utf-8") as out:
                            out.write(text + "\n")
                batch = os.path.join(build, "CMakeFiles", "x.dir", "Unity", "unity_0_cxx.cxx")
                os.makedirs(os.path.dirname(batch))
                with open(batch, "w", encoding="utf-8") as unit:
                    unit.write(f'#include "{os.path.join(root, "dxf/x.cpp")}"\n')
                flags = [o.replace("{build}", build) for o in (options[0] if options else [])]
                command = ["c++", "-std=c++20", "-w", "-I", root, *flags]
                with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as out:
                    json.dump([{"directory": build, "file": batch,
                                "arguments": command + ["-o", "x.o", "-c", batch]}], out)
                deps = subprocess.run(command + ["-M", "-x", "c++", batch], cwd=build,
                                      capture_output=True, text=True, check=True).stdout
                read = {os.path.realpath(os.path.join(build, d)) for d in deps.replace("\\\n", " ").split()[1:]}
                self.assertEqual(os.path.realpath(os.path.join(root, "host/config.h")) in read, reads)
                failures = include_layers.check(root, build) if options else include_layers.check(root)
                refused = [f for f in failures if "includes host/config.h" in f]
                self.assertEqual(len(refused), 1 if reads else 0, failures)
                self.assertEqual(len(failures), len(refused), failures)
                if reads:
                    includer = "dxf/x.hpp" if "dxf/x.hpp" in files else "dxf/x.cpp"
                    self.assertTrue(refused[0].startswith(f"{includer}:"), refused[0])
                    self.assertIn("dxf/ includes host/config.h", refused[0])

    def test_test_support_is_for_tests_only(self):
        # A module's header reaching dxf/ through a support header is refused; its tests may use it.
        support = {"tests/support/drawing_testing.h": ["dxf/dxf_io.h"]}
        self.assertEqual(self.failures({**support, "modules/zovov/shared/zovov_app.h": [
            "tests/support/drawing_testing.h"]}), [
            "modules/zovov/shared/zovov_app.h:2: modules/ includes tests/support/drawing_testing.h"])
        for tester in ("modules/zovov/shared/zovov_app_test.cpp", "modules/zovov/shared/app_testing.h",
                       "dxf/dxf_io_test.cpp"):
            with self.subTest(tester):
                self.assertEqual(self.failures({**support, tester: ["tests/support/drawing_testing.h"]}), [])

    def test_spellings_of_allowed_includes_pass(self):
        # The same files written from beside the includer, in angle brackets or through "..",
        # and headers outside the tree: nothing to refuse.
        self.assertEqual(self.failures({
            "modules/zovov/bubbles/bubble_dlg.cpp": ['"b.h"', '"../shared/zovov_app.h"', "<vector>",
                                                     "<gtest/gtest.h>", "<modules/zovov/bubbles/b.h>"],
            "dxf/dxf_io.cpp": ["<platform/text/ascii.h>", '"../platform/text/ascii.h"', '"dxf_io.h"'],
            "platform/gdi/gdi.cpp": ['"../dialog/dialog.h"', '"gdi.h"'],
        }), [])

    def test_a_chain_through_any_spelling_is_followed(self):
        # A header outside the checked folders reaching the drawing side as "../..": the
        # core-only test that includes it is refused, and the chain names the tree paths.
        failures = self.failures({
            "tests/support/odd_testing.h": ['"../../platform/gdi/gdi.h"'],
            "dxf/dxf_io_test.cpp": ["<tests/support/odd_testing.h>"],
        })
        self.assertEqual(failures, [
            "dxf/dxf_io_test.cpp:2: dxf/ includes tests/support/odd_testing.h as <tests/support/odd_testing.h> "
            "(a program that draws nothing reaches the platform's drawing side through platform/gdi/gdi.h)"])

    def test_no_spelling_changes_the_verdict(self):
        # Every refused include of the table and every include of the clean tree, each written
        # in ways a seeded generator picks (a few hundred in all): the same failures, line for
        # line, as the tree path written "folder/...", or none; nothing else in the tree changes.
        rng = random.Random(7501)
        pairs = [(path, include) for path, include, _ in REFUSED]
        pairs += [(path, include) for path, includes in CLEAN.items() for include in includes]
        per_pair = -(-300 // len(pairs))
        for path, include in pairs:
            # The included file exists, as it must for the compiler to read it.
            tree = {include: CLEAN.get(include, []), path: [include]}
            written = [spelling(rng, path, include) for _ in range(per_pair)]
            with self.subTest(path=path, include=include, written=written):
                canonical = self.failures(tree)
                expected = [f for f in canonical if not f.startswith(f"{path}:")]
                for number in range(2, 2 + len(written)):
                    expected += [f.replace(f"{path}:2: ", f"{path}:{number}: ", 1)
                                 for f in canonical if f.startswith(f"{path}:")]
                got = [re.sub(r' as [<"][^ ]*[>"]', "", f) for f in self.failures({**tree, path: written})]
                self.assertEqual(sorted(got), sorted(expected))
        self.assertGreaterEqual(per_pair * len(pairs), 300)

    def test_every_failure_is_named(self):
        failures = self.failures({
            "modules/drenix/riser/pcut_network.cpp": ["modules/drenix/section/riser_command.h",
                                                       "modules/drenix/shared/drenix_app.h"],
            "modules/drenix/section/pipe_graph.cpp": ["modules/drenix/riser/pcut_document.h",
                                                      "modules/drenix/water/calc_sheet.h"],
            "stray/thing.cpp": [],
        })
        self.assertEqual(failures, [
            "modules/drenix/riser/pcut_network.cpp:2: modules/drenix/riser/ includes "
            "modules/drenix/section/riser_command.h (section/ is not below riser/ in the module's folders)",
            "modules/drenix/section/pipe_graph.cpp:3: modules/drenix/section/ includes "
            "modules/drenix/water/calc_sheet.h (one family includes another family's folder)",
            "stray/: a folder with no place in the include layers (tools/include_layers.py)",
        ])

    def test_main_fails_on_a_refused_include(self):
        for path, include in [("modules/zovov/bubbles/x.cpp", "modules/ts2d270/descriptions/desc_helpers.h"),
                              ("dxf/x.cpp", "platform/dialog/dialog.h"), ("cad/x.cpp", "platform/dialog/dialog.h")]:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                write_tree(root, {**CLEAN, path: [include]})
                argv = sys.argv
                sys.argv = ["include_layers.py", root]
                try:
                    self.assertEqual(include_layers.main(), 1)
                    write_tree(root, {path: []})
                    self.assertEqual(include_layers.main(), 0)
                finally:
                    sys.argv = argv


if __name__ == "__main__":
    unittest.main()
