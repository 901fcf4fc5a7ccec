#!/usr/bin/env python3
"""The layout check's meeting of route parts on small fixtures: which misses it prints.

    /usr/bin/python3 tools/ezdxf_text_boxes_test.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ezdxf_text_boxes  # noqa: E402
from ezdxf.math import Vec2  # noqa: E402

UP, DOWN, RIGHT = Vec2(0, 1), Vec2(0, -1), Vec2(1, 0)


def piece(x, y0, y1, code='Z-HT-TR-110'):
    """A stack piece from y0 up to y1 at x: its foot points down, its top up."""
    return dict(code=code, kind=code.split('-')[2], ports=[(Vec2(x, y0), DOWN), (Vec2(x, y1), UP)])


def junction(x, y0, y1):
    """A branch fitting on the stack at x, its outlet 100 mm to the right at mid height."""
    p = piece(x, y0, y1, 'Z-HT-OD45-110-110')
    p['ports'].append((Vec2(x + 100, (y0 + y1) / 2), RIGHT))
    p['points'] = [q for q, _ in p['ports']]
    return p


# Parts, the drawn lines' vertices, and the gap facts' misses in mm (their pairs of codes aside).
ROWS = [
    ('a stack of three pieces that meet', [piece(0, 0, 1000), piece(0, 1000, 2000), piece(0, 2000, 3000)], [], []),
    ('the middle piece 30 mm aside', [piece(0, 0, 1000), piece(30, 1000, 2000), piece(0, 2000, 3000)], [],
     [30.0, 30.0]),
    # Farther aside than half a DN 110: the moved piece's ends printed nothing before (the piece under
    # it is paired with the one over it, on its axis).
    ('the middle piece 80 mm aside', [piece(0, 0, 1000), piece(80, 1000, 2000), piece(0, 2000, 3000)], [],
     [80.0, 80.0, 1000.0]),
    # The top piece aside: nothing printed before.
    ('the top piece 80 mm aside and 5 mm up', [piece(0, 0, 1000), piece(80, 1005, 2000)], [], [80.16]),
    ('the top piece a metre aside', [piece(0, 0, 1000), piece(1000, 1000, 2000)], [], [1000.0]),
    # The stack's foot and top, and two stacks side by side: route ends, no miss.
    ('two stacks 6 m apart, one taller', [piece(0, 0, 1000), piece(0, 1000, 2000), piece(6000, 0, 1000),
                                          piece(6000, 1000, 2000), piece(6000, 2000, 3000)], [], []),
    # A connection's run starts some 60 mm off the end it leaves: no miss there.
    ('a piece aside whose foot starts a drawn line', [piece(0, 0, 1000), piece(80, 1000, 2000)],
     [Vec2(80, 940)], []),
    # A fitting's outlet that meets nothing is the loose fact's, not a gap.
    ('a junction whose outlet meets nothing', [piece(0, 0, 1000), junction(0, 1000, 1200), piece(0, 1200, 2000)],
     [], []),
]


class Meetings(unittest.TestCase):
    def test_rows(self):
        for name, parts, vertices, misses in ROWS:
            with self.subTest(name):
                facts = ezdxf_text_boxes.meetings(parts, vertices)
                self.assertTrue(all(f[0] == 'gap' for f in facts), facts)
                self.assertEqual(sorted(float(f[-1]) for f in facts), misses, facts)



class Leaders(unittest.TestCase):
    """A title far from its fixture and near another is tied only by a leader: one LINE, or two LINEs
    on its layer meeting end to end, from beside its box onto its fixture's box."""

    def test_rows(self):
        import contextlib
        import io
        import ezdxf
        from shapely.geometry import box
        rows = [
            ('one line', [((3000, 1100), (200, 400))], False),
            ('two lines meeting end to end', [((3000, 1100), (200, 1100)), ((200, 1100), (200, 400))], False),
            ('the same, the second drawn backwards', [((3000, 1100), (200, 1100)), ((200, 400), (200, 1100))],
             False),
            ('two lines 5 mm apart', [((3000, 1100), (200, 1100)), ((200, 1095), (200, 400))], True),
            ('the second ending off the fixture', [((3000, 1100), (200, 1100)), ((200, 1100), (200, 600))], True),
            ('no leader', [], True),
        ]
        for name, segments, nearer in rows:
            with self.subTest(name):
                doc = ezdxf.new()
                msp = doc.modelspace()
                title = msp.add_text('WC', dxfattribs=dict(layer='T', height=250, insert=(3050, 1000)))
                lines = [msp.add_line(a, b, dxfattribs=dict(layer='T')) for a, b in segments]
                fixtures = [dict(name='WC', floor='1', y=0, box=box(0, 0, 400, 400)),
                            dict(name='X', floor='1', y=0, box=box(2600, 0, 2900, 400))]
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    ezdxf_text_boxes.titles_beside([title], fixtures, lines, lambda y: (-1e300, 1e300), [])
                self.assertEqual('nearer' in out.getvalue(), nearer, out.getvalue())


if __name__ == '__main__':
    unittest.main()
