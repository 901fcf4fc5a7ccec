"""The drainage part of the sample catalogue (category Z): what a riser
section needs. Imported by make_databases.py.

Texts are UTF-8 here; the keyword texts (stand-mark names, the product route
"HT Systém", attribute values such as "Odpadní potrubí") agree with the
texts of the drainage module's resources (modules/drenix/resources).

Formats, as the drainage module reads them from the database library:
- properties: lines counted from 0: 0 the element's type mask, 1 its label,
  2 its name (a three-way branch's is the variant word), 3 the dimension path
  (plain numbers, the main size first: "110", "110/50", "110/75/75"),
  4, 5 and 6 the measures the element is drawn with, whole millimetres
  (see `measures`), 8 the angle in degrees;
- params: one line a parameter: tag|caption|part-type id|default value;
- points: a point set per variant: a count line, then four lines a point
  (path, two flags, the kind letter).
"""

# Part types and the status of their values (bit 0: not handed to the
# element library; 16: a length).
PARTYPES = [(1, 0), (2, 16), (3, 1)]

# Names: property names by index, the product routes, the part types (the missing-parts list names them).
NAMES = [("PROP", 0, "_MATERIAL"), ("PROP", 1, "_LABEL"), ("PROP", 2, "_NAME"), ("PROP", 3, "_DIM"),
         ("PROD", 1, "HT Systém"), ("PROD", 2, "KG Systém"),
         ("TYPE", 129, "Zařizovací předměty"), ("TYPE", 387, "Trubky"), ("TYPE", 899, "Kolena"),
         ("TYPE", 1411, "Odbočky"), ("TYPE", 3459, "Dvojité odbočky"), ("TYPE", 4483, "Redukce"),
         ("TYPE", 65825, "Čisticí tvarovky")]
ROUTE_HT, ROUTE_KG = 1, 2

STAND_PARAMS = "\n".join(["OZ|Označení stoupačky|1|", "PD|Podlaží|1|", "ZZ|Druh potrubí|1|Odpadní potrubí",
                          "OT|Poznámka|1|", "CK|Čisticí tvarovka|1|", "VN|Výška čisticí tvarovky|2|"])


# The name that marks a three-way branch item (keyword text 128 of the resources).
VARIANT_WORD = "Kombinovaná"


def properties(type_mask, label, name=None, path="", angle="", measures=("", "", "")):
    return "\n".join([str(type_mask), label, label if name is None else name, path,
                      *(str(m) for m in measures), "", angle])


