// The boolean of two closed regions.
#include "Library16/geometry/curve_ops.h"
#include "Library16/geometry/piece_tree.h"
#include "Library16/geometry/point_grid.h"
#include "Library16/geometry/work_tol.h"

#include <deque>
#include <set>

namespace {

// Sets the context tolerance for a scope and restores it.
struct ContextTol {
    GcGeTol saved = GcGeContext::gTol;
    explicit ContextTol(const GcGeTol& t) { GcGeContext::gTol = t; }
    ~ContextTol() { GcGeContext::gTol = saved; }
};

// Endpoint table of the region boolean: points and how many kept pieces end
// there, with the points of odd count at hand.
struct EndTable {
    GcGePoint2dArray points;
    std::vector<int> counts;
    std::set<int> odd;
    PointGrid grid{workTol()};
    // The first equal point of the table counts, as a search from its start would find it.
    void add(const GcGePoint2d& p) {
        int i = -1;
        grid.near(p, [&](int id) { i = i < 0 ? id : std::min(i, id); });
        if (i >= 0) {
            bump(i);
        } else {
            grid.add(p, points.length());
            odd.insert(points.length());
            points.append(p);
            counts.push_back(1);
        }
    }
    void bump(int i) {
        if (++counts[static_cast<size_t>(i)] % 2 == 1)
            odd.insert(i);
        else
            odd.erase(i);
    }
    int firstOdd() const { return odd.empty() ? -1 : *odd.begin(); }
};

bool endsOf(const GcGeCurve2d& c, GcGePoint2d& s, GcGePoint2d& e) {
    if (c.gcType() == GcGe::kLineSeg2d) {
        auto& seg = static_cast<const GcGeLineSeg2d&>(c);
        s = seg.startPoint(), e = seg.endPoint();
        return true;
    }
    return c.hasStartPoint(s) && c.hasEndPoint(e);
}

// A simple piece of one boundary, in the boundary's order: borrowed from
// the boundary or owned (a part of a cut piece).
struct Piece {
    GcGeCurve2d* curve;
    bool owned;
    bool cutBefore; // its start is a place where the boundaries meet, or the boundary's start
};

// A stretch of consecutive pieces of one boundary that the result keeps (or
// one piece the two boundaries share), with its ends.
struct Unit {
    BlockVector<Piece>* pieces;
    int begin, end;
    bool ends;
    GcGePoint2d s, e;
    bool reversed = false;
};

Unit unitOf(BlockVector<Piece>& pieces, int begin, int end) {
    Unit u{&pieces, begin, end, false, {}, {}};
    GcGePoint2d unused;
    u.ends = endsOf(*pieces[static_cast<size_t>(begin)].curve, u.s, unused) &&
             endsOf(*pieces[static_cast<size_t>(end - 1)].curve, unused, u.e);
    return u;
}

bool isStill(const GcGeCurve2d& c) {
    GcGeInterval iv(1e-12);
    c.getInterval(iv);
    return iv.isBounded() && c.firstDeriv((iv.lowerBound() + iv.upperBound()) / 2).length() == 0 &&
           c.length(iv.lowerBound(), iv.upperBound(), GcGeContext::gTol.equalPoint()) == 0;
}

// The places where a boundary's pieces meet the other boundary: the
// crossings and touching points of each pair of pieces, and the ends of
// either piece that lie on the other.
struct Meetings {
    std::vector<std::pair<int, GcGePoint2d>> a, b;
};

// Two line segments whose boxes meet but that lie clearly apart: the ends
// of one lie on one side of the other's line, farther than twice the
// tolerance (most pairs of neighbouring boundaries that do not cross).
bool apart(const GcGeCurve2d& a, const GcGeCurve2d& b, double tol) {
    if (a.gcType() != GcGe::kLineSeg2d || b.gcType() != GcGe::kLineSeg2d)
        return false;
    auto& sa = static_cast<const GcGeLineSeg2d&>(a);
    auto& sb = static_cast<const GcGeLineSeg2d&>(b);
    auto oneSide = [&](const GcGeLineSeg2d& line, const GcGeLineSeg2d& other) {
        const GcGeVector2d d = line.direction();
        const double reach = 2 * tol * d.length();
        const double c0 = d.crossProduct(other.startPoint() - line.startPoint());
        const double c1 = d.crossProduct(other.endPoint() - line.startPoint());
        return (c0 > reach && c1 > reach) || (c0 < -reach && c1 < -reach);
    };
    return oneSide(sa, sb) || oneSide(sb, sa);
}

Meetings meetings(const PieceTree& ta, const PieceTree& tb) {
    const PieceList &ca = ta.pieces(), &cb = tb.pieces();
    Meetings m;
    const GcGeTol& tol = workTol();
    PieceTree::pairs(ta, tb, tol.equalPoint(), [&](int i, int j) {
        const GcGeCurve2d &pa = *ca[static_cast<size_t>(i)], &pb = *cb[static_cast<size_t>(j)];
        if (apart(pa, pb, tol.equalPoint()))
            return;
        GcGeCurveCurveInt2d hits(pa, pb, tol);
        for (int k = 0; k < hits.numIntPoints(); ++k) {
            m.a.push_back({i, hits.intPoint(k)});
            m.b.push_back({j, hits.intPoint(k)});
        }
        GcGePoint2d p;
        for (int end = 0; end < 2; ++end) {
            if ((end ? pb.hasEndPoint(p) : pb.hasStartPoint(p)) && pa.isOn(p, tol))
                m.a.push_back({i, p});
            if ((end ? pa.hasEndPoint(p) : pa.hasStartPoint(p)) && pb.isOn(p, tol))
                m.b.push_back({j, p});
        }
    });
    return m;
}

// A boundary's pieces cut at the places where they meet the other boundary,
// each marked when its start is such a place.
BlockVector<Piece> cutPieces(const PieceList& curves, std::vector<std::pair<int, GcGePoint2d>>& at) {
    const GcGeTol& tol = workTol();
    std::stable_sort(at.begin(), at.end(), [](auto& x, auto& y) { return x.first < y.first; });
    BlockVector<Piece> out;
    out.reserve(curves.size() + at.size());
    std::vector<GcGePoint2d> points; // the current piece's, distinct, in its order
    std::vector<std::pair<double, GcGePoint2d>> byParam;
    GcGePoint2d previousEnd;
    bool previousHasEnd = false, previousEndCut = false;
    size_t k = 0;
    for (size_t i = 0; i < curves.size(); ++i) {
        Piece piece{const_cast<GcGeCurve2d*>(curves[i]), false, false};
        points.clear();
        for (; k < at.size() && static_cast<size_t>(at[k].first) == i; ++k) {
            const GcGePoint2d& p = at[k].second;
            if (std::none_of(points.begin(), points.end(), [&](auto& q) { return q.isEqualTo(p, tol); }))
                points.push_back(p);
        }
        GcGePoint2d s, e;
        const bool hasEnds = endsOf(*piece.curve, s, e);
        bool startCut = false, endCut = false;
        for (auto& p : points) {
            startCut = startCut || (hasEnds && s.isEqualTo(p, tol));
            endCut = endCut || (hasEnds && e.isEqualTo(p, tol));
        }
        // A gap between two pieces ends a stretch as well.
        piece.cutBefore = i == 0 || startCut || previousEndCut || !hasEnds || !previousHasEnd ||
                          (s - previousEnd).lengthSqrd() > tol.equalPoint() * tol.equalPoint();
        previousHasEnd = hasEnds;
        previousEnd = e;
        previousEndCut = endCut;
        if (points.empty() || isStill(*piece.curve)) {
            out.push_back(piece);
            continue;
        }
        if (points.size() > 1) {
            byParam.clear();
            for (auto& p : points)
                byParam.push_back({piece.curve->closestParam(p), p});
            std::stable_sort(byParam.begin(), byParam.end(),
                             [](auto& x, auto& y) { return x.first < y.first; });
            for (size_t q = 0; q < points.size(); ++q)
                points[q] = byParam[q].second;
        }
        for (auto& p : points) {
            GcGeCurve2d* c = piece.curve;
            double t;
            if (!c->isOn(p, t, GcGeContext::gTol) || (c->hasStartPoint(s) && s.isEqualTo(p, tol)) ||
                (c->hasEndPoint(e) && e.isEqualTo(p, tol)))
                continue;
            GcGeCurve2d *before = nullptr, *after = nullptr;
            c->getSplitCurves(t, before, after);
            if (!before && !after)
                continue;
            if (before)
                out.push_back({before, true, piece.cutBefore});
            if (piece.owned)
                delete c;
            piece = {after, true, true};
            if (!after)
                break;
        }
        if (piece.curve)
            out.push_back(piece);
    }
    return out;
}

// Where a point lies against a closed boundary of known sense: 0 outside,
// 1 inside, 2 on it. Nothing of the boundary lies between the point and its
// nearest boundary point, so the boundary's side there decides: the tangent
// inside a piece, the corner's two tangents at a joint. Too close to call,
// the ray of pointInCurve decides.
class Sides {
  public:
    Sides(const PieceTree& tree, const GcGeCurve2d& boundary, double orientation)
        : tree_(tree), boundary_(boundary), orientation_(orientation) {}

