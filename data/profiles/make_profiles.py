#!/usr/bin/python3
"""Builds the steel-profile catalogue KalvorProfiles2012.sqlite from
sections.csv into the given folder.

Usage: make_profiles.py <sections.csv> <output folder>

The figures are the dimensions of the published European standards that
sections.csv names block by block (EN 10365 for IPE and HE, DIN 1025-1 for
the narrow I, DIN 1026-1 and EN 10279 for channels, EN 10056-1 for angles,
EN 10055 for T sections, EN 10210-2 and EN 10219-2 for hollow sections,
EN 10060 and EN 10059 for bars), typed by us from their tables. The bolt
gauges (w, g columns) are the customary values of section tables; where we
were not sure we left them empty. The areas of hollow sections and bars are
computed here with the standards' own formulas instead of being typed.

The catalogue has the master table `ProfileMasterTable` (one row per
catalogue table: TableName, SubTypeName, OrderBy, Cesky) and one table per
family of sections. In every catalogue table column 0 is the designation,
columns 1 to 4 the mass per metre, the area and two spare columns (the
browser never reads them), and the dimensions start at column 5 in the order
of the family (COLUMNS below). Texts are UTF-8, as SQLite keeps them; the
file is written under a temporary name and renamed, so a broken run leaves
no half database.
"""
import math
import os
import sqlite3
import sys

HEAD = ["Oznaceni", "Hmotnost", "Plocha", "Rezerva1", "Rezerva2"]
# The dimension columns from position 5 on, per family (sub-type name).
COLUMNS = {
    "I": ["h", "b", "tw", "tf", "r1", "r2", "alfa", "w1", "w2", "w3"],
    "U": ["h", "b", "tw", "tf", "e", "r1", "r2", "rc", "alfa", "w1"],
    "W": ["a", "b", "t", "r1", "r2", "ey", "ex", "g1", "g2", "gx"],
    "T": ["h", "b", "tw", "tf", "e", "r1", "r2", "r3", "alfa1", "alfa2", "w1", "w2"],
    "O": ["d", "t"],
    "Q": ["a", "a2"],
    "H": ["h", "b", "t", "ro", "ri"],
    "D": ["d"],
}
# TableName, SubTypeName, OrderBy, Cesky (the family's display name).
MASTER = [
    ("EXT_I", "I", "h", "Úzké nosníky I (DIN 1025-1)"),
    ("EXT_IPE", "I", "h", "Nosníky IPE"),
    ("EXT_HEB", "I", "h", "Široké nosníky HEB DIN 997"),
    ("EXT_HEA", "I", "h", "Široké nosníky HEA"),
    ("EXT_HEM", "I", "h", "Široké nosníky HEM"),
    ("EXT_Channels", "U", "h", "Průřezy U (UPN)"),
    ("EXT_UPE_Section", "U", "h", "Průřezy UPE"),
    ("EXT_Angle_eq", "W", "a,t", "Úhelníky rovnoramenné"),
    ("EXT_Angle_uneq", "W", "a,b,t", "Úhelníky nerovnoramenné"),
    ("EXT_T", "T", "h", "Průřezy T"),
    ("EXT_Pipe", "O", "d,t", "Trubky kruhové"),
    ("EXT_RHS_Sections_rectang_c", "H", "h,b,t", "Jakly obdélníkové"),
    ("EXT_RHS_Sections_rectang_w", "H", "h,b,t", "Jakly obdélníkové"),
    ("EXT_RHS_Sections_square_c", "H", "h,t", "Jakly čtvercové"),
    ("EXT_RHS_Sections_square_w", "H", "h,t", "Jakly čtvercové"),
    ("EXT_Round", "D", "d", "Tyče kruhové"),
    ("EXT_Square", "Q", "a", "Tyče čtvercové"),
]


def number(text):
    """A field as a number: whole values as ints, so that SQLite gives
    them back as "100" and not "100.0"; an empty field is NULL."""
    text = text.strip()
    if not text:
        return None
    value = float(text)
    return int(value) if value == int(value) else value


def area_cm2(family, dims):
    """The area of a section whose standard defines it by a formula."""
    if family == "O":
        d, t = dims[0], dims[1]
        return math.pi * (d - t) * t / 100
    if family == "H":
        h, b, t, ro, ri = dims[:5]
        return (2 * t * (b + h - 2 * t) - (4 - math.pi) * (ro * ro - ri * ri)) / 100
    if family == "D":
        return math.pi * dims[0] ** 2 / 400
    if family == "Q":
        return dims[0] ** 2 / 100
    return None


def read_rows(path, families):
    rows = {table: [] for table in families}
    with open(path, encoding="utf-8") as f:
        for line_number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split(";")
            table = fields[0]
            if table not in families:
                sys.exit(f"{path}:{line_number}: unknown table {table}")
            width = len(HEAD) - 1 + len(COLUMNS[families[table]])
            values = fields[2:]
            if len(values) != width:
                sys.exit(f"{path}:{line_number}: expected {width} values after the designation")
            numbers = [number(v) for v in values]
            dims = numbers[len(HEAD) - 1:]
            if numbers[1] is None:
                a = area_cm2(families[table], [d or 0 for d in dims])
                if a is not None:
                    numbers[1] = round(a, 3)
            if numbers[0] is None and numbers[1] is not None:
                numbers[0] = round(numbers[1] * 0.785, 3)  # 7850 kg/m3
            rows[table].append([fields[1]] + numbers)
    return rows


def write_catalogue(path, rows, families):
    temp = path + ".tmp"
    if os.path.exists(temp):
        os.remove(temp)
    db = sqlite3.connect(temp)
    db.execute("CREATE TABLE ProfileMasterTable(TableName TEXT PRIMARY KEY, SubTypeName TEXT, "
               "OrderBy TEXT, Cesky TEXT)")
    db.executemany("INSERT INTO ProfileMasterTable VALUES (?, ?, ?, ?)", MASTER)
    for table, family in families.items():
        names = HEAD + COLUMNS[family]
        columns = ", ".join([f'"{names[0]}" TEXT'] + [f'"{n}" NUMERIC' for n in names[1:]])
        db.execute(f'CREATE TABLE "{table}" ({columns})')
        marks = ", ".join("?" for _ in names)
        db.executemany(f'INSERT INTO "{table}" VALUES ({marks})', rows[table])
    db.commit()
    db.close()
    os.replace(temp, path)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, folder = sys.argv[1], sys.argv[2]
    families = {m[0]: m[1] for m in MASTER}
    rows = read_rows(source, families)
    os.makedirs(folder, exist_ok=True)
    write_catalogue(os.path.join(folder, "KalvorProfiles2012.sqlite"), rows, families)


if __name__ == "__main__":
    main()
