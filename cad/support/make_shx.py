#!/usr/bin/python3
"""Compiles a shape source (.shp) into a shape file (.shx).

    make_shx.py <source.shp> <out.shx>

Source: lines "*number,byte count,NAME" open a shape, the following lines
hold its bytes separated by commas (decimal, hexadecimal with a leading 0,
"(a,b)" pairs of signed bytes); ";" starts a comment. The byte count is
checked against the bytes given. Output: the signature line, 0x1A, first and
last number and count (16-bit little-endian), the index (number and size of
each shape) and each shape's name, a zero and its bytes.
"""
import struct
import sys


def value(token):
    token = token.strip()
    if not token:
        raise ValueError("empty byte")
    if token.startswith("0") and len(token) > 1:
        v = int(token, 16)
    else:
        v = int(token)
    if not -128 <= v <= 255:
        raise ValueError("byte out of range: %s" % token)
    return v & 0xFF


def parse(text):
    shapes = []
    for raw in text.splitlines():
        line = raw.split(";", 1)[0].strip()
        if not line:
            continue
        if line.startswith("*"):
            number, count, name = line[1:].split(",", 2)
            shapes.append([int(number), int(count), name.strip(), []])
            continue
        if not shapes:
            raise ValueError("bytes before the first shape")
        for token in line.replace("(", "").replace(")", "").split(","):
            if token.strip():
                shapes[-1][3].append(value(token))
    for number, count, name, data in shapes:
        if len(data) != count:
            raise ValueError("shape %d: %d bytes given, %d declared" % (number, len(data), count))
        if data[-1] != 0:
            raise ValueError("shape %d does not end with 0" % number)
    return shapes


def compile_shapes(shapes):
    out = b"AutoCAD-86 shapes 1.0\r\n\x1a"
    numbers = [s[0] for s in shapes]
    out += struct.pack("<HHH", min(numbers), max(numbers), len(shapes))
    for number, count, name, data in shapes:
        out += struct.pack("<HH", number, len(name) + 1 + count)
    for number, count, name, data in shapes:
        out += name.encode("cp1250") + b"\0" + bytes(data)
    return out


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        shapes = parse(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(compile_shapes(shapes))