    int point(const GcGePoint2d& p) const {
        const PieceList& pieces = tree_.pieces();
        int best = -1;
        double bestT = 0, bestD = HUGE_VAL;
        GcGePoint2d q;
        tree_.nearest(p, [&](int k) {
            const GcGeCurve2d& c = *pieces[static_cast<size_t>(k)];
            const double t = c.closestParam(p);
            const GcGePoint2d at = c.evalPoint(t);
            const double d = at.distanceTo(p);
            if (d < bestD)
                best = k, bestT = t, bestD = d, q = at;
            return bestD;
        });
        const double tol = GcGeContext::gTol.equalPoint();
        if (best < 0)
            return pointInCurve(p, boundary_);
        if (bestD <= tol)
            return 2;
        if (orientation_ == 0)
            return pointInCurve(p, boundary_);
        const GcGeCurve2d& c = *pieces[static_cast<size_t>(best)];
        const GcGeVector2d v = p - q;
        GcGePoint2d s, e;
        if (!endsOf(c, s, e))
            return pointInCurve(p, boundary_);
        const bool atStart = s.distanceTo(q) <= tol, atEnd = e.distanceTo(q) <= tol;
        bool left;
        if (!atStart && !atEnd) {
            const GcGeVector2d tangent = c.firstDeriv(bestT);
            const double side = tangent.crossProduct(v);
            if (std::fabs(side) <= tangent.length() * tol)
                return pointInCurve(p, boundary_);
            left = side > 0;
        } else {
            // The joint's incoming and outgoing pieces.
            const int n = tree_.size();
            const int in = atStart ? (best + n - 1) % n : best, out = atStart ? best : (best + 1) % n;
            const GcGeCurve2d &ci = *pieces[static_cast<size_t>(in)], &co = *pieces[static_cast<size_t>(out)];
            GcGePoint2d is, ie, os, oe;
            if (n < 2 || !endsOf(ci, is, ie) || !endsOf(co, os, oe) || ie.distanceTo(q) > tol ||
                os.distanceTo(q) > tol)
                return pointInCurve(p, boundary_);
            GcGeInterval ii, io;
            ci.getInterval(ii);
            co.getInterval(io);
            const GcGeVector2d tIn = ci.firstDeriv(ii.upperBound()), tOut = co.firstDeriv(io.lowerBound());
            const double cIn = tIn.crossProduct(v), cOut = tOut.crossProduct(v),
                         turn = tIn.crossProduct(tOut);
            // Along either tangent, or at a joint where the boundary turns back, it is too close to call.
            const double sense = 1e-9 * v.length();
            if (std::fabs(cIn) <= tIn.length() * sense || std::fabs(cOut) <= tOut.length() * sense ||
                (std::fabs(turn) <= tIn.length() * tOut.length() * 1e-9 && tIn.dotProduct(tOut) <= 0))
                return pointInCurve(p, boundary_);
            left = turn > 0 ? cIn > 0 && cOut > 0 : cIn > 0 || cOut > 0;
        }
        return left == (orientation_ > 0) ? 1 : 0;
    }

