// The hatch wrapper: boundary paths read from and written to HATCH lists, and clipping.
#include "Library16/entities/ent2d.h"

#include "Library16/entities/readers.h"
#include "Library16/geometry/curve_ops.h"

#include <strings.h>

namespace {

const GcGeTol defaultTol;

// A cursor over a list that refuses to run past its end.
struct Cursor {
    const resbuf_16* n;
    bool is(int code) const { return n && n->code == code; }
    const resbuf_16* take(int code) {
        if (!is(code))
            return nullptr;
        const resbuf_16* r = n;
        n = n->next;
        return r;
    }
};

GcGeCurve2d* ellipseEdge(const GcGePoint2d& c, const GcGeVector2d& a, double ratio, double s, double e,
                         bool ccw) {
    if (!ccw)
        std::swap(s, e);
    GcGeEllipArc2d full(c, a, a.perpVector(), a.length(), a.length() * ratio);
    auto param = [&](double angle) {
        GcGeVector2d d = a;
        d.rotateBy(ccw ? angle : -angle);
        GcGeRay2d ray(c, d);
        GcGeCurveCurveInt2d x(ray, full, defaultTol);
        return x.numIntPoints() > 0 ? full.paramOf(x.intPoint(0)) : angle;
    };
    s = param(s);
    e = param(e);
    while (s >= e)
        e += 2 * M_PI;
    while (s >= 2 * M_PI)
        s -= 2 * M_PI, e -= 2 * M_PI;
    auto* arc = new GcGeEllipArc2d(c, a, a.perpVector(), a.length(), a.length() * ratio, s, e);
    if (!ccw)
        arc->gcReverseParam();
    return arc;
}

bool readHatchLoop(Cursor& cur, hatchLoop& loop) {
    GcGeVoidPointerArray curves;
    auto fail = [&] {
        deleteCurves(curves);
        return false;
    };
    const resbuf_16* flags = cur.take(92);
    if (!flags)
        return false;
    loop.flags = flags->value.i32;
    if (loop.flags & 2) {
        cur.take(72);
        const resbuf_16* closed = cur.take(73);
        const resbuf_16* count = cur.take(93);
        if (!closed || !count)
            return fail();
        int n = count->value.i32;
        std::vector<GcGePoint2d> pts;
        std::vector<double> bulges;
        while (cur.is(10) && static_cast<int>(pts.size()) < n) {
            pts.push_back(rbPoint2d(cur.take(10)));
            const resbuf_16* b = cur.take(42);
            bulges.push_back(b ? b->value.real : 0);
        }
        if (pts.empty() || static_cast<int>(pts.size()) < n)
            return fail();
        if (static_cast<int16_t>(closed->value.i32)) {
            pts.push_back(pts.front());
            bulges.push_back(0);
        }
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            if (bulges[i] == 0)
                curves.append(new GcGeLineSeg2d(pts[i], pts[i + 1]));
            else
                curves.append(new GcGeCircArc2d(pts[i], pts[i + 1], bulges[i]));
        }
    } else {
        const resbuf_16* count = cur.take(93);
        if (!count)
            return fail();
        for (int i = 0; i < count->value.i32; ++i) {
            const resbuf_16* kind = cur.take(72);
            if (!kind)
                return fail();
            int k = static_cast<int16_t>(kind->value.i32);
            if (k == 1) {
                const resbuf_16 *a = cur.take(10), *b = a ? cur.take(11) : nullptr;
                if (!b)
                    return fail();
                curves.append(new GcGeLineSeg2d(rbPoint2d(a), rbPoint2d(b)));
            } else if (k == 2) {
                const resbuf_16 *c = cur.take(10), *r = c ? cur.take(40) : nullptr,
                                *s = r ? cur.take(50) : nullptr, *e = s ? cur.take(51) : nullptr,
                                *ccw = e ? cur.take(73) : nullptr;
                if (!ccw)
                    return fail();
                curves.append(new GcGeCircArc2d(rbPoint2d(c), r->value.real, s->value.real, e->value.real,
                                                GcGeVector2d::kXAxis,
                                                static_cast<int16_t>(ccw->value.i32) == 0));
            } else if (k == 3) {
                const resbuf_16 *c = cur.take(10), *a = c ? cur.take(11) : nullptr,
                                *r = a ? cur.take(40) : nullptr, *s = r ? cur.take(50) : nullptr,
                                *e = s ? cur.take(51) : nullptr, *ccw = e ? cur.take(73) : nullptr;
                if (!ccw)
                    return fail();
                curves.append(ellipseEdge(rbPoint2d(c), rbVector2d(a), r->value.real, s->value.real,
                                          e->value.real, static_cast<int16_t>(ccw->value.i32) != 0));
            } else {
                return fail();
            }
        }
    }
    if (const resbuf_16* sources = cur.take(97)) {
        for (int i = 0; i < sources->value.i32; ++i)
            if (!cur.take(330))
                return fail();
    }
    if (curves.isEmpty())
        return false;
    loop.curve.setCurveList(curves);
    return true;
}

