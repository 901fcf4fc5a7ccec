#!/usr/bin/python3
"""Sample water-supply networks for the water-supply calculation: DXF
drawings (AutoCAD 2010, millimetres) whose items are INSERTs of elements of
the sample catalogue (data/tzb/water_catalogue.py) with TZB_DATA and
TZB_INSPT, and whose pipes are LINEs and LWPOLYLINEs with the pipe codes
ZPS... (cold), ZPT... (hot) and ZPC... (circulation). Floors are drawn one
above the other, 10 m apart.

- water_house.dxf: a house of three floors: the main supply (water-meter
  set) and the heater on 1.NP; on every floor a cold riser with a tap, a hot
  riser with a washbasin mixer and a circulation riser; the hot pipe leaves
  the heater in an arc; the circulation runs
  from the end of the top floor's hot pipe down to the heater. The first pipe
  names the material. Beside it a wall line and a wall polyline drawn along
  -Z, which are no pipes.
- water_tower.dxf: the cold water of a building of twelve floors: the main
  supply on 1.NP, a cold riser on every floor, and on each floor a pipe to a
  tap of 3.5 l/s (by the sum of squares at 1.5 m/s the main and the risers
  of the eight lowest floors carry more than the largest plastic size).
- water_problems.dxf: small networks side by side, each with one problem the
  audit reports: a dead-end run of pipes, a riser without a floor, a heater
  reached from another floor, a riser label that is no number, a tap without
  flow and factor, a tap without pipes, a riser without pipes and water kind.

Usage (Debian's python3-ezdxf): /usr/bin/python3 make_water_networks.py
[output folder] (default: beside this script).
"""
import os
import sys

import ezdxf

FLOOR_STEP = 10000.0
LAYER = "ZTI_VODOVOD"
KIND_TEXTS = ["Studená voda", "Teplá voda", "Cirkulace"]  # the module's texts 350 to 352
MATERIAL = "Plastové potrubí"
RISER, TAP, MIXER = "ZST0000-0001", "ZVY0000-0001", "ZVY0000-0002"
SUPPLY, HEATER = "ZZC0000-0024", "ZZC0000-0009"


class Network:
    def __init__(self):
        self.doc = ezdxf.new("R2010")
        self.doc.header["$INSUNITS"] = 4
        for app in ("TZB_DATA", "TZB_INSPT"):
            self.doc.appids.new(app)
        self.doc.layers.add(LAYER, color=5)
        self.doc.layers.add("STENY", color=7)
        self.msp = self.doc.modelspace()
        self._block("VODA_PRVEK", lambda b: b.add_circle((0, 0), 30))
        self._block("VODA_OHRIVAC", lambda b: b.add_lwpolyline(
            [(-50, -100), (550, -100), (550, -400), (-50, -400)], close=True))

    def _block(self, name, draw):
        draw(self.doc.blocks.new(name))

    def insert(self, element_id, type_mask, at, pairs, points=((0, 0),), block="VODA_PRVEK"):
        e = self.msp.add_blockref(block, at, dxfattribs={"layer": LAYER})
        data = [(1000, element_id), (1000, "_TYPE"), (1000, str(type_mask))]
        for key, value in pairs:
            data += [(1000, key), (1000, value)]
        e.set_xdata("TZB_DATA", data)
        # Connection points relative to the insertion point, each with a point along x.
        inspt = [(1070, 0)]
        for x, y in points:
            inspt += [(1010, (x, y, 0)), (1010, (x + 1, y, 0))]
        e.set_xdata("TZB_INSPT", inspt)

    def riser(self, at, label, floor, kind):
        pairs = [("OZ", label), ("PD", floor)]
        if kind is not None:
            pairs.append(("TP", KIND_TEXTS[kind]))
        self.insert(RISER, 197, at, pairs)

    def item(self, element_id, at, floor, qa="0.2", fi="0.5", points=((0, 0),), block="VODA_PRVEK"):
        pairs = [("PD", floor)]
        if qa is not None:
            pairs.append(("Qa", qa))
        if fi is not None:
            pairs.append(("Fi", fi))
        self.insert(element_id, 129, at, pairs, points, block)

    def supply(self, at, floor="1.NP"):
        self.item(SUPPLY, at, floor, None, None)

    def heater(self, at, floor="1.NP", points=((0, 0), (500, 0), (250, 0))):
        self.item(HEATER, at, floor, None, None, points, "VODA_OHRIVAC")

    @staticmethod
    def _data(kind, material):
        data = [(1000, "ZP%s000000001" % kind)]
        if material:
            data += [(1000, "Materiál"), (1000, material)]
        return data

    def line(self, a, b, kind="S", material=None):
        e = self.msp.add_line(a, b, dxfattribs={"layer": LAYER})
        e.set_xdata("TZB_DATA", self._data(kind, material))

    def polyline(self, points, kind="S"):
        """points: (x, y) or (x, y, bulge of the segment that starts there)."""
        e = self.msp.add_lwpolyline([(p[0], p[1], 0, 0, p[2] if len(p) > 2 else 0) for p in points],
                                    format="xyseb", dxfattribs={"layer": LAYER})
        e.set_xdata("TZB_DATA", self._data(kind, None))


