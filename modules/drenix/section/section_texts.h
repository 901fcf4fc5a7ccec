#pragma once
// The texts of the riser section kept apart from each other and from what
// the section draws. While a layout is open (one per drawn section), the
// writers record the lines they draw and the parts they insert as
// obstacles, and hand their texts in instead of writing them; when the
// layout closes, each text in the order given takes the nearest free place
// about where its writer put it or about its mirror image on the other side
// of what it describes, shifted along the stack or across it.
// A text that names something (a fixture's title, a part's description)
// takes only a place near what it names: within its reach of its owner, in
// its storey, at most half as far from its own symbol as from any other
// symbol. A title beside a stack (a body along the stack's direction) looks
// first for such a place running away from the stack from over its symbol
// (on each level the one farthest from the stack first), so that it leaves
// the room above the symbols between it and the stack to their titles'
// leaders; a title that needs a leader first takes a place from which one
// drops straight onto its symbol, clear of every body. Where no free place
// meets that, a text that can draw a leader takes the free place in its
// storey nearest its symbol from which a leader to the symbol crosses no
// other text or symbol and starts no nearer than half a text height to
// another text of its words (which a reader would take it for); failing
// that, the nearest from which a leader with one bend (two lines meeting
// end to end, the first straight across the stack's direction or along
// it) goes round what stands between, clear of every body; failing that,
// the place past everything its storey draws on its symbol's side from
// which a leader runs across the stack's direction to over the symbol and
// onto it, clear of every line, body, text and leader; failing that too,
// the place whose leader crosses a body, counted as misplaced; any other
// takes the free place nearest its owner (in its storey where one is free)
// and is counted as misplaced. The texts that need such a place take it
// after all the others (the titles farthest from their stack first), unless
// another order (as given; those texts first; the titles by their symbols
// across the stack, from either side; those still misplaced first; the
// titles by their distance from their stack, farthest first, each away from
// it and no leader across a body; every title of a crowded side of a storey
// past what it draws, farthest from the stack first, so lowest, in as many
// columns as their leaders need to pass between the titles of the nearer
// ones) misplaces fewer, then crosses fewer bodies by leaders. A title
// left off its symbol stays on its symbol's side of the stack. A text with
// no free place at all stays where its writer put it. A search goes no
// farther than a place could meet the text's reach (or a leader's), so the
// texts cost about as much as the lines.
//
// A text's box is as long as DejaVu Sans draws it (the font the section's
// readers draw with) and a little more, from a descender below the baseline
// to a little over the cap height. Main thread only.

#include "platform/gege/gege.h"

#include <functional>
#include <string>
#include <vector>

namespace drenix {

class PCutDocument;

class SectionTextLayout {
  public:
    // Writes the text at the given insertion point.
    using Writer = std::function<void(const GcGePoint2d&)>;
    struct Text {
        GcGePoint2d at;
        double angle = 0, height = 0, widthFactor = 1;
        std::string text;
        // The point the text describes: its other side is the mirror image
        // across the stack's direction through this point.
        GcGePoint2d anchor;
        Writer write;
        // What the text names: outlines of its part's body or its symbol
        // (convex; two points for a bare line); none: it names no shape.
        std::vector<std::vector<GcGePoint2d>> owner;
        // How far the text may stand off its owner; 0: no limit.
        double reach = 0;
        // The levels along the stack the text stays between (its storey); none when not low < high.
        double low = 0, high = 0;
        // The symbol (`addSymbol`) it names, from which it stands at most half
        // as far as from any other; -1: none.
        int symbol = -1;
        // Draws a leader from the text's box to its symbol; none: the text never takes one.
        std::function<void(const GcGePoint2d& from, const GcGePoint2d& to)> writeLeader;
        // The name of the floor the text belongs to, for the user told where it found no place; may be empty.
        std::string floor;
    };
    // A text that took a place off what it names: its floor and its own text.
    struct Misplaced {
        std::string floor, text;
    };

    // Opens the layout the writers use until it is closed; the steps go along `stack`.
    explicit SectionTextLayout(const GcGeVector2d& stack);
    // Places and writes what is still held.
    ~SectionTextLayout();
    SectionTextLayout(const SectionTextLayout&) = delete;
    SectionTextLayout& operator=(const SectionTextLayout&) = delete;

    // The open layout; null when none.
    static SectionTextLayout* current();

    // A drawn line, a polyline's pieces, a circle, a part's body (the
    // segment between two connection points, `halfWidth` to either side).
    void addLine(const GcGePoint2d& p, const GcGePoint2d& q, double halfWidth = 0);
    void addPolyline(const std::vector<GcGePoint2d>& points);
    void addCircle(const GcGePoint2d& centre, double radius);
    void addText(Text t);
    // A symbol texts name (a fixture's box), also an obstacle; returns its number.
    int addSymbol(const std::vector<GcGePoint2d>& corners);
    // How many texts took a place off what they name since the layout opened.
    int misplaced() const { return static_cast<int>(lost_.size()); }
    // Those texts, in the order they were handed in.
    const std::vector<Misplaced>& misplacedTexts() const { return lost_; }

    // Places every text held (in the order given) and writes it; returns
    // the points chosen, in that order.
    std::vector<GcGePoint2d> flush();

    // The corners of a text's box at `at`.
    static std::vector<GcGePoint2d> box(const Text& t, const GcGePoint2d& at);
    // The part of a text's outline the font surely fills: from the baseline
    // to half the height, its drawn length less a third of the height.
    static std::vector<GcGePoint2d> core(const Text& t, const GcGePoint2d& at);

  private:
    struct Shape {
        std::vector<GcGePoint2d> corners; // convex, two points for a bare line
    };
    GcGeVector2d stack_;
    std::vector<Shape> obstacles_;
    // The bodies that run along the stack (the stack's pieces): a title
    // keeps to its fixture's side of the nearest.
    struct Upright {
        double across, low, high;
    };
    std::vector<Upright> uprights_;
    std::vector<std::vector<GcGePoint2d>> symbols_;
    std::vector<Text> texts_;
    std::vector<Misplaced> lost_;
    SectionTextLayout* outer_;
};

// Records a line in the open layout (nothing without one).
void noteSectionLine(const GcGePoint2d& p, const GcGePoint2d& q, double halfWidth = 0);
void noteSectionPolyline(const std::vector<GcGePoint2d>& points);
void noteSectionCircle(const GcGePoint2d& centre, double radius);
// Records a symbol that texts name in the open layout; -1 without one.
int noteSectionSymbol(const std::vector<GcGePoint2d>& corners);
// Hands the text to the open layout, or writes it at once without one.
void placeSectionText(SectionTextLayout::Text t);

} // namespace drenix