    // 0 outside, 1 inside, 2 undecided, as curveInRegion: samples vote, three agreeing decide.
    int curve(const GcGeCurve2d& c) const {
        for (int pass = 0; pass < 2; ++pass) {
            GcGePoint2dArray samples;
            c.getSamplePoints(pass == 0 ? 5 : 6, samples);
            int inside = 0, outside = 0;
            for (int i = pass == 0 ? 0 : 1; i < samples.length(); ++i) {
                const int r = point(samples[i]);
                if (r == 1 && ++inside >= 3)
                    return 1;
                if (r == 0 && ++outside >= 3)
                    return 0;
            }
        }
        return 2;
    }

  private:
    const PieceTree& tree_;
    const GcGeCurve2d& boundary_;
    double orientation_;
};

// 0 outside, 1 inside, 2 on the other boundary, for each piece. Between two
// places where the boundaries meet, the pieces lie on one side: one piece
// decides for its stretch, unless it lies on the other boundary.
BlockVector<int> classify(const BlockVector<Piece>& pieces, const Sides& other) {
    BlockVector<int> side(pieces.size());
    for (size_t begin = 0; begin < pieces.size();) {
        size_t end = begin + 1;
        while (end < pieces.size() && !pieces[end].cutBefore)
            ++end;
        const int c = other.curve(*pieces[(begin + end) / 2].curve);
        for (size_t k = begin; k < end; ++k)
            side[k] = c != 2 || end - begin == 1 ? c : other.curve(*pieces[k].curve);
        begin = end;
    }
    return side;
}

void dropPiece(Piece& p) {
    if (p.owned)
        delete p.curve;
    p.curve = nullptr;
}

// A loop of the result with its signed area and its box.
struct Loop {
    GcGeCurve2d* curve;
    double area;
    PieceBox box;
};

// The result's loops: units joined end to end, the unit of lowest index first
// at either end of the chain (turned when it meets the chain with its wrong end).
std::vector<Loop> chainUnits(std::vector<Unit>& units) {
    const GcGeTol& tol = workTol();
    PointGrid grid(tol);
    std::vector<GcGePoint2d> starts(units.size()), ends(units.size());
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].ends) {
            starts[i] = units[i].s, ends[i] = units[i].e;
            grid.add(units[i].s, static_cast<int>(i));
            grid.add(units[i].e, static_cast<int>(i));
        }
    std::vector<char> taken(units.size());
    std::vector<Loop> loops;
    auto emit = [&](const std::deque<Unit*>& chain) {
        size_t count = 0;
        for (Unit* u : chain)
            count += static_cast<size_t>(u->end - u->begin);
        // The boundaries' own pieces are borrowed until the loop's composite
        // copies them into its store, all in one block.
        GcGeVoidPointerArray curves(static_cast<int>(count));
        GcGeIntArray owned(static_cast<int>(count));
        AreaSum area;
        for (Unit* u : chain)
            for (int k = 0; k < u->end - u->begin; ++k) {
                Piece& p = (*u->pieces)[static_cast<size_t>(u->reversed ? u->end - 1 - k : u->begin + k)];
                GcGeCurve2d* c = p.curve;
                bool own = p.owned;
                p.curve = nullptr;
                if (u->reversed) {
                    if (!own)
                        c = copyCurve(*c), own = true;
                    c->gcReverseParam();
                }
                curves.append(c);
                owned.append(own);
                area.add(*c);
            }
        Loop loop{nullptr, area.value(), pieceBox(*static_cast<GcGeCurve2d*>(curves[0]))};
        for (int k = 1; k < curves.length(); ++k)
            loop.box.add(pieceBox(*static_cast<GcGeCurve2d*>(curves[k])));
        if (curves.length() == 1) {
            auto* c = static_cast<GcGeCurve2d*>(curves[0]);
            loop.curve = owned[0] ? c : copyCurve(*c);
        } else {
            // Copied straight into the loop's store, not first gathered in a
            // composite of their own (the chaining of 100,000 vertices took a
            // third longer so).
            auto* composite = new GcGeCompositeCurve2d;
            composite->setCurveCopies(curves);
            for (int k = 0; k < curves.length(); ++k)
                if (owned[k])
                    delete static_cast<GcGeCurve2d*>(curves[k]);
            loop.curve = composite;
        }
        loops.push_back(std::move(loop));
    };
    for (size_t first = 0; first < units.size(); ++first) {
        if (taken[first] || !units[first].ends)
            continue;
        std::deque<Unit*> chain{&units[first]};
        taken[first] = 1;
        growChain(grid, starts, ends, taken, units[first].s, units[first].e, tol,
                  [&](int id, bool atBack, bool turned) {
                      Unit* u = &units[static_cast<size_t>(id)];
                      u->reversed = turned;
                      atBack ? chain.push_back(u) : chain.push_front(u);
                  });
        emit(chain);
    }
    for (size_t i = 0; i < units.size(); ++i)
        if (!units[i].ends)
            emit({&units[i]});
    return loops;
}

