#pragma once
// A uniform grid over the plane for the water-supply network's lookups: what
// lies within a tolerance of a point (pipe ends, items' reach boxes). Each
// value is kept in every cell its box covers; a query visits the cells that
// the point's reach covers and may meet a value more than once (callers that
// care skip repeats). Cells are hashed, so a network spread over a national
// grid costs no more than one near the origin. Not thread-safe.

#include "platform/gege/gege.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace drenix {

template <class T> class SpatialGrid {
  public:
    // `cell` is the cell's side in drawing units; anything not above 0 takes 1.
    explicit SpatialGrid(double cell) : cell_(cell > 0 && std::isfinite(cell) ? cell : 1.0) {}

    void insert(const GcGePoint2d& p, const T& value) { insert(p, p, value); }
    // A box wider than `maxCells` cells per side is put in one cell list of
    // its own that every query visits, so one huge item cannot flood the grid.
    void insert(const GcGePoint2d& low, const GcGePoint2d& high, const T& value) {
        const std::int64_t x0 = cellOf(low.x), x1 = cellOf(high.x), y0 = cellOf(low.y), y1 = cellOf(high.y);
        if (x1 - x0 > maxCells || y1 - y0 > maxCells) {
            large_.push_back(value);
            return;
        }
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y)
                cells_[key(x, y)].push_back(value);
    }

    // Calls f(value) for the values whose cells lie within `reach` of p.
    template <class F> void query(const GcGePoint2d& p, double reach, F&& f) const {
        const std::int64_t x0 = cellOf(p.x - reach), x1 = cellOf(p.x + reach);
        const std::int64_t y0 = cellOf(p.y - reach), y1 = cellOf(p.y + reach);
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y)
                if (auto it = cells_.find(key(x, y)); it != cells_.end())
                    for (const T& v : it->second)
                        f(v);
        for (const T& v : large_)
            f(v);
    }

    // Calls f(value) for the values whose cells meet the box from low to high.
    template <class F> void queryBox(const GcGePoint2d& low, const GcGePoint2d& high, F&& f) const {
        const std::int64_t x0 = cellOf(low.x), x1 = cellOf(high.x), y0 = cellOf(low.y), y1 = cellOf(high.y);
        // A box of more cells than the grid holds lists is walked by its lists.
        if (static_cast<double>(x1 - x0 + 1) * static_cast<double>(y1 - y0 + 1) >
            static_cast<double>(cells_.size()) * 4) {
            for (const auto& [k, list] : cells_)
                for (const T& v : list)
                    f(v);
        } else {
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    if (auto it = cells_.find(key(x, y)); it != cells_.end())
                        for (const T& v : it->second)
                            f(v);
        }
        for (const T& v : large_)
            f(v);
    }

    void clear() {
        cells_.clear();
        large_.clear();
    }

  private:
    static constexpr std::int64_t maxCells = 64;

    std::int64_t cellOf(double v) const {
        const double c = std::floor(v / cell_);
        // Far or non-finite coordinates share the outermost cells: found, never lost.
        if (!(c > -1e15))
            return -1000000000000000;
        if (!(c < 1e15))
            return 1000000000000000;
        return static_cast<std::int64_t>(c);
    }
    static std::uint64_t key(std::int64_t x, std::int64_t y) {
        return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
    }

    double cell_;
    std::unordered_map<std::uint64_t, std::vector<T>> cells_;
    std::vector<T> large_;
};

} // namespace drenix
