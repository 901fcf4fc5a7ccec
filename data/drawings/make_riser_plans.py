#!/usr/bin/env python3
"""Sample plans of the riser section: text DXF drawings (code page 1250)
with stand marks and fixtures inserted as building-services elements of the
sample catalogue (INSERT with TZB_DATA and TZB_INSPT) and pipes drawn as
LINEs and LWPOLYLINEs on the drainage layer. Floors are drawn one above the
other, 10 m apart; lengths in millimetres.

- riser_stack.dxf: stack S1 through 1.NP to 3.NP, each floor with a WC, a
  washbasin and a shower on one collector;
- riser_offset.dxf: the same stack moving 2 m aside on 2.NP (a stand mark
  "with change" at the far end of the offset);
- riser_two_stacks.dxf: stacks S1 and S2 on 1.NP and 2.NP, joined by a
  collector under the lowest floor, 1.PP;
- riser_loop.dxf: one floor whose pipes close a loop;
- riser_ring.dxf: a ring drawn from the stand mark back to it;
- riser_rectangle.dxf: a rectangle of pipes from the WC back to it;
- riser_triangle.dxf: a triangle hung on the washbasin's branch at one point;
- riser_named_floors.dxf: floors named without "NP"/"PP" ("Suterén",
  "Přízemí", "Patro"), drawn bottom up, each with one kind of fixture;
- riser_attic.dxf: stack S1 through 1.NP, 2.NP and an attic "Podkroví"
  drawn above them, each floor with the bathroom of riser_stack.dxf;
- riser_20_floors.dxf: stack S1 through 1.NP to 20.NP, each floor with the
  bathroom of riser_stack.dxf;
- riser_side_by_side.dxf: the floors' plans laid side by side along x, 6 m
  apart, a few centimetres off one another along y: "1.NP" at (0, 0),
  "2.NP" at (6000, 30), an attic "Podkroví" at (12000, -50) and a basement
  "Suterén" at (18000, 40), each with the bathroom of riser_stack.dxf;
- riser_side_by_side_named.dxf: the same with floors named without numbers:
  "Přízemí" at (0, 0), "Podkroví" at (6000, -40), "Sklep" at (12000, 25).
- riser_two_flats.dxf: stack S1 through 1.NP to 3.NP, each floor with two
  flats' bathrooms, one each side of the stand mark;
- riser_two_sets.dxf: stack S1 through 1.NP to 3.NP, each floor with one
  collector serving a washbasin, a shower and a WC and then a second such
  set farther along it.
- riser_three_flats.dxf: stack S1 through 1.NP to 3.NP, each floor with the
  two flats of riser_two_flats.dxf and a third bathroom whose collector
  leaves the stand mark along +y;
- riser_four_flats.dxf: stack S1 through 1.NP to 3.NP, each floor with the
  three bathrooms of riser_three_flats.dxf and a fourth whose collector
  leaves the stand mark along -y;
- riser_15_floors_two_flats.dxf: stack S1 through 1.NP to 15.NP, each floor
  with the two flats of riser_two_flats.dxf.

Usage: make_riser_plans.py [output folder] (default: beside this script).
"""
import os
import sys

PIPE_LAYER = "ZTI_KANALIZACE"
FLOOR_STEP = 10000.0
STAND_NAMES = {1: ("Z-STO-01", "Značka stoupačky"), 3: ("Z-STO-03", "Značka stoupačky se změnou")}
FIXTURES = {"WC": ("Z-WC-01", "Záchodová mísa závěsná", "2.0", "110"),
            "UMY": ("Z-UMY-01", "Umyvadlo keramické 550 mm", "0.5", "40"),
            "SPR": ("Z-SPR-01", "Sprchová vanička 900×900 mm", "0.6", "50")}