bool isDegenerateLoop(const hatchLoop& l) {
    int n = l.curve.numCurves();
    if (n == 0)
        return true;
    return n == 2 && l.curve.curveAt(0)->gcType() == GcGe::kLineSeg2d &&
           l.curve.curveAt(1)->gcType() == GcGe::kLineSeg2d && l.curve.isClosed(GcGeContext::gTol);
}

struct Out {
    resbuf_16* head = nullptr;
    resbuf_16** tail = &head;
    void add(resbuf_16* l) {
        if (l) {
            *tail = l;
            tail = listTail(&l->next);
        }
    }
    template <class V> void group(int code, V v) { add(buildList(code, v, LIST_END)); }
    void point(int code, const GcGePoint2d& p) {
        double v[3] = {p.x, p.y, 0};
        add(buildList(code, static_cast<const double*>(v), LIST_END));
    }
};

double bulgeOf(const GcGeCircArc2d& a) {
    double b = std::tan((a.endAng() - a.startAng()) / 4);
    return a.isClockWise() ? -b : b;
}

bool writeHatchLoop(const hatchLoop& loop, Out& o) {
    if (!loop.curve.isClosed(defaultTol))
        return false;
    GcGeVoidPointerArray pieces;
    GcGeIntArray owned;
    if (!explodeCurve(loop.curve, pieces, owned)) {
        pieces.append(const_cast<GcGeCompositeCurve2d*>(&loop.curve));
        owned.append(0);
    }
    bool ellipse = false;
    for (int i = 0; i < pieces.length(); ++i) {
        int t = static_cast<GcGeCurve2d*>(pieces[i])->gcType();
        if (t != GcGe::kLineSeg2d && t != GcGe::kCircArc2d && t != GcGe::kEllipArc2d) {
            deleteOwnedCurves(pieces, owned);
            return false;
        }
        ellipse = ellipse || t == GcGe::kEllipArc2d;
    }
    if (pieces.length() > 1 && !ellipse) {
        o.group(92, loop.flags | 2);
        o.group(72, 1);
        o.group(73, 1);
        Out body;
        int count = 0;
        for (int i = 0; i < pieces.length(); ++i) {
            auto* c = static_cast<GcGeCurve2d*>(pieces[i]);
            if (c->gcType() == GcGe::kLineSeg2d) {
                body.point(10, static_cast<GcGeLineSeg2d*>(c)->startPoint());
                body.group(42, 0.0);
                ++count;
                continue;
            }
            auto* a = static_cast<GcGeCircArc2d*>(c);
            double mid = (a->startAng() + a->endAng()) / 2;
            if (a->startPoint().isEqualTo(a->endPoint(), defaultTol) &&
                !a->evalPoint(mid).isEqualTo(a->startPoint(), defaultTol)) {
                GcGeCircArc2d h1(a->center(), a->radius(), a->startAng(), mid, a->refVec(), a->isClockWise());
                GcGeCircArc2d h2(a->center(), a->radius(), mid, a->endAng(), a->refVec(), a->isClockWise());
                body.point(10, a->startPoint());
                body.group(42, bulgeOf(h1));
                body.point(10, a->evalPoint(mid));
                body.group(42, bulgeOf(h2));
                count += 2;
            } else {
                body.point(10, a->startPoint());
                body.group(42, bulgeOf(*a));
                ++count;
            }
        }
        o.group(93, count);
        o.add(body.head);
        o.group(97, 0);
    } else {
        o.group(92, loop.flags & ~2);
        Out body;
        int count = 0;
        for (int i = 0; i < pieces.length(); ++i) {
            auto* c = static_cast<GcGeCurve2d*>(pieces[i]);
            if (c->gcType() == GcGe::kLineSeg2d) {
                auto* s = static_cast<GcGeLineSeg2d*>(c);
                body.group(72, 1);
                body.point(10, s->startPoint());
                body.point(11, s->endPoint());
                ++count;
            } else if (c->gcType() == GcGe::kCircArc2d) {
                GcGeCircArc2d a(*static_cast<GcGeCircArc2d*>(c));
                bool cw = a.isClockWise();
                if (cw)
                    a.gcReverseParam();
                double ref = a.refVec().angle();
                double s = a.startAng() + ref, e = a.endAng() + ref;
                if (cw) {
                    double ns = 4 * M_PI - e, ne = 4 * M_PI - s;
                    s = ns, e = ne;
                }
                body.group(72, 2);
                body.point(10, a.center());
                body.group(40, a.radius());
                body.group(50, s);
                body.group(51, e);
                body.group(73, cw ? 0 : 1);
                ++count;
            } else {
                GcGeEllipArc2d e(*static_cast<GcGeEllipArc2d*>(c));
                bool cw = e.isClockWise();
                if (cw)
                    e.gcReverseParam();
                double M = e.majorRadius(), m = e.minorRadius();
                GcGeVector2d major = e.majorAxis();
                double axis = major.angle();
                double t = (e.startPoint() - e.center()).angle() - axis;
                double u = (e.endPoint() - e.center()).angle() - axis;
                while (t >= u)
                    u += 2 * M_PI;
                double s0 = t, s1 = u;
                if (cw)
                    s0 = 4 * M_PI - u, s1 = 4 * M_PI - t;
                while (s0 >= 2 * M_PI)
                    s0 -= 2 * M_PI, s1 -= 2 * M_PI;
                if (M < m) {
                    major = e.minorAxis();
                    s0 -= M_PI / 2, s1 -= M_PI / 2;
                    std::swap(M, m);
                }
                if (std::fabs(s1 - s0) < 1e-9)
                    continue;
                GcGeVector2d ax = major.normal() * M;
                body.group(72, 3);
                body.point(10, e.center());
                double v[3] = {ax.x, ax.y, 0};
                body.add(buildList(11, static_cast<const double*>(v), LIST_END));
                body.group(40, m / M);
                body.group(50, s0);
                body.group(51, s1);
                body.group(73, cw ? 0 : 1);
                ++count;
            }
        }
        o.group(93, count);
        o.add(body.head);
        o.group(97, 0);
    }
    deleteOwnedCurves(pieces, owned);
    return true;
}

} // namespace

