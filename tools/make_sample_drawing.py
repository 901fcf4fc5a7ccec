#!/usr/bin/python3
"""Writes data/drawings/plan.dxf, the sample drawing of the main job and the
tests: a small floor plan outline on two layers with a Czech title, as a text
DXF of AutoCAD 2010 (the format the CAD saves in); and the two drawings the
main job's user inserts into it to describe (popis_sloupu.dxf,
popis_podlahy.dxf): each a leader line from its insertion point and then the
text to describe, the text last, as the description commands want it. Run
with Debian's python3-ezdxf: /usr/bin/python3 tools/make_sample_drawing.py"""
import os
import sys

import ezdxf
from ezdxf.render.arrows import ARROWS

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "drawings")
out = os.path.join(folder, "plan.dxf")
doc = ezdxf.new("R2010")
doc.header["$INSUNITS"] = 4  # millimetres
# The dimension style the header names must be one the drawing has.
doc.header["$DIMSTYLE"] = "Standard"
doc.layers.add("STENY", color=1)
doc.layers.add("POPISY", color=3)
msp = doc.modelspace()
outline = [(0, 0), (8000, 0), (8000, 6000), (0, 6000), (0, 0)]
for a, b in zip(outline, outline[1:]):
    msp.add_line(a, b, dxfattribs={"layer": "STENY"})
msp.add_line((4000, 0), (4000, 6000), dxfattribs={"layer": "STENY"})
msp.add_circle((2000, 3000), 300, dxfattribs={"layer": "STENY"})
msp.add_text("Půdorys 1.NP – obývací pokoj", height=250, dxfattribs={"layer": "POPISY", "insert": (500, 6500)})
doc.saveas(out)
print("written", os.path.normpath(out), file=sys.stderr)


# A leader line from the described spot (the insertion point) to `end`, then
# the text at `text_at` (top left), on the text layer; the definition of the
# arrowhead block the description will use comes with them (the CAD's own
# arrowhead needs none). The text's width holds its longest row: a renderer
# or CAD that wrapped it would show more rows than the description underlines.
def description(name, end, text_at, text, height, width, arrow=None):
    doc = ezdxf.new("R2010")
    doc.header["$INSUNITS"] = 4
    doc.header["$DIMSTYLE"] = "Standard"
    doc.layers.add("POPISY", color=3)
    if arrow:
        ARROWS.create_block(doc.blocks, arrow)
    msp = doc.modelspace()
    msp.add_line((0, 0), end, dxfattribs={"layer": "0"})
    m = msp.add_mtext(text, dxfattribs={"layer": "POPISY", "char_height": height, "width": width})
    m.dxf.insert = text_at
    m.dxf.attachment_point = 1
    path = os.path.join(folder, name)
    doc.saveas(path)
    print("written", os.path.normpath(path), file=sys.stderr)


description("popis_sloupu.dxf", (-600, 1100), (-550, 1150), "Sloup kruhový 600\\Pželezobeton C25/30", 150, 2400)
description(
    "popis_podlahy.dxf", (850, 1950), (900, 2000), "Podlaha: dlažba 10 mm\\Pspád 2 % ke vpusti", 200, 3400, ARROWS.dot
)
