#pragma once
// A grid of points for the geometry's own use (chaining, the region boolean).

#include "platform/gege/curve2d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Points by grid cell, so that finding the points equal to a given one
// (within the tolerance, far below the cell size) looks at nine
// cells instead of every point: chaining and the endpoint table stay
// linear in the number of pieces.
class PointGrid {
  public:
    explicit PointGrid(const GcGeTol& tol) : tol_(tol), cell_(std::max(1e-6, tol.equalPoint() * 100)) {}
    void add(const GcGePoint2d& p, int id) { cells_[key(cellOf(p.x), cellOf(p.y))].push_back({p, id}); }
    // Calls fn(id) for the points within the tolerance of `p`.
    template <class F> void near(const GcGePoint2d& p, F fn) const {
        int64_t cx = cellOf(p.x), cy = cellOf(p.y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = cells_.find(key(cx + dx, cy + dy));
                if (it == cells_.end())
                    continue;
                for (auto& e : it->second)
                    if (e.p.isEqualTo(p, tol_))
                        fn(e.id);
            }
    }

  private:
    struct Entry {
        GcGePoint2d p;
        int id;
    };
    int64_t cellOf(double v) const {
        double c = std::floor(v / cell_);
        return std::isfinite(c) ? static_cast<int64_t>(std::clamp(c, -1e17, 1e17)) : 0;
    }
    static uint64_t key(int64_t x, int64_t y) {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
    }
    GcGeTol tol_;
    double cell_;
    std::unordered_map<uint64_t, std::vector<Entry>> cells_;
};

// Grows a chain whose ends are S and E (its first item taken): the untaken
// item of lowest id with an end at either end of the chain joins it, turned
// when it meets the chain with its wrong end. place(id, atBack, turned)
// records each item that joins.
template <class F>
void growChain(const PointGrid& grid, const std::vector<GcGePoint2d>& starts,
               const std::vector<GcGePoint2d>& ends, std::vector<char>& taken, GcGePoint2d S, GcGePoint2d E,
               const GcGeTol& tol, F place) {
    for (;;) {
        int best = -1;
        auto consider = [&](int id) {
            if (!taken[static_cast<size_t>(id)] && (best < 0 || id < best))
                best = id;
        };
        grid.near(E, consider);
        grid.near(S, consider);
        if (best < 0)
            return;
        const size_t k = static_cast<size_t>(best);
        const GcGePoint2d s = starts[k], e = ends[k];
        taken[k] = 1;
        if (s.isEqualTo(E, tol)) {
            place(best, true, false), E = e;
        } else if (e.isEqualTo(S, tol)) {
            place(best, false, false), S = s;
        } else if (e.isEqualTo(E, tol)) {
            place(best, true, true), E = s;
        } else {
            place(best, false, true), S = e;
        }
    }
}