void ltHatch2D::addLoop(const GcGeCurve2d& curve, int flags) {
    hatchLoop l;
    if (curve.gcType() == GcGe::kCompositeCrv2d) {
        l.curve = static_cast<const GcGeCompositeCurve2d&>(curve);
    } else {
        GcGeVoidPointerArray one;
        one.append(curve.gcCopy());
        l.curve.setCurveList(one);
    }
    l.flags = flags;
    loops.push_back(std::move(l));
}

int ltHatch2D::setList(sharedResbuf* handle, bool parse) {
    if (parse) {
        const resbuf_16* list = handle ? handle->list : nullptr;
        const char* t = entityTypeOf(list);
        if (!t || strcasecmp(t, "HATCH") != 0)
            return 3;
        const resbuf_16* n = list;
        while (n && n->code != 91)
            n = n->next;
        if (!n)
            return 3;
        loops.clear();
        Cursor cur{n->next};
        for (int i = 0; i < n->value.i32; ++i) {
            hatchLoop l;
            if (!readHatchLoop(cur, l))
                return 3;
            if (!isDegenerateLoop(l))
                loops.push_back(std::move(l));
        }
    }
    return ltEnt2D::setList(handle, false);
}

void ltHatch2D::rebuildList() {
    if (loops.empty())
        return;
    Out o;
    o.add(props_.header("HATCH"));
    o.group(100, "AcDbHatch");
    const resbuf_16* held = rawList();
    const resbuf_16* n = held;
    while (n && n->code != 10)
        n = n->next;
    for (; n && n->code != 91; n = n->next)
        if (n->code == 10 || n->code == 210 || n->code == 2 || n->code == 63 || n->code == 70 ||
            n->code == 71) {
            resbuf_16 one = *n;
            one.next = nullptr;
            o.add(copyResbufList(&one));
        }
    o.group(91, static_cast<int>(loops.size()));
    for (auto& l : loops)
        if (!writeHatchLoop(l, o)) {
            freeResbufList(o.head);
            dropList();
            return;
        }
    for (; n && n->code != 75 && n->code != 76; n = n->next) {
    }
    if (n)
        o.add(copyResbufList(n));
    attachList(o.head);
    dirty_ = false;
}