class Plan:
    def __init__(self):
        self.entities = []
        self.blocks = []
        self.handle = 0x100

    def _next_handle(self):
        self.handle += 1
        return "%X" % self.handle

    def _insert(self, code, type_mask, pairs, at, layer):
        g = [(0, "INSERT"), (5, self._next_handle()), (100, "AcDbEntity"), (8, layer),
             (100, "AcDbBlockReference"), (2, "*U%d" % self.handle),
             (10, at[0]), (20, at[1]), (30, 0.0), (1001, "TZB_DATA"), (1000, code), (1000, "_TYPE"),
             (1000, str(type_mask))]
        for key, value in pairs:
            g += [(1000, key), (1000, value)]
        # One connection point at the insertion point, pointing along x.
        g += [(1001, "TZB_INSPT"), (1070, 0), (1010, 0.0), (1020, 0.0), (1030, 0.0),
              (1010, 1.0), (1020, 0.0), (1030, 0.0)]
        self.entities.append(g)
        self.blocks.append("*U%d" % self.handle)

    def stand(self, at, label, floor, kind=1):
        code, name = STAND_NAMES[kind]
        self._insert(code, 197, [("_NAME", name), ("OZ", label), ("PD", floor), ("ZZ", "Odpadní potrubí")],
                     at, "ZTI_STOUPACKY")

    def fixture(self, at, which, floor):
        code, name, du, dn = FIXTURES[which]
        self._insert(code, 129, [("_NAME", name), ("PD", floor), ("DU", du), ("DM", dn)], at,
                     "ZTI_ZARIZOVACI_PREDMETY")

    def line(self, a, b):
        self.entities.append([(0, "LINE"), (5, self._next_handle()), (100, "AcDbEntity"), (8, PIPE_LAYER),
                              (100, "AcDbLine"), (10, a[0]), (20, a[1]), (30, 0.0), (11, b[0]), (21, b[1]),
                              (31, 0.0)])

    def polyline(self, points):
        g = [(0, "LWPOLYLINE"), (5, self._next_handle()), (100, "AcDbEntity"), (8, PIPE_LAYER),
             (100, "AcDbPolyline"), (90, len(points)), (70, 0)]
        for x, y in points:
            g += [(10, x), (20, y)]
        self.entities.append(g)

    def bathroom(self, x0, y0, floor, label="S1"):
        """The stand mark at (x0, y0), a collector to the WC 1.5 m away, the
        washbasin and the shower on branches off it."""
        self.stand((x0, y0), label, floor)
        self.fixture((x0 + 1500, y0), "WC", floor)
        self.fixture((x0 + 500, y0 + 800), "UMY", floor)
        self.fixture((x0 + 1000, y0 - 900), "SPR", floor)
        self.line((x0, y0), (x0 + 1500, y0))
        self.line((x0 + 500, y0), (x0 + 500, y0 + 800))
        self.polyline([(x0 + 1000, y0), (x0 + 1000, y0 - 500), (x0 + 1000, y0 - 900)])

    def mirrored_bathroom(self, x0, y0, floor):
        """The bathroom of `bathroom` on the other side of the stand mark at (x0, y0), which it shares."""
        self.fixture((x0 - 1500, y0), "WC", floor)
        self.fixture((x0 - 500, y0 + 800), "UMY", floor)
        self.fixture((x0 - 1000, y0 - 900), "SPR", floor)
        self.line((x0, y0), (x0 - 1500, y0))
        self.line((x0 - 500, y0), (x0 - 500, y0 + 800))
        self.polyline([(x0 - 1000, y0), (x0 - 1000, y0 - 500), (x0 - 1000, y0 - 900)])

    def bathroom_up(self, x0, y0, floor):
        """A bathroom on the stand mark at (x0, y0), which it shares, whose collector leaves it along +y: the WC
        1.5 m up, the washbasin and the shower on branches to either side."""
        self.fixture((x0, y0 + 1500), "WC", floor)
        self.fixture((x0 - 400, y0 + 1000), "UMY", floor)
        self.fixture((x0 + 400, y0 + 1200), "SPR", floor)
        self.line((x0, y0), (x0, y0 + 1500))
        self.line((x0, y0 + 1000), (x0 - 400, y0 + 1000))
        self.polyline([(x0, y0 + 1200), (x0 + 200, y0 + 1200), (x0 + 400, y0 + 1200)])

    def bathroom_down(self, x0, y0, floor):
        """A bathroom on the stand mark at (x0, y0), which it shares, whose collector leaves it along -y: the WC
        1.5 m down, the washbasin and the shower on branches to either side."""
        self.fixture((x0, y0 - 1500), "WC", floor)
        self.fixture((x0 + 400, y0 - 1000), "UMY", floor)
        self.fixture((x0 - 400, y0 - 1200), "SPR", floor)
        self.line((x0, y0), (x0, y0 - 1500))
        self.line((x0, y0 - 1000), (x0 + 400, y0 - 1000))
        self.polyline([(x0, y0 - 1200), (x0 - 200, y0 - 1200), (x0 - 400, y0 - 1200)])

    def text(self):
        out = ["0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1015", "9", "$DWGCODEPAGE", "3",
               "ANSI_1250", "9", "$INSUNITS", "70", "4", "0", "ENDSEC",
               "0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "APPID", "70", "2"]
        for app in ("TZB_DATA", "TZB_INSPT"):
            out += ["0", "APPID", "2", app, "70", "0"]
        out += ["0", "ENDTAB", "0", "ENDSEC"]
        # Each element's block: a small circle about its insertion point.
        out += ["0", "SECTION", "2", "BLOCKS"]
        for name in self.blocks:
            out += ["0", "BLOCK", "5", self._next_handle(), "100", "AcDbEntity", "8", "0", "100", "AcDbBlockBegin",
                    "2", name, "70", "1", "10", "0.0", "20", "0.0", "30", "0.0", "3", name, "1", "",
                    "0", "CIRCLE", "5", self._next_handle(), "100", "AcDbEntity", "8", "0", "100", "AcDbCircle",
                    "10", "0.0", "20", "0.0", "30", "0.0", "40", "100.0",
                    "0", "ENDBLK", "5", self._next_handle(), "100", "AcDbEntity", "8", "0", "100", "AcDbBlockEnd"]
        out += ["0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"]
        for entity in self.entities:
            for code, value in entity:
                out += [str(code), ("%.4f" % value) if isinstance(value, float) else str(value)]
        out += ["0", "ENDSEC", "0", "EOF"]
        return "\n".join(out) + "\n"


def stack_plan():
    p = Plan()
    for i, floor in enumerate(["1.NP", "2.NP", "3.NP"]):
        p.bathroom(0.0, i * FLOOR_STEP, floor)
    return p


def offset_plan():
    p = Plan()
    p.bathroom(0.0, 0.0, "1.NP")
    y = FLOOR_STEP
    p.bathroom(0.0, y, "2.NP")
    p.stand((2000.0, y + 1200), "S1", "2.NP", kind=3)
    p.line((0.0, y), (0.0, y + 1200))
    p.line((0.0, y + 1200), (2000.0, y + 1200))
    p.bathroom(2000.0, 2 * FLOOR_STEP, "3.NP")
    return p


def two_stacks_plan():
    p = Plan()
    y = -FLOOR_STEP
    p.stand((0.0, y), "S1", "1.PP")
    p.stand((6000.0, y), "S2", "1.PP")
    p.polyline([(0.0, y), (3000.0, y - 400), (6000.0, y)])
    for i, floor in enumerate(["1.NP", "2.NP"]):
        p.bathroom(0.0, i * FLOOR_STEP, floor, "S1")
        p.bathroom(6000.0, i * FLOOR_STEP, floor, "S2")
    return p


def loop_plan():
    p = Plan()
    p.bathroom(0.0, 0.0, "1.NP")
    # A second run from the washbasin back to the WC closes a loop.
    p.polyline([(500.0, 800.0), (1500.0, 800.0), (1500.0, 0.0)])
    return p


def ring_plan():
    p = Plan()
    p.bathroom(0.0, 0.0, "1.NP")
    p.polyline([(0.0, 0.0), (-600.0, 0.0), (-600.0, 600.0), (0.0, 600.0), (0.0, 0.0)])
    return p


def rectangle_plan():
    p = Plan()
    p.bathroom(0.0, 0.0, "1.NP")
    p.polyline([(1500.0, 0.0), (2000.0, 0.0), (2000.0, 500.0), (1500.0, 500.0), (1500.0, 0.0)])
    return p


def triangle_plan():
    p = Plan()
    p.bathroom(0.0, 0.0, "1.NP")
    # Hung on the washbasin's branch at one point: two of its corners join
    # only its own sides, which merging would make one pipe closed on itself.
    p.polyline([(500.0, 400.0), (900.0, 300.0), (900.0, 500.0)])
    p.line((900.0, 500.0), (500.0, 400.0))
    return p


def named_floors_plan():
    p = Plan()
    for i, (floor, which) in enumerate([("Suterén", "SPR"), ("Přízemí", "UMY"), ("Patro", "WC")]):
        y = i * FLOOR_STEP
        p.stand((0.0, y), "S1", floor)
        p.fixture((1500.0, y), which, floor)
        p.line((0.0, y), (1500.0, y))
    return p


def attic_plan():
    p = Plan()
    for i, floor in enumerate(["1.NP", "2.NP", "Podkroví"]):
        p.bathroom(0.0, i * FLOOR_STEP, floor)
    return p


def tall_plan(floors=20):
    p = Plan()
    for i in range(floors):
        p.bathroom(0.0, i * FLOOR_STEP, f"{i + 1}.NP")
    return p


def side_by_side_plan(floors):
    """Each floor's bathroom beside the one before along x, at its own small y."""
    p = Plan()
    for i, (floor, y) in enumerate(floors):
        p.bathroom(i * 6000.0, y, floor)
    return p


def two_flats_plan():
    p = Plan()
    for i, floor in enumerate(["1.NP", "2.NP", "3.NP"]):
        p.bathroom(0.0, i * FLOOR_STEP, floor)
        p.mirrored_bathroom(0.0, i * FLOOR_STEP, floor)
    return p


def two_sets_plan():
    p = Plan()
    for i, floor in enumerate(["1.NP", "2.NP", "3.NP"]):
        y = i * FLOOR_STEP
        p.stand((0.0, y), "S1", floor)
        # Washbasin, shower and WC twice along one collector, the WC of the first set on it as a branch.
        for x in (0.0, 1800.0):
            p.fixture((x + 500, y + 800), "UMY", floor)
            p.fixture((x + 1000, y - 900), "SPR", floor)
            p.line((x + 500, y), (x + 500, y + 800))
            p.polyline([(x + 1000, y), (x + 1000, y - 500), (x + 1000, y - 900)])
        p.fixture((1500.0, y + 600), "WC", floor)
        p.line((1500.0, y), (1500.0, y + 600))
        p.fixture((3300.0, y), "WC", floor)
        p.line((0.0, y), (3300.0, y))
    return p


def flats_plan(floors, flats):
    """Stack S1 through 1.NP up, each floor with `flats` bathrooms on the stand mark: along +x, -x, +y, then -y."""
    p = Plan()
    for i in range(floors):
        y, floor = i * FLOOR_STEP, f"{i + 1}.NP"
        p.bathroom(0.0, y, floor)
        if flats > 1:
            p.mirrored_bathroom(0.0, y, floor)
        if flats > 2:
            p.bathroom_up(0.0, y, floor)
        if flats > 3:
            p.bathroom_down(0.0, y, floor)
    return p


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, plan in [("riser_stack.dxf", stack_plan()), ("riser_offset.dxf", offset_plan()),
                       ("riser_two_stacks.dxf", two_stacks_plan()), ("riser_loop.dxf", loop_plan()),
                       ("riser_ring.dxf", ring_plan()), ("riser_rectangle.dxf", rectangle_plan()),
                       ("riser_triangle.dxf", triangle_plan()), ("riser_named_floors.dxf", named_floors_plan()),
                       ("riser_attic.dxf", attic_plan()), ("riser_20_floors.dxf", tall_plan()),
                       ("riser_side_by_side.dxf",
                        side_by_side_plan([("1.NP", 0.0), ("2.NP", 30.0), ("Podkroví", -50.0), ("Suterén", 40.0)])),
                       ("riser_side_by_side_named.dxf",
                        side_by_side_plan([("Přízemí", 0.0), ("Podkroví", -40.0), ("Sklep", 25.0)])),
                       ("riser_two_flats.dxf", two_flats_plan()), ("riser_two_sets.dxf", two_sets_plan()),
                       ("riser_three_flats.dxf", flats_plan(3, 3)), ("riser_four_flats.dxf", flats_plan(3, 4)),
                       ("riser_15_floors_two_flats.dxf", flats_plan(15, 2))]:
        with open(os.path.join(folder, name), "w", encoding="cp1250", newline="\r\n") as f:
            f.write(plan.text())


if __name__ == "__main__":
    main()
