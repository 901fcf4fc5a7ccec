#pragma once
#pragma GCC visibility push(default)
// Bounding-box tree over the pieces of a composite curve, so that a point
// test, a closest point or an intersection with a composite of n pieces
// visits O(log n) boxes instead of every piece. Built once per composite on
// first use (median split of the box centres, four pieces a leaf) and thrown
// away when the pieces change.

#include "platform/gege/curve2d.h"

#include <vector>

struct GcGeCompositeCurve2d::Index {
    struct Node {
        GcGeBoundBlock2d box;
        int left = -1, right = -1; // children, or -1 for a leaf
        int begin = 0, end = 0;    // range of `order` in a leaf
    };
    std::vector<GcGeBoundBlock2d> boxes;
    std::vector<Node> nodes;
    std::vector<int> order;

    explicit Index(std::vector<GcGeBoundBlock2d> pieceBoxes);
    GcGeBoundBlock2d bounds() const { return nodes.empty() ? GcGeBoundBlock2d() : nodes[0].box; }

    // Calls fn(piece) for every piece whose box meets `box` grown by `tol`;
    // fn returns false to stop.
    template <class F> void query(const GcGeBoundBlock2d& box, double tol, F fn) const {
        if (nodes.empty())
            return;
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const Node& n = nodes[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (n.box.isDisjoint(box, tol))
                continue;
            if (n.left < 0) {
                for (int k = n.begin; k < n.end; ++k)
                    if (!boxes[static_cast<size_t>(order[static_cast<size_t>(k)])].isDisjoint(box, tol) &&
                        !fn(order[static_cast<size_t>(k)]))
                        return;
            } else {
                stack.push_back(n.right);
                stack.push_back(n.left);
            }
        }
    }

    // The same for the boxes that a line, ray or segment (base + t * dir, t
    // within the given bounds) passes within `tol` of.
    template <class F>
    void queryLine(const GcGePoint2d& base, const GcGeVector2d& dir, double lo, double hi, double tol,
                   F fn) const {
        if (nodes.empty())
            return;
        auto meets = [&](const GcGeBoundBlock2d& b) {
            double t0 = lo, t1 = hi;
            const double o[2] = {base.x, base.y}, d[2] = {dir.x, dir.y};
            const double mn[2] = {b.minPoint().x - tol, b.minPoint().y - tol};
            const double mx[2] = {b.maxPoint().x + tol, b.maxPoint().y + tol};
            for (int a = 0; a < 2; ++a) {
                if (d[a] == 0) {
                    if (o[a] < mn[a] || o[a] > mx[a])
                        return false;
                    continue;
                }
                double u = (mn[a] - o[a]) / d[a], v = (mx[a] - o[a]) / d[a];
                if (u > v)
                    std::swap(u, v);
                t0 = std::max(t0, u);
                t1 = std::min(t1, v);
                if (t0 > t1)
                    return false;
            }
            return true;
        };
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const Node& n = nodes[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (!meets(n.box))
                continue;
            if (n.left < 0) {
                for (int k = n.begin; k < n.end; ++k)
                    if (meets(boxes[static_cast<size_t>(order[static_cast<size_t>(k)])]) &&
                        !fn(order[static_cast<size_t>(k)]))
                        return;
            } else {
                stack.push_back(n.right);
                stack.push_back(n.left);
            }
        }
    }

    // Branch and bound for the closest piece: fn(piece) returns the best
    // distance found so far; boxes farther than that are skipped.
    template <class F> void nearest(const GcGePoint2d& p, F fn) const {
        if (nodes.empty())
            return;
        auto dist = [&](const GcGeBoundBlock2d& b) {
            double dx = std::max({b.minPoint().x - p.x, 0.0, p.x - b.maxPoint().x});
            double dy = std::max({b.minPoint().y - p.y, 0.0, p.y - b.maxPoint().y});
            return std::hypot(dx, dy);
        };
        double best = HUGE_VAL;
        std::vector<int> stack{0};
        while (!stack.empty()) {
            const Node& n = nodes[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (dist(n.box) > best)
                continue;
            if (n.left < 0) {
                for (int k = n.begin; k < n.end; ++k)
                    if (dist(boxes[static_cast<size_t>(order[static_cast<size_t>(k)])]) <= best)
                        best = std::min(best, fn(order[static_cast<size_t>(k)]));
            } else {
                // Nearer child first, so the bound tightens early.
                int a = n.left, b = n.right;
                if (dist(nodes[static_cast<size_t>(a)].box) < dist(nodes[static_cast<size_t>(b)].box))
                    std::swap(a, b);
                stack.push_back(a);
                stack.push_back(b);
            }
        }
    }

  private:
    int build(int begin, int end);
};

#pragma GCC visibility pop
