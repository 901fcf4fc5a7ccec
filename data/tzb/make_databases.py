#!/usr/bin/python3
"""Builds the four sample building-services databases (Z.sqlite, E.sqlite,
T.sqlite, V.sqlite) from elements.csv into the given folder.

Usage: make_databases.py <elements.csv> <output folder>

Each database holds the table `info` (format and category) that the database
library checks when it opens a file, the table `items` with the elements of
its category, and the catalogue's tables `partypes` (parameter types) and
`names` (property names, product routes); the drainage catalogue
(drainage_catalogue.py) and the water-supply catalogue (water_catalogue.py) fill
the Z database's catalogue columns. Texts are UTF-8, as SQLite keeps them; each file is written
under a temporary name and renamed, so a broken run leaves no half database.
"""
import os
import sqlite3
import sys

import drainage_catalogue
import water_catalogue

SCHEMA = """
CREATE TABLE info(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE items(
    idi INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    text TEXT NOT NULL,
    layer TEXT NOT NULL DEFAULT '',
    properties TEXT NOT NULL DEFAULT '',
    params TEXT NOT NULL DEFAULT '',
    points TEXT NOT NULL DEFAULT '',
    route INTEGER NOT NULL DEFAULT 0,
    material TEXT NOT NULL DEFAULT '',
    dn TEXT NOT NULL DEFAULT '',
    type INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE partypes(id INTEGER PRIMARY KEY, status INTEGER NOT NULL);
CREATE TABLE names(category TEXT NOT NULL, id INTEGER NOT NULL, name TEXT NOT NULL, PRIMARY KEY(category, id));
"""
FORMAT = "1"
CATEGORIES = "ZETV"


def read_elements(path):
    elements = {c: [] for c in CATEGORIES}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(";")
            if len(fields) != 4 or fields[0] not in CATEGORIES:
                sys.exit(f"{path}:{number}: expected category;id;description;layer")
            elements[fields[0]].append(fields[1:])
    return elements


def write_database(path, category, items):
    temp = path + ".tmp"
    if os.path.exists(temp):
        os.remove(temp)
    db = sqlite3.connect(temp)
    db.executescript(SCHEMA)
    db.executemany("INSERT INTO info(key, value) VALUES (?, ?)",
                   [("format", FORMAT), ("category", category)])
    db.executemany("INSERT INTO items(id, text, layer) VALUES (?, ?, ?)", items)
    if category == "Z":
        # The drainage catalogue: its rows complete the listed elements of the same id.
        for item in [*drainage_catalogue.items(), *water_catalogue.items()]:
            row = {"route": 0, "material": "", "dn": "", "type": 0, **item}
            db.execute("INSERT INTO items(id, text, layer) VALUES (:id, :text, :layer) "
                       "ON CONFLICT(id) DO NOTHING", row)
            db.execute("UPDATE items SET properties = :properties, params = :params, points = :points, "
                       "route = :route, material = :material, dn = :dn, type = :type WHERE id = :id", row)
        db.executemany("INSERT INTO partypes(id, status) VALUES (?, ?)", drainage_catalogue.PARTYPES)
        db.executemany("INSERT INTO names(category, id, name) VALUES (?, ?, ?)", drainage_catalogue.NAMES)
    db.commit()
    db.close()
    os.replace(temp, path)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, folder = sys.argv[1], sys.argv[2]
    elements = read_elements(source)
    os.makedirs(folder, exist_ok=True)
    for category in CATEGORIES:
        write_database(os.path.join(folder, category + ".sqlite"), category, elements[category])


if __name__ == "__main__":
    main()
