#!/usr/bin/python3
"""Independent reader and writer for the DXF tests (Debian's python3-ezdxf).

    ezdxf_probe.py make <version> <text|binary> <path> [...]   writes sample drawings
    ezdxf_probe.py probe <path> [...]                          prints what drawings hold
    ezdxf_probe.py attached <path> [...]                       prints what entities carry

Several drawings go in one call: starting the interpreter and importing ezdxf
takes far longer than a drawing, and seconds on a loaded test machine.

probe prints one line per item, fields separated by "|", texts in UTF-8, each
drawing's lines after a line FILE|<path>; a drawing it cannot read gets
ERROR|<message> and the exit code 1:
    VERSION|<$ACADVER>
    AUDIT|<errors>
    LAYER|<name>|<colour>|<linetype>
    <type>|<layer>|<numbers ; separated>|<text>
Numbers are printed with 6 decimals; angles in degrees.

attached prints, after each FILE line, one line per model-space entity that
carries something: INSERT|<attribute count>|<attribute texts ; separated> for
every block reference, DATA|<proxy graphic as hexadecimal>|<the binary
extended data of application VXTEST as hexadecimal> for every LINE with
either; then
AUDIT|<errors>|<fixes>.
"""
import io
import math
import sys

import ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader, binary_tags_loader, tag_compiler
from ezdxf.document import Drawing

CZECH = "P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148 \u00fap\u011bl \u010f\u00e1belsk\u00e9 \u00f3dy"


def make(version, fmt, path):
    doc = ezdxf.new(version)
    if version == "R12" or version < "R2007":
        doc.encoding = "cp1250"
    doc.layers.new("St\u011bny", dxfattribs={"color": 1, "linetype": "DASHED"})
    doc.layers.new("Osy", dxfattribs={"color": 5})
    msp = doc.modelspace()
    msp.add_line((0, 0), (1000.5, -250.25), dxfattribs={"layer": "St\u011bny"})
    msp.add_line((1.0 / 3, 2e-7, 5), (1e9, 3, 0), dxfattribs={"layer": "Osy"})
    msp.add_circle((10, 20), 5.5, dxfattribs={"layer": "Osy"})
    msp.add_arc((0, 0), 12, 30, 270, dxfattribs={"layer": "St\u011bny"})
    msp.add_text(CZECH, dxfattribs={"layer": "St\u011bny", "height": 2.5, "insert": (5, 6)})
    msp.add_text("a b", dxfattribs={"insert": (1, 1)})
    msp.add_point((7, 8, 9))
    if version != "R12":
        msp.add_lwpolyline([(0, 0), (10, 0), (10, 10)], dxfattribs={"layer": "Osy", "closed": True})
    else:
        msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], dxfattribs={"layer": "Osy", "closed": True})
    for i in range(200):
        msp.add_line((i, 0), (i, 1))
    doc.saveas(path, fmt="bin" if fmt == "binary" else "asc")


def num(v):
    return "%.6f" % v


def pts(*vs):
    out = []
    for v in vs:
        if isinstance(v, (int, float)):
            out.append(num(v))
        else:
            out.extend(num(c) for c in tuple(v)[:3])
    return ";".join(out)


def probe(path):
    print("FILE|%s" % path)
    doc = ezdxf.readfile(path)
    print("VERSION|%s" % doc.dxfversion)
    auditor = doc.audit()
    print("AUDIT|%d" % len(auditor.errors))
    for e in auditor.errors:
        print("AUDITERROR|%s" % e.message.replace("\n", " "), file=sys.stderr)
    for layer in doc.layers:
        print("LAYER|%s|%d|%s" % (layer.dxf.name, layer.dxf.color, layer.dxf.linetype))
    for e in doc.modelspace():
        t = e.dxftype()
        layer = e.dxf.layer
        text = ""
        if t == "LINE":
            nums = pts(e.dxf.start, e.dxf.end)
        elif t == "CIRCLE":
            nums = pts(e.dxf.center, e.dxf.radius)
        elif t == "ARC":
            nums = pts(e.dxf.center, e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle)
        elif t == "TEXT":
            nums = pts(e.dxf.insert)
            text = e.dxf.text
        elif t == "POINT":
            nums = pts(e.dxf.location)
        elif t == "LWPOLYLINE":
            nums = ";".join(num(c) for p in e.get_points("xy") for c in p)
        elif t == "POLYLINE":
            nums = ";".join(num(c) for v in e.vertices for c in tuple(v.dxf.location)[:2])
        else:
            nums = ""
        print("%s|%s|%s|%s" % (t, layer, nums, text))


def proxy_graphics(path):
    """The 310 data of each LINE of ENTITIES, in file order, from ezdxf's own
    tag loaders (its entities do not keep a LINE's proxy graphic)."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"AutoCAD Binary DXF"):
        tags = binary_tags_loader(data)
    else:
        text = io.StringIO(data.decode("cp1252", "surrogateescape"), newline=None)
        tags = tag_compiler(ascii_tags_loader(text))
    out, section, previous, line = [], None, None, None
    for tag in tags:
        if tag.code == 0:
            line = None
            if tag.value == "LINE" and section == "ENTITIES":
                line = b""
                out.append(line)
        elif tag.code == 2 and previous == (0, "SECTION"):
            section = tag.value
        elif tag.code == 310 and line is not None:
            out[-1] += tag.value
        previous = (tag.code, tag.value)
    return out


def attached(path):
    print("FILE|%s" % path)
    doc = ezdxf.readfile(path)
    proxies = iter(proxy_graphics(path))
    for e in doc.modelspace():
        if e.dxftype() == "INSERT":
            print("INSERT|%d|%s" % (len(e.attribs), ";".join(a.dxf.text for a in e.attribs)))
        elif e.dxftype() == "LINE":
            proxy = next(proxies, b"")
            xdata = b""
            if e.has_xdata("VXTEST"):
                xdata = b"".join(t.value for t in e.get_xdata("VXTEST") if t.code == 1004)
            if proxy or xdata:
                print("DATA|%s|%s" % (proxy.hex().upper(), xdata.hex().upper()))
    auditor = doc.audit()
    print("AUDIT|%d|%d" % (len(auditor.errors), len(auditor.fixes)))


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    args = sys.argv[2:]
    if sys.argv[1] == "make":
        if not args or len(args) % 3:
            sys.exit("make takes <version> <text|binary> <path> triples")
        for i in range(0, len(args), 3):
            make(*args[i:i + 3])
    else:
        failed = False
        for path in args:
            try:
                (attached if sys.argv[1] == "attached" else probe)(path)
            except Exception as e:  # the other drawings are still probed
                print("ERROR|%s" % str(e).replace("\n", " "))
                failed = True
        sys.exit(1 if failed else 0)
