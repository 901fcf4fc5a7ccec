"""The main job's pictures: a drawing as ezdxf's drawing add-on renders it."""


def audit_and_render(doc, msp, picture):
    """Prints the drawing's audit, then renders the model space to `picture` (PNG)."""
    audit = doc.audit()
    print(f"audit: {len(audit.errors)} errors, {len(audit.fixes)} fixes")
    # The add-on refuses what a CAD would not draw, such as a LEADER naming a
    # dimension style the drawing lacks.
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
        print(f"render: not tried ({e})")
        return
    try:
        fig = plt.figure()
        ax = fig.add_axes([0, 0, 1, 1])
        Frontend(RenderContext(doc), MatplotlibBackend(ax)).draw_layout(msp, finalize=True)
        fig.savefig(picture, dpi=200)
        print(f"render: saved {picture}")
    except Exception as e:
        print(f"render: refused: {type(e).__name__}: {e}")
