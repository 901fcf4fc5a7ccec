#!/usr/bin/python3
"""Writes data/drawings/plan.dxf, the sample drawing of the main job and the
tests: a small floor plan outline on two layers with a Czech title, as a text
DXF of AutoCAD 2010 (the format the CAD saves in). Run with Debian's
python3-ezdxf: /usr/bin/python3 tools/make_sample_drawing.py"""
import os
import sys

import ezdxf

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "drawings", "plan.dxf")
doc = ezdxf.new("R2010")
doc.header["$INSUNITS"] = 4  # millimetres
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