def measures(type_code, sizes, angle):
    """The drawing's measures (lines 4, 5, 6) of a route part, its axis from A upwards:
    - bend: the leg from each end to where the axes cross;
    - branch, three-way branch: the run A to B, the reach from the main axis to C
      along the outlet's axis, the height of the axes' crossing over A;
    - reducer, cleaning piece, stack part: the length A to B.
    A pipe piece takes its length and DN from its attributes: none."""
    main = int(sizes[0])
    side = int(sizes[1]) if len(sizes) > 1 else main
    if type_code == 899:
        return (main // 4 + 10 if angle == "45" else main // 2 + 10, "", "")
    if type_code in (1411, 3459):
        if angle == "45":
            cross = main // 4 + 20
            reach = side + main // 2 + 20
            return (cross + round(reach * 0.7071) + side // 2 + 30, reach, cross)
        cross = side // 2 + 20
        return (cross + side // 2 + 40, main // 2 + 30, cross)
    if type_code == 4483:
        return ((main - side) // 2 + 50, "", "")
    if type_code in (65825, 16771, 2162689):
        return (main + 100, "", "")
    return ("", "", "")


def point_set(points):
    """points: (path, kind) pairs of one variant."""
    lines = [str(len(points))]
    for path, kind in points:
        lines += [path, "0", "0", kind]
    return "\n".join(lines)


def stand_marks():
    names = ["Značka stoupačky", "Značka stoupačky s čisticí tvarovkou", "Značka stoupačky se změnou"]
    for i, name in enumerate(names, 1):
        yield dict(id=f"Z-STO-0{i}", text=name, layer="ZTI_STOUPACKY", properties=properties(197, name),
                   params=STAND_PARAMS, points=point_set([("#DN/110", "A")]))


# Fixtures with their discharge units DU (l/s) for system I, their connection DN
# and their measures (mm): the symbol's width and height over the floor, the
# connection's height over the floor (a floor gully sits in the slab).
FIXTURES = [
    ("Z-UMY-01", "Umyvadlo keramické 550 mm", 0.5, "40", (550, 850, 500)),
    ("Z-SPR-01", "Sprchová vanička 900×900 mm", 0.6, "50", (900, 150, 50)),
    ("Z-VAN-01", "Vana akrylátová 1700 mm", 0.8, "50", (1700, 600, 50)),
    ("Z-DRE-01", "Kuchyňský dřez", 0.8, "50", (800, 900, 500)),
    ("Z-PRA-01", "Automatická pračka", 0.8, "50", (600, 850, 500)),
    ("Z-MYC-01", "Myčka nádobí", 0.8, "50", (600, 820, 500)),
    ("Z-PIS-01", "Pisoár", 0.5, "50", (350, 1100, 500)),
    ("Z-WC-01", "Záchodová mísa závěsná", 2.0, "110", (360, 400, 220)),
    ("Z-VPU-01", "Podlahová vpust DN 50", 0.8, "50", (150, -100, -50)),
]


def fixtures():
    for element_id, text, du, dn, sizes in FIXTURES:
        params = "\n".join(["PD|Podlaží|1|", "DO|Odvětrání|1|", f"DU|Výpočtový odtok DU|1|{du:.1f}",
                            f"DM|Připojovací DN|1|{dn}", "P|Výška připojení|2|"])
        # Variant 0: the connection beside the reference point; variant 1 with the reference point first.
        points = point_set([(f"#DN/{dn}", "P")]) + "\n" + point_set([("", "V"), (f"#DN/{dn}", "P")])
        yield dict(id=element_id, text=text, layer="Z-zar_predmety",
                   properties=properties(129, text, measures=sizes), params=params, points=points)


HT_SIZES = ["32", "40", "50", "75", "110", "125", "160"]


def route_parts():
    """The HT route in PP: pipe pieces, bends 45° and 87.5°, branches, three-way
    branches (87.5°, one at 67.5°), reducers, a cleaning piece and the stack parts; the KG route in PVC."""
    def part(element_id, text, type_code, sizes, angle, kinds, route=ROUTE_HT, material="PP", params=""):
        # The connection points name their size parameters; the properties carry the bare dimension path.
        point_path = "/".join(f"#DN{i + 1 if i else ''}/{dn}" for i, dn in enumerate(sizes[:2]))
        name = VARIANT_WORD if type_code == 3459 else None
        # Branches come in variants 0, 1 and 2 (the layout asks for each): a point set each.
        variants = 3 if type_code in (1411, 3459) else 1
        points = "\n".join([point_set([(point_path, k) for k in kinds])] * variants)
        return dict(id=element_id, text=text, layer="ZTI_KANALIZACE",
                    properties=properties(type_code, text, name, "/".join(sizes), angle,
                                          measures(type_code, sizes, angle)), params=params,
                    points=points, route=route, material=material,
                    dn=sizes[0], type=type_code)

    for dn in HT_SIZES:
        # A pipe piece is drawn in the length and DN the section gives it.
        yield part(f"Z-HT-TR-{dn}", f"Trubka HT DN {dn}", 387, [dn], "", "AB",
                   params="\n".join([f"DN|Světlost DN|1|{dn}", "L|Délka|2|1000"]))
        for angle, code in (("45", "45"), ("87.5", "87")):
            yield part(f"Z-HT-KO{code}-{dn}", f"Koleno HT DN {dn} {angle.replace('.', ',')}°", 899, [dn],
                       angle, "AB")
    for i, main in enumerate(HT_SIZES):
        for side in HT_SIZES[:i + 1]:
            for angle, code in (("45", "45"), ("87.5", "87")):
                yield part(f"Z-HT-OD{code}-{main}-{side}", f"Odbočka HT DN {main}/{side} {angle.replace('.', ',')}°",
                           1411, [main, side], angle, "ABC")
        if i >= 3:
            yield part(f"Z-HT-DO-{main}", f"Dvojitá odbočka HT DN {main} 87,5°", 3459,
                       [main, HT_SIZES[i - 1], HT_SIZES[i - 1]], "87.5", "ABCC")
        if i > 0:
            yield part(f"Z-HT-RE-{main}-{HT_SIZES[i - 1]}", f"Redukce HT DN {main}/{HT_SIZES[i - 1]}", 4483,
                       [main, HT_SIZES[i - 1]], "", "AB")
    # A three-way branch at the second angle of joint type 0 (67.5°), standing in for smaller branch sizes.
    yield part("Z-HT-DO67-125", "Dvojitá odbočka HT DN 125 67,5°", 3459, ["125", "110", "110"], "67.5", "ABCC")
    yield part("Z-HT-CT-110", "Čisticí tvarovka HT DN 110", 65825, ["110"], "", "AB")
    yield part("Z-HT-ST-110", "Stoupací potrubí HT DN 110", 16771, ["110"], "", "AB")
    yield part("Z-HT-SV-110", "Větrací potrubí HT DN 110", 2162689, ["110"], "", "AB")
    for dn in ["110", "125", "160"]:
        yield part(f"Z-KG-TR-{dn}", f"Trubka KG DN {dn}", 387, [dn], "", "AB", ROUTE_KG, "PVC")


# The element the module's pipeline check inserts (its id is fixed in the module).
def test_element():
    params = "\n".join(["PD|Podlaží|1|", "DU|Výpočtový odtok DU|1|0.5", "DM|Připojovací DN|1|40"])
    points = point_set([("#DN/40", "P")]) + "\n" + point_set([("", "V"), ("#DN/40", "P")])
    text = "Zkušební zařizovací předmět"
    yield dict(id="ZZS0000-0841", text=text, layer="Z-zar_predmety",
               properties=properties(129, text, measures=(400, 400, 300)),
               params=params, points=points)


def items():
    yield from stand_marks()
    yield from fixtures()
    yield from test_element()
    yield from route_parts()
