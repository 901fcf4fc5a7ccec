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
