#pragma once
// The geometry of one description, computed once from the description
// context and turned into TEXT, LINE, CIRCLE and INSERT lists: free text
// (`TsText`), text with reference lines (`TsText1`, `TsText2`), numbered
// bubbles (`TsBubble1`) and item boxes (`TsBox`). Sizes follow from the style
// alone: text widths are estimated (0.825 h w per character), never asked of
// the CAD. Points are world XY coordinates.
//
// Every output operation runs in an output session of its own; without the
// module API nothing is drawn.

#include "modules/ts2d270/descriptions/desc_context.h"
#include "modules/ts2d270/descriptions/desc_output.h"
#include "platform/gege/curve2d.h"
#include "platform/gege/gege.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ts2d270 {

// One drawn row: the text, the offset of its alignment point and its
// justifications (group 73: 0 baseline, 1 bottom, 2 middle, 3 top; 72: 0 left, 1 centre, 2 right).
struct DescRow {
    std::string text;
    GcGeVector2d offset;
    int vJust = 0;
    int hJust = 0;
};

// The text line of a type 1 description.
struct TsTextLine {
    int mode = 0;
    GcGeVector2d vector;
};

class TsText {
  public:
    explicit TsText(DescContext& context);
    virtual ~TsText() = default;
    TsText(const TsText&) = delete;
    TsText& operator=(const TsText&) = delete;

    // Moves the first vertex of a reference line onto the object's outline.
    virtual void clipLeaderStart(std::vector<GcGePoint2d>& points) const { (void)points; }

    // Row i at P, the next one by minus the next row's offset.
    void drawRowsStacked(const GcGePoint2d& p) const;
    // Rows between P1 and P2, the width factor stretched to the distance.
    void drawRowsFitted(const GcGePoint2d& p1, const GcGePoint2d& p2) const;
    // Each row at P plus its own offset.
    void drawRowsOffset(const GcGePoint2d& p) const;

    // A TEXT of the description's style at a point (both points there).
    TextSpec textAt(const GcGePoint2d& p, const std::string& text, int hJust, int vJust) const;
    EntityStyle entityStyle(int colour, const char* linetype = "BYLAYER") const;
    double scaled(const char* text) const { return context.Scaled(text); }
    GcGeVector2d along() const { return {std::cos(angle), std::sin(angle)}; }
    GcGeVector2d across() const { return {-std::sin(angle), std::cos(angle)}; }

    DescContext& context;
    double angle;  // θ, radians
    double height; // h, drawing units
    double widthFactor;
    double largestRowDiagonal;
    std::vector<DescRow> rowList;
    std::string layer; // the layer the description is drawn on (empty: "0")
};

class TsText1 : public TsText {
  public:
    explicit TsText1(DescContext& context);
    // Measures the text line again from the context's rows.
    void measureTextLine();
    // Rows on the text line from P; a = -1 when the line runs against the text.
    void drawRowsOnLine(const GcGePoint2d& p, int a) const;

    double gap;
    GcGeVector2d gapVector;
    bool cycleStartPoints = false;
    std::vector<GcGePoint2d> startPoints;
    std::unique_ptr<GcGeVector2d> attachVector;
    std::unique_ptr<TsTextLine> textLine;
};

class TsText2 : public TsText1 {
  public:
    using TsText1::TsText1;
    // The column of rows along the leader direction D from P.
    void drawColumn(const GcGePoint2d& p, const GcGeVector2d& d);
};

class TsBubble1 : public TsText1 {
  public:
    explicit TsBubble1(DescContext& context);
    void clipLeaderStart(std::vector<GcGePoint2d>& points) const override;
    // Row i with its running numbers; false (empty) beyond the rows or for an empty row.
    bool expandNumber(std::size_t rowIndex, std::string& out) const;
    void draw(const GcGePoint2d& c) const;
    // The attachment line from the circle towards Q; its outer end into `start`.
    void drawAttachLine(const GcGePoint2d& c, const GcGePoint2d& q, GcGePoint2d& start) const;

    unsigned counter = 0;
    double radius;
    int firstV, firstH, secondV = 0, secondH = 0;
};

class TsBox : public TsText1 {
  public:
    explicit TsBox(DescContext& context);
    void clipLeaderStart(std::vector<GcGePoint2d>& points) const override;
    void draw(const GcGePoint2d& p);
    GcGePoint2d nearestAttachPoint(const GcGePoint2d& q) const;

    double width;
    double boxHeight;
    GcGePoint2d centre;
    GcGePoint2d c0, c1, c2, c3;
};

// The rows' largest estimated width, a leading "&-" not counted.
double widestRow(const std::vector<std::string>& rows, double height, double widthFactor);
// A row without its leading "&-".
std::string withoutMarker(const std::string& row);
bool isMarked(const std::string& row);

} // namespace ts2d270
