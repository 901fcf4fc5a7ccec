"""The main job's pictures: a drawing as ezdxf's drawing add-on renders it,
whole or only some of its entities cropped to their extents."""


def _plotting():
    """matplotlib and the drawing add-on, or the reason they cannot be had."""
    try:
        import logging
        import matplotlib
        matplotlib.use("Agg")
        # The drawing's "txt" font is the CAD's own: the fallback font is meant.
        logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
        import matplotlib.pyplot as plt
        from ezdxf.addons.drawing import Frontend, RenderContext
        from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    except ImportError as e:
        return None, str(e)
    return (plt, Frontend, RenderContext, MatplotlibBackend), None


def picture_ink(picture):
    """How many pixels of a PNG differ from its most common colour (0: blank)."""
    import matplotlib.image
    import numpy
    pixels = matplotlib.image.imread(picture)
    if pixels.ndim == 2:
        pixels = pixels[:, :, None]
    # Each pixel's channels as one number, so that the colours count in one pass.
    levels = numpy.rint(pixels * 255).astype(numpy.uint64)
    packed = numpy.zeros(levels.shape[:2], numpy.uint64)
    for channel in range(levels.shape[2]):
        packed = packed * 256 + levels[:, :, channel]
    counts = numpy.unique(packed, return_counts=True)[1]
    return int(packed.size - counts.max())


def audit_and_render(doc, msp, picture):
    """Prints the drawing's audit, then renders the model space to `picture` (PNG)."""
    audit = doc.audit()
    print(f"audit: {len(audit.errors)} errors, {len(audit.fixes)} fixes")
    render(doc, msp, picture)


def render(doc, msp, picture, entities=None, margin=0.1):
    """Renders the model space to `picture` (PNG); with `entities`, only those,
    cropped to their extents and `margin` of their size around."""
    tools, why = _plotting()
    if not tools:
        print(f"render: not tried ({why})")
        return
    plt, Frontend, RenderContext, MatplotlibBackend = tools
    # The add-on refuses what a CAD would not draw, such as a LEADER naming a
    # dimension style the drawing lacks.
    try:
        fig = plt.figure()
        ax = fig.add_axes([0, 0, 1, 1])
        frontend = Frontend(RenderContext(doc), MatplotlibBackend(ax))
        if entities is None:
            frontend.draw_layout(msp, finalize=True)
        else:
            from ezdxf import bbox
            wanted = {id(e) for e in entities}
            frontend.draw_layout(msp, finalize=True, filter_func=lambda e: id(e) in wanted)
            box = bbox.extents(entities)
            if not box.has_data:
                print(f"render: nothing to crop to for {picture}")
                plt.close(fig)
                return
            size = max(box.size.x, box.size.y) or 1.0
            pad = size * margin
            ax.set_xlim(box.extmin.x - pad, box.extmax.x + pad)
            ax.set_ylim(box.extmin.y - pad, box.extmax.y + pad)
            ax.set_aspect("equal", adjustable="datalim")
        fig.savefig(picture, dpi=200)
        plt.close(fig)
        print(f"render: saved {picture} ({picture_ink(picture)} drawn pixels)")
    except Exception as e:
        print(f"render: refused: {type(e).__name__}: {e}")


def _signature(e):
    """An entity's type, layer and rounded key points: how a drawing's copy is told apart."""
    values = [e.dxftype(), e.dxf.layer]
    for name in ("start", "end", "insert", "center", "radius", "text", "name", "rotation"):
        if e.dxf.hasattr(name):
            v = e.dxf.get(name)
            values.append(tuple(round(c, 3) for c in v) if hasattr(v, "x") else
                          round(v, 3) if isinstance(v, float) else v)
    if e.dxftype() == "LWPOLYLINE":
        values.append(tuple((round(x, 3), round(y, 3)) for x, y in e.get_points("xy")))
    elif e.dxftype() == "POLYLINE":
        values.append(tuple(tuple(round(c, 3) for c in v.dxf.location) for v in e.vertices))
    elif e.dxftype() == "MTEXT":
        values.append(e.text)
    return tuple(values)


def new_entities(original, msp):
    """The entities of `msp` that the drawing `original` (a path) had no copy of."""
    import collections
    import ezdxf
    old = collections.Counter(_signature(e) for e in ezdxf.readfile(original).modelspace())
    out = []
    for e in msp:
        s = _signature(e)
        if old[s] > 0:
            old[s] -= 1
        else:
            out.append(e)
    return out