int ltHatch2D::split(const GcGeCurve2d&, entityArray& out) {
    out.append(clone());
    return 1;
}

int ltHatch2D::trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
                    const GcGePoint2d*, const GcGeBoundBlock2d*) {
    if (changed)
        *changed = false;
    std::vector<hatchLoop> next;
    bool productive = false;
    for (auto& l : loops) {
        GcGeVoidPointerArray pieces;
        bool loopChanged = false;
        clipRegion(l.curve, cutter, pieces, keepInside, &loopChanged, clipMode);
        if (changed)
            *changed = *changed || loopChanged;
        if (clipMode && !loopChanged) {
            next.push_back(l);
            deleteCurves(pieces);
        } else if (!pieces.isEmpty()) {
            for (int i = 0; i < pieces.length(); ++i) {
                hatchLoop h;
                auto* c = static_cast<GcGeCurve2d*>(pieces[i]);
                if (c->gcType() == GcGe::kCompositeCrv2d) {
                    h.curve = *static_cast<GcGeCompositeCurve2d*>(c);
                    delete c;
                } else {
                    GcGeVoidPointerArray one;
                    one.append(c);
                    h.curve.setCurveList(one);
                }
                h.flags = l.flags;
                next.push_back(std::move(h));
            }
            productive = true;
        }
    }
    if (!productive) {
        hatchLoop h;
        if (cutter.gcType() == GcGe::kCompositeCrv2d) {
            h.curve = static_cast<const GcGeCompositeCurve2d&>(cutter);
        } else {
            GcGeVoidPointerArray one;
            one.append(cutter.gcCopy());
            h.curve.setCurveList(one);
        }
        next.push_back(std::move(h));
    }
    if (next.empty())
        return false;
    auto* h = new ltHatch2D;
    h->loops = std::move(next);
    h->setList(list_, false);
    out.append(h);
    return true;
}

bool ltHatch2D::transformBy(const GcGeMatrix2d& m) {
    for (auto& l : loops)
        l.curve.transformBy(m);
    return true;
}

bool ltHatch2D::getBoundBlock(GcGeBoundBlock2d& box, bool extend) const {
    if (loops.empty())
        return false;
    for (size_t i = 0; i < loops.size(); ++i)
        if (!boundBlockOfComposite(loops[i].curve, box, extend || i > 0))
            return false;
    return true;
}
