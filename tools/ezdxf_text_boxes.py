"""Where the riser section puts its texts, as ezdxf measures them: one fact a line.

    /usr/bin/python3 tools/ezdxf_text_boxes.py apart DRAWING BASE_X
    /usr/bin/python3 tools/ezdxf_text_boxes.py layout DRAWING BASE_X

The section is what lies right of BASE_X - 20000 (the plan it was drawn from
lies left of it). A text's box comes from ezdxf's text measurement (font
metrics through matplotlib when it is there): the width of the text, from the
descender to the cap height, turned by the text's rotation.

apart: the texts kept apart from one another and from the drawing.
    texts <n>                          TEXTs of the section
    overlap [<a>] [<b>] <area>         two texts whose boxes overlap (mm²)
    crosses [<a>] <kind> <length>      a text box crossed by a drawn line,
                                       polyline, circle or arc (blocks'
                                       contents included): the length inside it

layout: the floors, titles, descriptions and route parts where they belong.
    floors <name> ...              the section's floors bottom up: the floor
                                   names of the fixtures on each floor line
    plan-floors <name> ...         the plan's floors with fixtures bottom up,
                                   each by its lowest stand mark along y
    titles <n> / descriptions <n>  how many texts of each kind were judged
    storey [<title>] <lo> <hi>     a title's box reaching out of its storey
    nearer [<title>] <mm> <mm>     a title more than half as far from its own
                                   fixture as from another, and tied to its
                                   own by no leader (a LINE on the title's
                                   layer from beside its box to the
                                   fixture's box, or two LINEs meeting
                                   end to end, a leader with one bend):
                                   distance to its own, to the other
    across [<title>] <x>           a title whose box's middle stands across
                                   a stack's axis (at x; an upright pipe
                                   at the title's height) from its own
                                   fixture's box's middle
    leader [<title>] crosses <code>
                                   a title's leader (a LINE on a title's
                                   layer) meeting a route part's body
    far [<text>] <heights>         a description farther than three text
                                   heights from every part it may describe
    gap <code> <code> <mm>         a route part's connection point and the
                                   next part's along the route (the nearest
                                   point facing it on its axis) more than
                                   0.1 mm apart,
                                   however far (an open point with no mate
                                   on its axis: with the nearest open point
                                   facing it at any distance across)
    loose <code> <point>           a branch fitting's outlet that meets no part
                                   and starts no drawn line
    link <code> ends at <what>     the auxiliary link of a shifted collector,
                                   from the outlet of fitting <code>, ending at
                                   no fitting's outlet: the part and point it
                                   ends at, or nothing
  A fixture's box and a part's body come from its block's drawn lines.
"""

import logging
import math
import re
import sys

import ezdxf
# A style's font that is not installed is measured with matplotlib's fallback font.
logging.getLogger('matplotlib.font_manager').setLevel(logging.ERROR)
from ezdxf.math import Vec2
from ezdxf.tools.text_size import text_size
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import unary_union


def in_section(e, base_x):
    """Whether an entity lies in the section rather than in the plan."""
    t = e.dxftype()
    if t == 'LINE':
        return min(e.dxf.start.x, e.dxf.end.x) > base_x - 20000
    if t == 'LWPOLYLINE':
        return min(p[0] for p in e.get_points('xy')) > base_x - 20000
    if t == 'POLYLINE':
        return min(v.dxf.location.x for v in e.vertices) > base_x - 20000
    if e.dxf.hasattr('insert'):
        return e.dxf.insert.x > base_x - 20000
    if e.dxf.hasattr('center'):
        return e.dxf.center.x > base_x - 20000
    return False


def text_box(t):
    """A TEXT's box: its measured width, from the descender to the cap height, turned as the text is."""
    size = text_size(t)
    descent = max(0.0, size.total_height - size.cap_height)
    a = math.radians(t.dxf.rotation)
    u, v = Vec2(math.cos(a), math.sin(a)), Vec2(-math.sin(a), math.cos(a))
    p = Vec2(t.dxf.insert)
    corners = [p - v * descent, p + u * size.width - v * descent, p + u * size.width + v * size.cap_height,
               p + v * size.cap_height]
    return Polygon([(c.x, c.y) for c in corners])


