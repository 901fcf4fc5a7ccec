// A fixture connection drawn into the section: its auxiliary link, its
// sloping run in pieces between the sub-connections' junction circles with
// the pipes' TZB_DATA, the rise to the fixture and the fixture as an INSERT
// of its catalogue element; then its sub-connections.

#include "Library16/entities/entbuilder.h"
#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/section/pcut_branch_draw.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/section/section_texts.h"
#include "platform/gege/curve2d.h"

namespace drenix {

namespace {

// A polyline of the segments with the connection's section-variant TZB_DATA.
void writeRun(const PCutConnection& c, void** api, entBuilder2D& b, const std::vector<GcGePoint2d>& points,
              const PCutDocument& d) {
    // A connection may leave no run to draw, and a single point makes no segment.
    if (points.size() < 2)
        return;
    // The run is noted as an obstacle before the entity is built, so it counts even when no list
    // comes back.
    noteSectionPolyline(points);
    GcGeVoidPointerArray pieces;
    for (size_t i = 1; i < points.size(); ++i)
        pieces.append(new GcGeLineSeg2d(points[i - 1], points[i]));
    resbuf_16* list = b.polyline(GcGeCompositeCurve2d(pieces), GcGeMatrix2d(), nullptr, 0, 0, 0);
    // The connection's TZB_DATA is hung on the end of this list and freed along with it, so there
    // must be a list to hang it on.
    if (!list)
        return;
    *listTail(&list) = c.buildTzbData(true, d);
    if (auto make = export2d::slot<export2d::slotAltEntMakeBin>(api))
        make(list);
    freeResbufList(list);
}

} // namespace

namespace {

// Null while no FixturesDrawn lives. It points at the caller's vector and does not own it.
std::vector<const PCutFixture*>* fixturesDrawn = nullptr;

} // namespace

// The collector that was active is kept, so these objects can nest: fixtures go to the innermost
// one while it lives. The vector must outlive the object.
FixturesDrawn::FixturesDrawn(std::vector<const PCutFixture*>& drawn) : previous_(fixturesDrawn) {
    fixturesDrawn = &drawn;
}

// Restoring the previous pointer relies on the objects ending in the reverse order of their
// making, as local ones do.
FixturesDrawn::~FixturesDrawn() {
    fixturesDrawn = previous_;
}

// Works outward from the junction: `at` is the start of the piece still to be drawn and moves
// along c.side past each sub-connection, then the slope, the rise and the fixture follow from
// where the run ends.
void drawConnection(const PCutConnection& c, const PCutBranchSegment& s, void** api, const PCutDocument& d) {
    const PCutSettings& set = *d.settings;
    const double tol = d.linkTolerance.equalPoint();
    const GcGeVector2d& Y = d.yAxis;
    const double length = c.length(d.linkTolerance);
    const GcGeVector2d u = d.fallDirection(c.side);
    if (c.shift > tol) {
        GcGePoint2d j;
        c.junctionPoint(j, d);
        // The shift counts from the connection's point but the link starts at the junction point:
        // a shift of 500 with the junction 80 along leaves a link of 420.
        const double linkLength = c.shift - c.side.dotProduct(j - c.point);
        bool own = false;
        double extra = 0;
        // A connection found in the segment's own list looks for the next one on the same side and
        // passes on how far its junction lies above that one's lowest junction point: 300 over 250
        // gives 50, 300 under 320 gives 0. Sub-connections are not in the list and keep extra at
        // 0.
        for (size_t i = 0; i < s.connections.size() && !own; ++i) {
            if (s.connections[i].get() != &c)
                continue;
            own = true;
            for (size_t k = i + 1; k < s.connections.size(); ++k)
                if (c.side.dotProduct(s.connections[k]->side) > 0) {
                    GcGePoint2d low;
                    s.connections[k]->lowestJunctionPoint(low, d);
                    extra = std::max(0.0, Y.dotProduct(j - low));
                    break;
                }
        }
        drawAuxLink(d, api, c.lane, j, c.side, linkLength, !own, true, true, extra);
    }
    const PCutFixture* f = c.fixture();
    // The height the run has to reach: the floor's level plus the fixture's connection point over
    // its reference point. With the reference at 300 and the connection at 260 it lies 40 below
    // the floor's level.
    double h = s.floor ? s.floor->level : 0.0;
    if (f)
        h += (f->connectionPoint() - f->referencePoint()).dotProduct(GcGeVector2d(0, 1));
    entBuilder2D b;
    d.productCode(b.layer);
    GcGePoint2d j;
    c.junctionPoint(j, d);
    // The run starts where the link ends, at the full shift from the connection's point, but keeps
    // the junction point's height.
    GcGePoint2d at = j + c.side * (c.shift > tol ? c.shift - c.side.dotProduct(j - c.point) : c.shift);
    for (const auto& k : c.children) {
        // Pieces stop a circle's radius short of a sub-connection and go on a radius behind it:
        // from 0, with a junction at 100 and a radius of 5, the piece runs to 95 and the next
        // starts at 105. This needs the children in order along the run.
        const GcGePoint2d before = k->point - u * set.offsetCircleRadius;
        if (c.side.dotProduct(before - at) > tol) {
            writeRun(c, api, b, {at, before}, d);
            at = k->point + u * set.offsetCircleRadius;
        }
    }
    // The sloping run, then the rise to the fixture's connection point.
    std::vector<GcGePoint2d> run;
    GcGePoint2d end = c.point + c.side * c.shift;
    if (length > tol) {
        // The far end is raised by the slope: a length of 2000 with a descent of 0.02 ends 40
        // higher.
        end = end + c.side * length + Y * (length * set.descent);
        if (c.side.dotProduct(end - at) > tol)
            run = {at, end};
    }
    const GcGePoint2d top = d.sectionPoint(d.sectionX(end), h);
    // Slope and rise form one polyline. Where no sloping piece is left the rise starts at the end
    // point alone, and a fixture that is not above the end gets no rise.
    if (Y.dotProduct(top - end) > tol) {
        if (run.empty())
            run.push_back(end);
        run.push_back(top);
    }
    writeRun(c, api, b, run, d);
    if (f) {
        if (fixturesDrawn)
            fixturesDrawn->push_back(f);
        TzbElement e;
        e.createFromId(f->name.c_str(), 1, api);
        // Parameters go by their position in the list, and those without a value leave the
        // element's own as it is. Attributes go by tag, and tags the element lacks are passed
        // over.
        for (size_t i = 0; i < f->parameters.size(); ++i)
            if (f->parameters[i].second)
                e.setParameter(static_cast<int>(i), f->parameters[i].second->c_str());
        for (const TzbAttribute& a : f->attributes)
            if (!a.tag.empty())
                if (TzbAttribute* mine = e.findAttribute(a.tag.c_str()))
                    mine->value = a.value;
        e.setLayer(d.fixtureLayer.c_str());
        e.regenerate(api, nullptr);
        // The insertion point set below is that of the reference point, so the element must first
        // be told which of its connection points that is.
        e.setInsertionConnection(f->referencePointIndex());
        // Shifted back by the distance between the two points, so the connection point falls on
        // the top of the run: with the connection 50 right of the reference and the run at 1000,
        // the fixture is inserted at 950.
        const GcGePoint2d insertion = d.sectionPoint(
            d.sectionX(top) + (f->referencePoint() - f->connectionPoint()).dotProduct(GcGeVector2d(1, 0)),
            s.floor ? s.floor->level : 0.0);
        e.setInsertionPoint(insertion);
        e.setDirection(-Y);
        e.markCode = 1;
        e.writeInsert(api);
        // The fixture's symbol as its definition's box, placed as the title reads it.
        int symbol = -1;
        if (const PCutPartDef* def = f->partDef) {
            const GcGePoint2d r = f->referencePoint();
            const GcGeVector2d& X = d.xAxis;
            // Extents are in the definition's own coordinates and are taken from its reference
            // point: a minimum of (-300, 0) with the reference at (100, 200) puts the corner 400
            // back along X and 200 down. Without a definition symbol stays -1.
            const GcGePoint2d low = insertion + X * (def->extentsMin.x - r.x) + Y * (def->extentsMin.y - r.y);
            const GcGeVector2d wide = X * (def->extentsMax.x - def->extentsMin.x),
                               tall = Y * (def->extentsMax.y - def->extentsMin.y);
            symbol = noteSectionSymbol({low, low + wide, low + wide + tall, low + tall});
        }
        // The fixture's title above its symbol.
        GcGePoint2d titleAt;
        double angle = 0;
        std::string title;
        if (f->labelPlacement(insertion, d, titleAt, angle, title)) {
            entBuilder2D t;
            d.titleLayer(t.layer);
            SectionTextLayout::Text text;
            text.at = titleAt;
            text.angle = angle;
            text.height = set.titleHeight;
            text.widthFactor = set.titleWidth;
            text.text = title;
            // The title starts at titleAt, so half its width along X gives its middle.
            text.anchor = titleAt + d.xAxis * (d.titleWidth(title.c_str()) / 2);
            // The title stays in its fixture's storey, within its gap and a
            // height of its symbol and clearly nearer that than any other, or
            // tied to it by a leader.
            text.symbol = symbol;
            text.reach = set.titleGap + set.titleHeight;
            // Up to the slab's underside, which the section draws as a floor
            // line: a title over it stands in the slab, between two storeys.
            if (s.floor) {
                const PCutFloor& floor = *s.floor;
                text.floor = floor.name;
                // The slab's underside counts only when it lies above the floor's level; otherwise
                // the storey ends at the floor's top level.
                const double top =
                    floor.slabUnderside() > floor.level ? floor.slabUnderside() : floor.topLevel();
                // The limits are measured along the section's Y axis, so they hold for a section
                // turned in the drawing as well.
                text.low = Y.dotProduct(d.sectionPoint(0, floor.level).asVector());
                text.high = Y.dotProduct(d.sectionPoint(0, top).asVector());
            }
            // The builder, title and angle are copied because the closure can run after this
            // function has returned. The settings are the document's own object, so the document
            // must still be there by then.
            text.write = [t, &set, title, angle, api](const GcGePoint2d& where) {
                resbuf_16* list = t.text(where, set.titleHeight, title.c_str(), angle, set.titleWidth, 0,
                                         set.titleStyle.c_str(), 0, 0, GcGePoint2d(), 0);
                if (auto make = export2d::slot<export2d::slotAltEntMakeBin>(api); make && list)
                    make(list);
                freeResbufList(list);
            };
            text.writeLeader = [t, api](const GcGePoint2d& from, const GcGePoint2d& to) {
                resbuf_16* list = t.line(GcGeLineSeg2d(from, to), GcGeMatrix2d(), nullptr);
                if (auto make = export2d::slot<export2d::slotAltEntMakeBin>(api); make && list)
                    make(list);
                freeResbufList(list);
            };
            placeSectionText(std::move(text));
        }
    }
    // Sub-connections get the same segment, though it does not list them; that is how the link
    // code above tells them apart.
    for (const auto& k : c.children)
        drawConnection(*k, s, api, d);
}

} // namespace drenix
