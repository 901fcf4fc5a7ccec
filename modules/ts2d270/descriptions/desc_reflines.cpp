/*
 * Lets the user pick chains of vertices from a description's start points and draws each chain as
 * lines with a marker at its last point. Picking runs in UCS coordinates, while start points and
 * finished chains are in world coordinates. Each chain is clipped at its start and then drawn in a
 * session that commits on return, so the next round of the loop already sees whether the drawing
 * took it.
 */
#include "modules/ts2d270/descriptions/desc_reflines.h"

#include "Library16/entities/ent2d.h"
#include "common/resbuf.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/descriptions/desc_layouts.h"
#include "modules/ts2d270/shared/ts2d270_app.h"

#include <cstring>

namespace ts2d270 {

namespace {

constexpr int promptNextVertex = 37;

} // namespace

void PickReferenceLines(TsText1& object) {
    auto getPoint = service<export2d::slotGetPoint>();
    auto toWorld = service<export2d::slotUcsToWcs>();
    auto toUcs = service<export2d::slotWcsToUcs>();
    if (!getPoint || !toWorld || !toUcs)
        return;
    const DescStyle& st = object.context.style;
    const bool simple = std::strcmp(st.TYPE_REFLINE, "simple") == 0;
    const std::string prompt = moduleText(promptNextVertex);
    std::size_t i = 0;
    for (;;) {
        // A part the drawing did not take ends the description.
        if (object.startPoints.empty() || OutputSession::Description::ended())
            return;
        // With two start points the index runs 0, 1 and then either wraps to 0 or ends the
        // picking.
        if (i >= object.startPoints.size()) {
            if (!object.cycleStartPoints)
                return;
            i = 0;
        }
        std::vector<GcGePoint2d> chain{object.startPoints[i]};
        double base[3] = {object.startPoints[i].x, object.startPoints[i].y, 0};
        toUcs(base, 0);
        ++i;
        for (;;) {
            double q[3] = {};
            if (getPoint(base, prompt.c_str(), q) != resultOk)
                break;
            // Picking the same point again ends the chain.
            if (sameUcsPoint(q, base))
                break;
            // The UCS copy must be taken before toWorld overwrites q, because base serves as the
            // next rubber band origin.
            std::memcpy(base, q, sizeof q);
            toWorld(q, 0);
            chain.emplace_back(q[0], q[1]);
            if (simple)
                break;
        }
        // Ending the prompt before any vertex was picked stops the whole loop, not just this start
        // point.
        if (chain.size() < 2)
            return;
        object.clipLeaderStart(chain);
        DrawReferenceLine(object, chain);
        if (!readFlag(st.X_REFLINE))
            return;
    }
}

void DrawReferenceLine(const TsText1& object, const std::vector<GcGePoint2d>& points) {
    const std::size_t n = points.size();
    if (n < 2)
        return;
    const DescStyle& st = object.context.style;
    OutputSession session;
    const EntityStyle lines = object.entityStyle(st.COLOR_REFLINE, st.LTYPE_REFLINE);
    // Repeated points would give zero-length lines, so those segments are left out.
    for (std::size_t i = 1; i < n; ++i)
        if (!points[i].isEqualTo(points[i - 1]))
            session.add(makeLine(lines, points[i - 1], points[i]));
    if (const char* block = markerBlockName(st.MARK_0)) {
        // The block is defined ahead of the insert that refers to it by name.
        DefineMarkerBlock(session, st.MARK_0);
        ltInsert2D insert;
        entBuilder2D& b = insert.builder();
        b.reset();
        if (!object.layer.empty())
            b.layer = object.layer;
        b.colour = st.COLOR_MARK;
        insert.blockName = block;
        insert.insertion = points[n - 1];
        // The block's +X axis points back along the last segment.
        insert.rotation = angleBetween(GcGeVector2d(1, 0), points[n - 2] - points[n - 1]);
        const double size = object.scaled(st.SIZE_MARK_SC);
        insert.scale = GcGeScale3d(size, size, 1.0);
        // The session frees what it is given, so it gets a copy and not the list obtained from
        // insert.
        session.add(copyResbufList(insert.getList(2)));
    }
}

} // namespace ts2d270
