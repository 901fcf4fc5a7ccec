#!/usr/bin/python3
"""Writes the files that drawing initialisation uses beside the installed
program, into data/init/: the template drawing TEMPLATE/VORNEXLT.DWG (its
layers, text style and the dimension styles VORNEX, VORNEX$2 ... VORNEX$7)
and the scripts SCR/INIT4M.SCR (metres) and SCR/INIT4MM.SCR (millimetres).
The CAD reads scripts in its ANSI code page (CP1250), lines ending in CR LF.
The stand-in CAD reads every drawing as DXF, so the template is a DXF file
under the name the initialisation inserts. Run with Debian's python3-ezdxf:
/usr/bin/python3 data/make_init_files.py"""
import os
import sys

import ezdxf

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "init")
os.makedirs(os.path.join(out, "TEMPLATE"), exist_ok=True)
os.makedirs(os.path.join(out, "SCR"), exist_ok=True)

doc = ezdxf.new("R2010")
doc.header["$INSUNITS"] = 4
doc.layers.add("KÓTY", color=3)
doc.layers.add("POPISY", color=7)
doc.styles.add("VORNEX", font="isocp.shx")
for name in ("VORNEX", "VORNEX$2", "VORNEX$3", "VORNEX$4", "VORNEX$6", "VORNEX$7"):
    doc.dimstyles.new(name, dxfattribs={"dimtxsty": "VORNEX", "dimasz": 2.5, "dimtxt": 2.5})
doc.saveas(os.path.join(out, "TEMPLATE", "VORNEXLT.DWG"))

scripts = {
    "INIT4M.SCR": ("; Inicializace výkresu VORNEX LT: jednotky metry, tři desetinná místa", "3", "6"),
    "INIT4MM.SCR": ("; Inicializace výkresu VORNEX LT: jednotky milimetry, bez desetinných míst", "0", "4"),
}
for name, (comment, precision, insunits) in scripts.items():
    lines = [
        comment,
        "_SETVAR", "LUNITS", "2",
        "_SETVAR", "LUPREC", precision,
        "_SETVAR", "INSUNITS", insunits,
        "; hladina kót z šablony, pak zpět hladina 0",
        "_-LAYER", "_S", "KÓTY", "_S", "0", "",
    ]
    with open(os.path.join(out, "SCR", name), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1250"))
print("written", os.path.normpath(out), file=sys.stderr)
