"""The water-supply part of the sample catalogue (category Z): what the
water-supply calculation reads of its elements. Imported by make_databases.py.

- risers (type 197): label OZ, floor PD, water kind TP (the module's texts
  "Studená voda", "Teplá voda", "Cirkulace"), one connection point;
- taps and mixers (type 129): floor PD, design flow Qa (l/s), simultaneity
  factor Fi, one connection point;
- the main supply ZZC0000-0024 (a water-meter set, one point) and the
  heater ZZC0000-0009 that the hot water starts from (three points: cold in,
  hot out, circulation in).
Formats as in drainage_catalogue.py.
"""
from drainage_catalogue import point_set, properties

LAYER = "ZTI_VODOVOD"
RISER_PARAMS = "\n".join(["OZ|Označení stoupačky|1|", "PD|Podlaží|1|", "TP|Druh vody|1|Studená voda",
                          "DIM|Dimenze|1|"])


def item_params(qa, fi):
    return "\n".join(["PD|Podlaží|1|", f"Qa|Výpočtový průtok Qa|1|{qa}", f"Fi|Součinitel současnosti|1|{fi}",
                      "DIM|Dimenze|1|"])


# Taps and mixers with their design flow Qa (l/s) and simultaneity factor.
OUTLETS = [
    ("ZVY0000-0001", "Výtokový ventil DN 15", "0.2", "0.5"),
    ("ZVY0000-0002", "Umyvadlová baterie", "0.1", "0.5"),
    ("ZVY0000-0003", "Dřezová baterie", "0.2", "0.5"),
    ("ZVY0000-0004", "Sprchová baterie", "0.2", "1.0"),
]


def items():
    yield dict(id="ZST0000-0001", text="Stoupačka vodovodu", layer=LAYER,
               properties=properties(197, "Stoupačka vodovodu"), params=RISER_PARAMS,
               points=point_set([("#DN/20", "A")]))
    for element_id, text, qa, fi in OUTLETS:
        yield dict(id=element_id, text=text, layer=LAYER, properties=properties(129, text),
                   params=item_params(qa, fi), points=point_set([("#DN/15", "A")]))
    yield dict(id="ZZC0000-0024", text="Vodoměrná sestava", layer=LAYER,
               properties=properties(129, "Vodoměrná sestava"), params=item_params("", ""),
               points=point_set([("#DN/32", "A")]))
    yield dict(id="ZZC0000-0009", text="Zásobníkový ohřívač vody", layer=LAYER,
               properties=properties(129, "Zásobníkový ohřívač vody"), params=item_params("", ""),
               points=point_set([("#DN/25", "S"), ("#DN/25", "T"), ("#DN/20", "C")]))
