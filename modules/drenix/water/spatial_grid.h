#pragma once
// A uniform grid over the plane for the water-supply network's lookups: what
// lies within a tolerance of a point (pipe ends, items' reach boxes). Each
// value is kept in every cell its box covers; a query visits the cells that
// the point's reach covers and may meet a value more than once (callers that
// care skip repeats). Cells are hashed, so a network spread over a national
// grid costs no more than one near the origin. Not thread-safe.

#include "platform/gege/gege.h"

#include <bit>
#include <cmath>
#include <cstdint>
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
                append(x, y, value);
    }

    // Calls f(value) for the values whose cells lie within `reach` of p.
    template <class F> void query(const GcGePoint2d& p, double reach, F&& f) const {
        const std::int64_t x0 = cellOf(p.x - reach), x1 = cellOf(p.x + reach);
        const std::int64_t y0 = cellOf(p.y - reach), y1 = cellOf(p.y + reach);
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y)
                visitCell(x, y, f);
        for (const T& v : large_)
            f(v);
    }

    // Calls f(value) for the values whose cells meet the box from low to high.
    template <class F> void queryBox(const GcGePoint2d& low, const GcGePoint2d& high, F&& f) const {
        const std::int64_t x0 = cellOf(low.x), x1 = cellOf(high.x), y0 = cellOf(low.y), y1 = cellOf(high.y);
        // A box of more cells than the grid holds lists is walked by its lists.
        if (static_cast<double>(x1 - x0 + 1) * static_cast<double>(y1 - y0 + 1) >
            static_cast<double>(cells_) * 4) {
            for (const Entry& e : entries_)
                f(e.value);
        } else {
            for (std::int64_t x = x0; x <= x1; ++x)
                for (std::int64_t y = y0; y <= y1; ++y)
                    visitCell(x, y, f);
        }
        for (const T& v : large_)
            f(v);
    }

    void clear() {
        entries_.clear();
        slots_.clear();
        cells_ = 0;
        large_.clear();
    }

  private:
    static constexpr std::int64_t maxCells = 64;

    // One array of values, each cell's chained in the order they came, and an
    // open-addressed table of the cells: a hash map of vectors cost a node and
    // a list per cell, its lookups grew slower than the network, and its key,
    // a hash of the cell, let distant cells that hashed alike share a list.
    struct Entry {
        T value;
        std::uint32_t next; // the cell's next entry, plus one; 0 ends the cell
    };
    struct Slot {
        std::int64_t x, y;        // the cell
        std::uint32_t head, tail; // entries plus one; head 0 marks a free slot
    };

    std::size_t slotOf(std::int64_t x, std::int64_t y) const {
        const std::uint64_t k =
            static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
        const int bits = std::countr_zero(slots_.size()); // the table's size is a power of two
        return static_cast<std::size_t>((k * 0xD6E8FEB86659FD93ull) >> (64 - bits));
    }
    const Slot* find(std::int64_t x, std::int64_t y) const {
        if (slots_.empty())
            return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slotOf(x, y);; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.head == 0)
                return nullptr;
            if (s.x == x && s.y == y)
                return &s;
        }
    }
    template <class F> void visitCell(std::int64_t x, std::int64_t y, F& f) const {
        if (const Slot* s = find(x, y))
            for (std::uint32_t e = s->head; e != 0; e = entries_[e - 1].next)
                f(entries_[e - 1].value);
    }
    void append(std::int64_t x, std::int64_t y, const T& value) {
        if ((cells_ + 1) * 2 > slots_.size())
            grow();
        entries_.push_back({value, 0});
        const auto at = static_cast<std::uint32_t>(entries_.size());
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = slotOf(x, y);; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.head == 0) {
                s = {x, y, at, at};
                ++cells_;
                return;
            }
            if (s.x == x && s.y == y) {
                entries_[s.tail - 1].next = at;
                s.tail = at;
                return;
            }
        }
    }
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{0, 0, 0, 0});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.head == 0)
                continue;
            std::size_t i = slotOf(s.x, s.y);
            while (slots_[i].head != 0)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::int64_t cellOf(double v) const {
        const double c = std::floor(v / cell_);
        // Far or non-finite coordinates share the outermost cells: found, never lost.
        if (!(c > -1e15))
            return -1000000000000000;
        if (!(c < 1e15))
            return 1000000000000000;
        return static_cast<std::int64_t>(c);
    }
    double cell_;
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
    std::size_t cells_ = 0;
    std::vector<T> large_;
};

} // namespace drenix
