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


if __name__ == '__main__':
    unittest.main()