def strokes(e, out):
    """Appends to `out` what an entity draws as (kind, line), arcs as drawn, blocks' contents included."""
    t = e.dxftype()
    if t == 'LINE':
        out.append(('LINE', LineString([e.dxf.start.vec2, e.dxf.end.vec2])))
    elif t == 'LWPOLYLINE':
        pts = [tuple(q) for q in e.get_points('xy')]
        if e.closed:
            pts.append(pts[0])
        if len(pts) > 1:
            out.append(('LWPOLYLINE', LineString(pts)))
    elif t == 'POLYLINE':
        pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
        if e.is_closed:
            pts.append(pts[0])
        if len(pts) > 1:
            out.append(('POLYLINE', LineString(pts)))
    elif t in ('CIRCLE', 'ARC'):
        c, r = e.dxf.center, e.dxf.radius
        a0, a1 = (e.dxf.start_angle, e.dxf.end_angle) if t == 'ARC' else (0.0, 360.0)
        if a1 <= a0:
            a1 += 360.0
        n = 96
        pts = [(c.x + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                c.y + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]
        out.append((t, LineString(pts)))
    elif t == 'INSERT':
        for v in e.virtual_entities():
            strokes(v, out)


def apart(msp, base_x):
    """The facts of the texts kept apart (see the module's text)."""
    texts, drawn = [], []
    for e in msp:
        if not in_section(e, base_x):
            continue
        if e.dxftype() == 'TEXT' and e.dxf.text.strip():
            texts.append((e.dxf.text, text_box(e)))
        else:
            strokes(e, drawn)
    print('texts', len(texts))
    for i in range(len(texts)):
        for j in range(i + 1, len(texts)):
            area = texts[i][1].intersection(texts[j][1]).area
            if area > 1.0:
                print('overlap', f'[{texts[i][0]}]', f'[{texts[j][0]}]', f'{area:.0f}')
    for text, b in texts:
        for kind, line in drawn:
            length = b.intersection(line).length
            if length > 0.5:
                print('crosses', f'[{text}]', kind, f'{length:.0f}')


def data(e):
    """A building-services entity's code and its named values (None and {} for any other entity)."""
    if not e.has_xdata('TZB_DATA'):
        return None, {}
    v = [t[1] for t in e.get_xdata('TZB_DATA')]
    return v[0], dict(zip(v[1::2], v[2::2]))


def outline(e):
    """A block reference's drawn lines, nested blocks included, a circle or an arc as its whole circle:
    what a fixture's box and a part's body are taken from."""
    out = []
    for v in e.virtual_entities():
        k = v.dxftype()
        if k == 'LINE':
            out.append(LineString([v.dxf.start.vec2, v.dxf.end.vec2]))
        elif k == 'LWPOLYLINE':
            pts = [tuple(q) for q in v.get_points('xy')]
            if len(pts) > 1:
                out.append(LineString(pts + ([pts[0]] if v.closed else [])))
        elif k in ('CIRCLE', 'ARC'):
            out.append(Point(v.dxf.center.vec2).buffer(v.dxf.radius).exterior)
        elif k == 'INSERT':
            out.extend(outline(v))
    return out


def ports(e):
    """A route part's connection points in the drawing, each with its outward direction
    (TZB_INSPT holds each point and then the point one unit along its direction)."""
    rel = [t[1] for t in e.get_xdata('TZB_INSPT') if t[0] == 1010]
    a = math.radians(e.dxf.rotation)
    sx, sy = e.dxf.xscale, e.dxf.yscale
    o = e.dxf.insert

    def place(p):
        return Vec2(o.x + math.cos(a) * sx * p[0] - math.sin(a) * sy * p[1],
                    o.y + math.sin(a) * sx * p[0] + math.cos(a) * sy * p[1])
    return [(place(p), (place(q) - place(p)).normalize()) for p, q in zip(rel[0::2], rel[1::2])]


def points(e):
    """A route part's connection points in the drawing."""
    return [p for p, _ in ports(e)]


def titles_beside(titles, fixtures, lines, storey, axes):
    """Prints the storey, nearer and across facts of the titles (see the module's text); returns how many
    were judged. `axes`: the stacks' upright pipes, each as its x and the lowest and highest y it stands for.
    A title's own fixture: of the fixtures of its name, the pairs of title and
    fixture taken nearest first, each once; a title tied to a fixture by a
    leader belongs to that fixture."""
    def tied(t, b, f):
        # The leader starts off the measured box by less than half the text's height (the writer's box
        # is a little larger) and ends on the fixture's box: one LINE, or two meeting end to end (a
        # leader with one bend), the first starting by the box, the second ending on the fixture's box.
        own = [(e.dxf.start.vec2, e.dxf.end.vec2) for e in lines
               if e.dxftype() == 'LINE' and e.dxf.layer == t.dxf.layer]
        on_fixture = lambda q: f['box'].distance(Point(q)) <= 1
        for i, (p0, p1) in enumerate(own):
            for p, q in ((p0, p1), (p1, p0)):
                if b.distance(Point(p)) > t.dxf.height / 2:
                    continue
                if on_fixture(q):
                    return True
                for k, (r, s) in enumerate(own):
                    if k != i and ((q.distance(r) <= 0.01 and on_fixture(s)) or
                                   (q.distance(s) <= 0.01 and on_fixture(r))):
                        return True
        return False

    boxes = [text_box(t) for t in titles]
    pairs = sorted(((0 if tied(t, boxes[a], f) else boxes[a].distance(f['box']), a, b)
                    for a, t in enumerate(titles) for b, f in enumerate(fixtures) if f['name'] == t.dxf.text),
                   key=lambda p: p[0])
    owner, taken = {}, set()
    for d, a, b in pairs:
        if a not in owner and b not in taken:
            owner[a] = b
            taken.add(b)
    judged = 0
    for a, t in enumerate(titles):
        if a not in owner:
            print('storey', f'[{t.dxf.text}]', 'no fixture')
            continue
        f = fixtures[owner[a]]
        name = t.dxf.text
        judged += 1
        b = boxes[a]
        lo, hi = storey(f['y'])
        if b.bounds[1] < lo - 0.1 or b.bounds[3] > hi + 0.1:
            print('storey', f'[{name}]', f'{b.bounds[1] - lo:.0f}', f'{b.bounds[3] - hi:.0f}')
        mid, own = b.centroid, f['box'].centroid.x
        for x, bottom, top in axes:
            if bottom <= mid.y <= top and min(mid.x, own) < x < max(mid.x, own):
                print('across', f'[{name}]', f'{x:.0f}')
        if tied(t, b, f):
            continue
        # Clearly nearer its own: at most half as far from it as from any other.
        d_own = b.distance(f['box'])
        for g in fixtures:
            if g is not f and 2 * d_own > b.distance(g['box']):
                print('nearer', f'[{name}]', f'{d_own:.0f}', f'{b.distance(g["box"]):.0f}')
                break
    return judged

# The branch fittings, whose outlets (their third and fourth points) start connections' runs.
FITTINGS = ('OD45', 'OD87', 'DO', 'DO67')


def meetings(parts, vertices):
    """The gap facts of route parts that do not meet (see the module's text). Each part's connection point
    is paired with the next part's along the route: of the other parts' points that face it (outward
    directions opposite) ahead of it (or up to 100 mm back for parts that overlap), the nearest on its
    axis (within half a DN 110 of it). Every pair must meet within 0.1 mm, however far it misses. An open
    point (one that meets no other part's point, starts no drawn line and is no branch fitting's outlet,
    which the loose fact judges) with no mate on its axis is paired with the nearest open point facing it
    at any distance across; with none it ends the route (the stack's top and foot)."""
    every = [(j, r, w) for j, p in enumerate(parts) for r, w in p['ports']]

    def is_open(i, k, q):
        # A connection's run leaves a socket's gap of some 60 mm.
        return not (parts[i]['kind'] in FITTINGS and k >= 2) and \
            all((q - r).magnitude > 0.1 for j, r, w in every if j != i) and \
            all((q - x).magnitude > 100 for x in vertices)
    open_points = [(j, r, w) for j, p in enumerate(parts) for k, (r, w) in enumerate(p['ports']) if is_open(j, k, r)]
    missed, facts = set(), []
    for i, p in enumerate(parts):
        for k, (q, v) in enumerate(p['ports']):
            mates = [((r - q).magnitude, j) for j, r, w in every
                     if j != i and v.dot(w) < -0.99 and v.dot(r - q) >= -100 and
                     abs(v.x * (r - q).y - v.y * (r - q).x) <= 55]
            if not mates and is_open(i, k, q):
                mates = [((r - q).magnitude, j) for j, r, w in open_points
                         if j != i and v.dot(w) < -0.99 and v.dot(r - q) >= -100]
            if not mates:
                continue
            miss, j = min(mates)
            if miss > 0.1 and (min(i, j), max(i, j)) not in missed:
                missed.add((min(i, j), max(i, j)))
                facts.append(('gap', p['code'], parts[j]['code'], f'{miss:.2f}'))
    return facts


def layout(msp, base_x):
    """The facts of the floors, titles, descriptions and parts where they belong (see the module's text)."""
    # The plan's floors with fixtures bottom up, by their lowest stand mark.
    plan_floor, with_fixtures = {}, set()
    for e in msp.query('INSERT'):
        code, pairs = data(e)
        if code and not in_section(e, base_x) and pairs.get('_TYPE') == '197':
            y = e.dxf.insert.y
            plan_floor[pairs['PD']] = min(plan_floor.get(pairs['PD'], y), y)
        if code and not in_section(e, base_x) and pairs.get('_TYPE') == '129':
            with_fixtures.add(pairs.get('PD'))
    print('plan-floors',
          ' '.join(sorted((f for f in plan_floor if f in with_fixtures), key=lambda f: plan_floor[f])))

    fixtures, parts, texts, lines = [], [], [], []
    for e in msp:
        if not in_section(e, base_x):
            continue
        t = e.dxftype()
        code, pairs = data(e)
        if t == 'TEXT' and e.dxf.text.strip():
            texts.append(e)
        elif t in ('LINE', 'LWPOLYLINE'):
            lines.append(e)
        elif t == 'INSERT' and code and pairs.get('_TYPE') == '129':
            shape = unary_union(outline(e))
            fixtures.append(dict(name=pairs.get('_NAME', ''), floor=pairs.get('PD', ''), y=e.dxf.insert.y,
                                 box=shape.envelope))
        elif t == 'INSERT' and code and code.startswith('Z-HT-'):
            parts.append(dict(code=code, name=pairs.get('_NAME', ''), dn=pairs.get('DN') or code.split('-')[3],
                              kind=code.split('-')[2], points=points(e), ports=ports(e),
                              body=unary_union(outline(e))))

    # Floor lines: the levels of the section's floors; each fixture stands on one.
    levels = sorted({round(e.dxf.start.y, 1) for e in lines
                     if e.dxftype() == 'LINE' and e.dxf.layer == 'VXREZPODLAZI'})
    by_level = {}
    for f in fixtures:
        by_level.setdefault(round(f['y'], 1), set()).add(f['floor'])
    print('floors', ' '.join('/'.join(sorted(by_level[y])) for y in sorted(by_level)))

    def storey(y):
        below = [l for l in levels if l <= y + 0.1]
        above = [l for l in levels if l > y + 0.1]
        return (below[-1] if below else -1e300), (above[0] if above else 1e300)

    # A stack's axis: where its upright pipes' connection points stand (both on one vertical), with the
    # fittings between them the whole storey high.
    axes = [(p['points'][0].x, min(q.y for q in p['points']) - 400, max(q.y for q in p['points']) + 400)
            for p in parts if p['kind'] == 'TR' and len(p['points']) == 2 and
            abs(p['points'][0].x - p['points'][1].x) <= 0.1 and abs(p['points'][0].y - p['points'][1].y) > 0.1]
    names = {f['name'] for f in fixtures}
    titles = [t for t in texts if t.dxf.text in names]
    print('titles', titles_beside(titles, fixtures, lines, storey, axes))
    # Leaders: the lines on a title's layer; none runs through a part.
    title_layers = {t.dxf.layer for t in titles}
    for e in lines:
        if e.dxftype() != 'LINE' or e.dxf.layer not in title_layers:
            continue
        leader = LineString([e.dxf.start.vec2, e.dxf.end.vec2])
        near = min(titles, key=lambda t: text_box(t).distance(leader))
        for p in parts:
            if leader.intersects(p['body']):
                print('leader', f'[{near.dxf.text}]', 'crosses', p['code'])

    # Descriptions: a part's name ("2x" and the name for a pair of bends) or a pipe's DN.
    n_desc = 0
    for t in texts:
        text = t.dxf.text
        if text in names or re.fullmatch(r'S\d+', text) or text.startswith('Q = ') or text.startswith('Qmax = '):
            continue
        name = text[2:] if text.startswith('2x') else text
        candidates = [p for p in parts if p['name'] == name or (p['kind'] == 'TR' and p['dn'] == name)]
        if not candidates:
            continue
        n_desc += 1
        b = text_box(t)
        near = min(b.distance(p['body']) for p in candidates)
        if near > 3 * t.dxf.height:
            print('far', f'[{text}]', f'{near / t.dxf.height:.1f}')
    print('descriptions', n_desc)

    vertices = []
    for e in lines:
        vertices += [e.dxf.start.vec2, e.dxf.end.vec2] if e.dxftype() == 'LINE' else \
            [Vec2(v) for v in e.get_points('xy')]
    for fact in meetings(parts, vertices):
        print(*fact)

    outlets = [(p, q) for p in parts if p['kind'] in FITTINGS for q in p['points'][2:]]
    for i, p in enumerate(parts):
        for k, q in enumerate(p['points'][2:] if p['kind'] in FITTINGS else [], 2):
            # An outlet that meets no part starts a drawn line (a connection's
            # run, which leaves a socket's gap of some 60 mm, or a link).
            if all((q - r).magnitude > 0.1 for j, o in enumerate(parts) if j != i for r in o['points']) and \
                    not any((q - v).magnitude <= 100 for v in vertices):
                print('loose', p['code'], 'ABCD'[k])

    # A collector drawn shifted off its junction: the auxiliary link that
    # leaves the junction's outlet ends at the outlet of the fitting that
    # starts the collector.
    for e in lines:
        if e.dxftype() != 'LWPOLYLINE':
            continue
        pts = [Vec2(v) for v in e.get_points('xy')]
        start = [p for p, q in outlets if (q - pts[0]).magnitude <= 0.1]
        if len(pts) < 2 or not start:
            continue
        if not any((q - pts[-1]).magnitude <= 0.1 for p, q in outlets if p is not start[0]):
            ends = sorted(((r - pts[-1]).magnitude, o['code'], 'ABCD'[k]) for o in parts
                          for k, r in enumerate(o['points']))
            at = f'{ends[0][1]} {ends[0][2]}' if ends and ends[0][0] <= 0.1 else 'nothing'
            print('link', start[0]['code'], 'ends at', at)


CHECKS = {'apart': apart, 'layout': layout}


def main():
    # Names as UTF-8 whatever the locale, so that callers can compare them.
    sys.stdout.reconfigure(encoding='utf-8')
    if len(sys.argv) != 4 or sys.argv[1] not in CHECKS:
        sys.exit(f'usage: {sys.argv[0]} {"|".join(CHECKS)} DRAWING BASE_X')
    CHECKS[sys.argv[1]](ezdxf.readfile(sys.argv[2]).modelspace(), float(sys.argv[3]))


if __name__ == '__main__':
    main()