// Outer loops counter-clockwise, holes (inside an odd number of the other
// loops) clockwise.
void orientLoops(std::vector<Loop>& loops) {
    const size_t n = loops.size();
    auto holds = [](const PieceBox& outer, const PieceBox& inner) {
        return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
    };
    std::vector<char> reverse(n);
    for (size_t i = 0; i < n; ++i) {
        int depth = 0;
        for (size_t j = 0; j < n; ++j)
            if (j != i && holds(loops[j].box, loops[i].box) &&
                curveInCurve(*loops[i].curve, *loops[j].curve) == 1)
                ++depth;
        reverse[i] = (loops[i].area > 0) != (depth % 2 == 0);
    }
    for (size_t i = 0; i < n; ++i)
        if (reverse[i])
            loops[i].curve->gcReverseParam();
}

} // namespace

bool clipRegion(const GcGeCurve2d& a, const GcGeCurve2d& b, GcGeVoidPointerArray& out, bool keepInside,
                bool* changed, bool removeInside) {
    // The tolerances follow the magnitude of the two boundaries' boxes, from
    // their pieces: the composites' own box trees are not needed.
    PieceList curvesA, curvesB;
    simplePiecesOf(a, curvesA);
    simplePiecesOf(b, curvesB);
    const PieceTree treeA(curvesA), treeB(curvesB);
    WorkScope work(std::max(treeA.magnitude(), treeB.magnitude()));
    const GcGeTol& tol = workTol();
    if (changed)
        *changed = false;
    BlockVector<Piece> pa, pb;
    std::vector<Unit> staying, stayingB, undecided; // undecided: B's pieces first, then A's
    std::vector<char> undecidedOfA;
    bool removed = false;
    {
        ContextTol scope(tol);
        Meetings m = meetings(treeA, treeB);
        pa = cutPieces(curvesA, m.a);
        pb = cutPieces(curvesB, m.b);
        // The senses of the two boundaries, for classifying pieces by their nearest boundary point.
        const BlockVector<int> sideB = classify(pb, Sides(treeA, a, signedAreaOf(curvesA)));
        const BlockVector<int> sideA = classify(pa, Sides(treeB, b, signedAreaOf(curvesB)));
        // Kept pieces go as stretches, shared ones one by one.
        auto sort = [&](BlockVector<Piece>& pieces, const BlockVector<int>& side, bool ofA,
                        std::vector<Unit>& kept) {
            for (size_t begin = 0; begin < pieces.size();) {
                const int c = side[begin];
                const bool keep = c != 2 && (ofA ? (c == 1) == keepInside : (c == 1) != removeInside);
                size_t end = begin + 1;
                if (c != 2)
                    while (end < pieces.size() && !pieces[end].cutBefore && side[end] == c)
                        ++end;
                if (c == 2) {
                    undecided.push_back(unitOf(pieces, static_cast<int>(begin), static_cast<int>(end)));
                    undecidedOfA.push_back(ofA);
                } else if (keep) {
                    kept.push_back(unitOf(pieces, static_cast<int>(begin), static_cast<int>(end)));
                } else {
                    for (size_t k = begin; k < end; ++k)
                        dropPiece(pieces[k]);
                    removed = true;
                    if (ofA && changed)
                        *changed = true;
                }
                begin = end;
            }
        };
        sort(pb, sideB, false, stayingB);
        sort(pa, sideA, true, staying);
        staying.insert(staying.end(), stayingB.begin(), stayingB.end());
    }
    std::vector<char> used(undecided.size());
    if (!staying.empty()) {
        // Close loose ends with stretches shared by both boundaries.
        EndTable table;
        for (const Unit& u : staying)
            if (u.ends)
                table.add(u.s), table.add(u.e);
        PointGrid shared(tol);
        for (size_t k = 0; k < undecided.size(); ++k)
            if (undecided[k].ends) {
                shared.add(undecided[k].s, static_cast<int>(k));
                shared.add(undecided[k].e, static_cast<int>(k));
            }
        for (int odd = table.firstOdd(); odd >= 0; odd = table.firstOdd()) {
            const GcGePoint2d p = table.points[odd];
            int found = -1;
            shared.near(p, [&](int k) {
                if (!used[static_cast<size_t>(k)] && (found < 0 || k < found))
                    found = k;
            });
            if (found < 0)
                break;
            Unit& u = undecided[static_cast<size_t>(found)];
            table.bump(odd);
            table.add(u.s.isEqualTo(p, tol) ? u.e : u.s);
            staying.push_back(u);
            used[static_cast<size_t>(found)] = 1;
        }
    } else if ((removeInside && !keepInside) || (!removeInside && keepInside && !removed)) {
        // Every boundary piece is shared: the regions coincide. Their common
        // boundary is taken once (A's pieces), not as two coincident loops.
        for (size_t k = 0; k < undecided.size(); ++k)
            if (undecidedOfA[k]) {
                staying.push_back(undecided[k]);
                used[k] = 1;
            }
        if (changed)
            *changed = false;
    }
    std::vector<Loop> loops = chainUnits(staying);
    for (auto* pieces : {&pa, &pb})
        for (Piece& p : *pieces)
            if (p.curve)
                dropPiece(p);
    if (std::any_of(loops.begin(), loops.end(), [&](const Loop& l) { return !l.curve->isClosed(tol); })) {
        // A piece is missing: a straight line in its place would pass for a result.
        for (Loop& l : loops)
            delete l.curve;
        if (changed)
            *changed = false;
        return false;
    }
    orientLoops(loops);
    for (Loop& l : loops)
        out.append(l.curve);
    return true;
}
