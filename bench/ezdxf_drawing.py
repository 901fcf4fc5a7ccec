#!/usr/bin/python3
# A CP1250 text DXF drawing written by ezdxf (a writer that is not ours), for
# dxf_bench: n entities (lines, circles, Czech texts, closed polylines, arcs)
# on six layers with Czech names; the same entities on every run.
#   ezdxf_drawing.py <out.dxf> <n>
import sys, random, ezdxf
n = int(sys.argv[2]); out = sys.argv[1]
random.seed(7)
doc = ezdxf.new("R2000")
doc.encoding = "cp1250"
doc.header["$DWGCODEPAGE"] = "ANSI_1250"
for name in ("STĚNY", "OKNA", "DVEŘE", "POPISY", "KÓTY", "ŠRAFY"):
    doc.layers.add(name)
layers = ["STĚNY", "OKNA", "DVEŘE", "POPISY", "KÓTY", "ŠRAFY"]
words = ["Příčka", "železobeton", "dlažba", "spád", "kruhový", "sloup", "ŘEZ", "Úložiště", "Čistá podlaha"]
msp = doc.modelspace()
for i in range(n):
    k = i % 5
    x, y = random.uniform(-1e5, 1e5), random.uniform(-1e5, 1e5)
    a = {"layer": layers[i % 6]}
    if k == 0:
        msp.add_line((x, y), (x + random.uniform(0, 500), y + random.uniform(0, 500)), dxfattribs=a)
    elif k == 1:
        msp.add_circle((x, y), random.uniform(1, 300), dxfattribs=a)
    elif k == 2:
        msp.add_text(" ".join(random.sample(words, 3)), dxfattribs=dict(a, height=2.5, insert=(x, y)))
    elif k == 3:
        pts = [(x + random.uniform(0, 900), y + random.uniform(0, 900)) for _ in range(6)]
        msp.add_lwpolyline(pts, close=True, dxfattribs=a)
    else:
        msp.add_arc((x, y), random.uniform(1, 300), random.uniform(0, 360), random.uniform(0, 360), dxfattribs=a)
doc.saveas(out, encoding="cp1250")
