#!/usr/bin/python3
"""Builds the four sample building-services databases (Z.sqlite, E.sqlite,
T.sqlite, V.sqlite) from elements.csv into the given folder.

Usage: make_databases.py <elements.csv> <output folder>

Each database holds the table `info` (format and category) that the database
library checks when it opens a file, and the table `items` with the elements
of its category. Texts are UTF-8, as SQLite keeps them; each file is written
under a temporary name and renamed, so a broken run leaves no half database.
"""
import os
import sqlite3
import sys

SCHEMA = """
CREATE TABLE info(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE items(
    idi INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    text TEXT NOT NULL,
    layer TEXT NOT NULL DEFAULT ''
);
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