def house():
    n = Network()
    n.supply((0, 0))
    n.heater((0, -1000))
    n.line((0, 0), (1000, 0), "S", MATERIAL)
    n.line((0, 0), (0, -1000), "S")
    # The hot pipe leaves the heater in an arc.
    n.polyline([(500, -1000, 0.25), (1300, -1000), (1300, 300)], "T")
    n.polyline([(1600, 600), (1600, -1500), (250, -1500), (250, -1000)], "C")
    for f, floor in enumerate(["1.NP", "2.NP", "3.NP"]):
        y = FLOOR_STEP * f
        n.riser((1000, y), "1", floor, 0)
        n.riser((1300, y + 300), "1", floor, 1)
        n.riser((1600, y + 600), "1", floor, 2)
        n.line((1000, y), (3000, y), "S")
        n.item(TAP, (3000, y), floor, "0.2", "0.5")
        if f < 2:
            n.line((1300, y + 300), (3000, y + 300), "T")
            n.item(MIXER, (3000, y + 300), floor, "0.1", "0.5")
    # The top floor's hot pipe turns to its mixer; the circulation starts where it turns.
    n.polyline([(1300, 20300), (2500, 20300), (2500, 20800)], "T")
    n.item(MIXER, (2500, 20800), "3.NP", "0.1", "0.5")
    n.polyline([(1600, 20600), (2200, 20600), (2200, 20300)], "C")
    # No pipes: a wall line and a wall outline drawn along -Z (its x mirrored).
    n.msp.add_line((-2000, -3000), (4000, -3000), dxfattribs={"layer": "STENY"})
    n.msp.add_lwpolyline([(500, -3500), (3000, -3500), (3000, -4000)],
                         dxfattribs={"layer": "STENY", "extrusion": (0, 0, -1)})
    return n


def tower(floors=12):
    n = Network()
    n.supply((0, 0))
    n.line((0, 0), (1000, 0), "S", MATERIAL)
    for f in range(floors):
        floor, y = "%d.NP" % (f + 1), FLOOR_STEP * f
        n.riser((1000, y), "1", floor, 0)
        n.line((1000, y), (3000, y), "S")
        n.item(TAP, (3000, y), floor, "3.5", "0.5")
    return n


def problems():
    n = Network()
    step = 5000.0
    # A dead-end run of pipes beside a healthy branch: one branch problem.
    x = 0.0
    n.supply((x, 0))
    n.line((x, 0), (x + 1000, 0))
    n.item(TAP, (x + 1000, 0), "1.NP")
    n.line((x, 0), (x, 500))
    n.line((x, 500), (x + 300, 500))
    # A riser on no floor, fed from a supply on no floor.
    x += step
    n.supply((x, 0), "")
    n.line((x, 0), (x + 1000, 0))
    n.riser((x + 1000, 0), "2", "", 0)
    n.line((x + 1000, 0), (x + 1000, 700))
    n.item(TAP, (x + 1000, 700), "")
    # A heater on 2.NP reached from the supply on 1.NP.
    x += step
    n.supply((x, 0))
    n.line((x, 0), (x + 1000, 0))
    n.heater((x + 1000, 0), "2.NP", ((0, 0), (0, 200), (0, 200)))
    n.line((x + 1000, 200), (x + 1000, 900))
    n.item(TAP, (x + 1000, 900), "2.NP")
    # A riser whose label is no number.
    x += step
    n.supply((x, 0))
    n.line((x, 0), (x + 1000, 0))
    n.riser((x + 1000, 0), "A", "1.NP", 0)
    n.line((x + 1000, 0), (x + 1000, 700))
    n.item(TAP, (x + 1000, 700), "1.NP")
    # A tap without flow and factor.
    x += step
    n.supply((x, 0))
    n.line((x, 0), (x + 1000, 0))
    n.item(TAP, (x + 1000, 0), "1.NP", "0", "0")
    # A tap without pipes; a riser without pipes and without a water kind.
    x += step
    n.item(TAP, (x, 0), "1.NP")
    n.riser((x + 1000, 0), "3", "1.NP", None)
    return n


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, network in [("water_house.dxf", house()), ("water_tower.dxf", tower()),
                          ("water_problems.dxf", problems())]:
        network.doc.saveas(os.path.join(folder, name))


if __name__ == "__main__":
    main()
