#pragma once
// A box hierarchy over the pieces of a boundary in their own order, for the
// region boolean: consecutive pieces of a boundary lie close together, so
// grouping them as they come (eight a leaf, two nodes a parent) gives tight
// boxes without sorting. Two such trees walked together find the pairs of
// pieces whose boxes meet, in time that grows with the pieces and the places
// where the boundaries come close, not with the product of their sizes.

#include "platform/gege/block_cache.h"
#include "platform/gege/curve2d.h"

#include <algorithm>
#include <vector>

struct PieceBox {
    double x0, y0, x1, y1;
    bool meets(const PieceBox& b, double tol) const {
        return b.x0 <= x1 + tol && b.x1 >= x0 - tol && b.y0 <= y1 + tol && b.y1 >= y0 - tol;
    }
    void add(const PieceBox& b) {
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
    }
    double size() const { return x1 - x0 + y1 - y0; }
};

inline PieceBox pieceBox(const GcGeCurve2d& c) {
    if (c.gcType() == GcGe::kLineSeg2d) {
        auto& s = static_cast<const GcGeLineSeg2d&>(c);
        const GcGePoint2d a = s.startPoint(), b = s.endPoint();
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    const GcGeBoundBlock2d b = c.gcOrthoBoundBlock();
    return {b.minPoint().x, b.minPoint().y, b.maxPoint().x, b.maxPoint().y};
}

// Lists as long as a boundary keep their memory for the next boolean (block_cache.h).
template <class T> using BlockVector = std::vector<T, plat::gege::BlockAllocator<T>>;
using PieceList = BlockVector<const GcGeCurve2d*>;

// The simple pieces of a curve in order, borrowed from it (the curve itself
// when it is simple).
void simplePiecesOf(const GcGeCurve2d& curve, PieceList& out);
// signedArea of the closed curve made of these pieces.
double signedAreaOf(const PieceList& pieces);

// The signed area of a closed curve, piece by piece: half the integral of
// (x - x0) y' - (y - y0) x' around it, taken from a point of the curve so
// that far coordinates cancel before they are multiplied.
class AreaSum {
  public:
    void add(const GcGeCurve2d& piece) {
        if (piece.gcType() != GcGe::kLineSeg2d)
            return addCurved(piece);
        auto& s = static_cast<const GcGeLineSeg2d&>(piece);
        if (!have_) {
            origin_ = s.startPoint();
            have_ = true;
        }
        sum_ += (s.startPoint() - origin_).crossProduct(s.endPoint() - origin_);
    }
    double value() const { return sum_ / 2; }

  private:
    void addCurved(const GcGeCurve2d& piece);
    GcGePoint2d origin_;
    bool have_ = false;
    double sum_ = 0;
};

// Only the nodes are kept; a piece's box is computed again when its leaf is
// opened (few leaves are).
class PieceTree {
  public:
    static constexpr int kLeaf = 8;

    explicit PieceTree(const PieceList& pieces) : pieces_(pieces) {
        if (pieces_.empty())
            return;
        std::vector<PieceBox> level;
        level.reserve(pieces_.size() / kLeaf + 1);
        for (size_t i = 0; i < pieces_.size(); i += kLeaf) {
            PieceBox b = pieceBox(*pieces_[i]);
            for (size_t k = i + 1; k < std::min(pieces_.size(), i + kLeaf); ++k)
                b.add(pieceBox(*pieces_[k]));
            level.push_back(b);
        }
        levels_.push_back(std::move(level));
        while (levels_.back().size() > 1) {
            const std::vector<PieceBox>& below = levels_.back();
            std::vector<PieceBox> up;
            up.reserve(below.size() / 2 + 1);
            for (size_t i = 0; i < below.size(); i += 2) {
                PieceBox b = below[i];
                if (i + 1 < below.size())
                    b.add(below[i + 1]);
                up.push_back(b);
            }
            levels_.push_back(std::move(up));
        }
    }
    int size() const { return static_cast<int>(pieces_.size()); }
    const PieceList& pieces() const { return pieces_; }
    // The largest absolute coordinate of the pieces' boxes.
    double magnitude() const {
        double m = 0;
        if (!levels_.empty()) {
            const PieceBox& b = levels_.back()[0];
            for (double v : {b.x0, b.y0, b.x1, b.y1})
                if (std::isfinite(v) && std::fabs(v) < 1e300)
                    m = std::max(m, std::fabs(v));
        }
        return m;
    }

    // Calls fn(i, j) for every piece i of `a` and j of `b` whose boxes meet
    // (grown by `tol`).
    template <class F> static void pairs(const PieceTree& a, const PieceTree& b, double tol, F fn) {
        if (a.levels_.empty() || b.levels_.empty())
            return;
        struct Job {
            int la, ia, lb, ib;
        };
        std::vector<Job> stack{
            {static_cast<int>(a.levels_.size()) - 1, 0, static_cast<int>(b.levels_.size()) - 1, 0}};
        std::vector<PieceBox> boxesB;
        while (!stack.empty()) {
            const Job j = stack.back();
            stack.pop_back();
            const PieceBox& ba = a.node(j.la, j.ia);
            const PieceBox& bb = b.node(j.lb, j.ib);
            if (!ba.meets(bb, tol))
                continue;
            if (j.la == 0 && j.lb == 0) {
                const int ea = std::min(a.size(), (j.ia + 1) * kLeaf);
                const int eb = std::min(b.size(), (j.ib + 1) * kLeaf);
                boxesB.clear();
                for (int q = j.ib * kLeaf; q < eb; ++q)
                    boxesB.push_back(pieceBox(*b.pieces_[static_cast<size_t>(q)]));
                for (int p = j.ia * kLeaf; p < ea; ++p) {
                    const PieceBox pa = pieceBox(*a.pieces_[static_cast<size_t>(p)]);
                    if (!pa.meets(bb, tol))
                        continue;
                    for (int q = j.ib * kLeaf; q < eb; ++q)
                        if (pa.meets(boxesB[static_cast<size_t>(q - j.ib * kLeaf)], tol))
                            fn(p, q);
                }
                continue;
            }
            // Open the larger node (a leaf is never opened here).
            const bool openA = j.lb == 0 || (j.la > 0 && ba.size() >= bb.size());
            if (openA) {
                for (int c = 2 * j.ia; c <= 2 * j.ia + 1; ++c)
                    if (c < static_cast<int>(a.levels_[static_cast<size_t>(j.la - 1)].size()))
                        stack.push_back({j.la - 1, c, j.lb, j.ib});
            } else {
                for (int c = 2 * j.ib; c <= 2 * j.ib + 1; ++c)
                    if (c < static_cast<int>(b.levels_[static_cast<size_t>(j.lb - 1)].size()))
                        stack.push_back({j.la, j.ia, j.lb - 1, c});
            }
        }
    }

    // Branch and bound for the piece nearest `p`: fn(piece) returns the
    // piece's distance from `p`; pieces and nodes whose boxes lie farther
    // than the best distance so far are skipped.
    template <class F> void nearest(const GcGePoint2d& p, F fn) const {
        if (levels_.empty())
            return;
        auto dist = [&](const PieceBox& b) {
            const double dx = std::max({b.x0 - p.x, 0.0, p.x - b.x1});
            const double dy = std::max({b.y0 - p.y, 0.0, p.y - b.y1});
            return dx * dx + dy * dy;
        };
        double best = HUGE_VAL; // squared
        struct Job {
            int level, i;
        };
        std::vector<Job> stack{{static_cast<int>(levels_.size()) - 1, 0}};
        while (!stack.empty()) {
            const Job j = stack.back();
            stack.pop_back();
            if (dist(node(j.level, j.i)) > best)
                continue;
            if (j.level == 0) {
                const int end = std::min(size(), (j.i + 1) * kLeaf);
                for (int k = j.i * kLeaf; k < end; ++k)
                    if (dist(pieceBox(*pieces_[static_cast<size_t>(k)])) <= best) {
                        const double d = fn(k);
                        best = std::min(best, d * d);
                    }
                continue;
            }
            // The nearer child last, so that it is taken first.
            const int first = 2 * j.i, second = 2 * j.i + 1;
            const auto& below = levels_[static_cast<size_t>(j.level - 1)];
            if (second >= static_cast<int>(below.size())) {
                stack.push_back({j.level - 1, first});
            } else if (dist(below[static_cast<size_t>(first)]) < dist(below[static_cast<size_t>(second)])) {
                stack.push_back({j.level - 1, second});
                stack.push_back({j.level - 1, first});
            } else {
                stack.push_back({j.level - 1, first});
                stack.push_back({j.level - 1, second});
            }
        }
    }

  private:
    const PieceBox& node(int level, int i) const {
        return levels_[static_cast<size_t>(level)][static_cast<size_t>(i)];
    }
    const PieceList& pieces_;
    std::vector<std::vector<PieceBox>> levels_; // [0]: the leaves
};