def _num(x, digits=3):
    """A number rounded to `digits` decimals, as Python writes a float (no exponent below 1e16)."""
    return repr(round(float(x), digits) + 0.0)  # + 0.0: no "-0.0"


def _at(v):
    """A point: its coordinates rounded to 0.001 (2D points as x, y)."""
    return "(" + ", ".join(_num(c) for c in v) + ")"


def _angle(a):
    return f"{_num(a)}°"


def _points(points, shown=3):
    """A vertex count and the first few vertices."""
    points = list(points)
    more = ", ..." if len(points) > shown else ""
    return f"{len(points)} vertices " + ", ".join(_at(p) for p in points[:shown]) + more


def describe(e):
    """One line a module's author checks an entity by: its type, layer and the data that define
    it (ends, centre and radius, text and where it stands, block and where it is inserted,
    vertices)."""
    kind, d = e.dxftype(), e.dxf
    what = ""
    if kind == "LINE":
        what = f"from {_at(d.start)} to {_at(d.end)}"
    elif kind == "POINT":
        what = f"at {_at(d.location)}"
    elif kind in ("CIRCLE", "ARC"):
        what = f"centre {_at(d.center)} radius {_num(d.radius)}"
        if kind == "ARC":
            what += f" from {_angle(d.start_angle)} to {_angle(d.end_angle)}"
    elif kind == "ELLIPSE":
        what = (f"centre {_at(d.center)} major axis {_at(d.major_axis)} ratio {_num(d.ratio, 6)}"
                f" parameters {_num(d.start_param, 6)} to {_num(d.end_param, 6)}")
    elif kind in ("TEXT", "ATTRIB", "ATTDEF"):
        what = f'"{d.text}" at {_at(d.insert)} height {_num(d.height)}'
        if d.get("rotation", 0):
            what += f" rotated {_angle(d.rotation)}"
        # An aligned text stands at its alignment point; its insertion point is the CAD's to compute.
        if d.get("halign", 0) or d.get("valign", 0):
            what += f" aligned {d.get('halign', 0)},{d.get('valign', 0)} at {_at(d.get('align_point', d.insert))}"
        if d.get("style", "Standard") != "Standard":
            what += f" style {d.style}"
    elif kind == "MTEXT":
        what = f'"{e.text}" at {_at(d.insert)} height {_num(d.char_height)}'
        if d.get("width", 0):
            what += f" width {_num(d.width)}"
        if e.get_rotation():
            what += f" rotated {_angle(e.get_rotation())}"
        what += f" attachment {d.get('attachment_point', 1)}"
    elif kind == "INSERT":
        what = f"block {d.name} at {_at(d.insert)}"
        scale = (d.get("xscale", 1), d.get("yscale", 1), d.get("zscale", 1))
        if scale != (1, 1, 1):
            what += f" scale {_at(scale)}"
        if d.get("rotation", 0):
            what += f" rotated {_angle(d.rotation)}"
        attributes = [f'{a.dxf.tag}="{a.dxf.text}"' for a in e.attribs]
        if attributes:
            what += " attributes " + " ".join(attributes)
    elif kind == "LWPOLYLINE":
        what = ("closed, " if e.closed else "") + _points(e.get_points("xy"))
        if any(b for b, in e.get_points("b")):
            what += " (with arcs)"
    elif kind == "POLYLINE":
        what = ("closed, " if e.is_closed else "") + _points(v.dxf.location for v in e.vertices)
    elif kind in ("SOLID", "TRACE", "3DFACE"):
        what = _points(d.get(f"vtx{i}") for i in range(4) if d.hasattr(f"vtx{i}"))
    elif kind == "LEADER":
        what = _points(e.vertices) + f" style {d.get('dimstyle', 'Standard')}"
    elif kind == "SPLINE":
        what = f"degree {d.degree}, {len(e.control_points)} control points, {len(e.fit_points)} fit points"
    elif kind == "HATCH":
        fill = "solid" if d.solid_fill else f"pattern {d.pattern_name}"
        what = f"{fill}, {len(e.paths)} boundary paths"
    elif kind == "DIMENSION":
        what = f"block {d.get('geometry', '?')} definition point {_at(d.defpoint)}"
        if d.get("text", ""):
            what += f' text "{d.text}"'
    elif d.hasattr("insert"):
        what = f"at {_at(d.insert)}"
    return f"{kind} on {d.layer}" + (f" {what}" if what else "")
