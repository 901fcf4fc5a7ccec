// What stand marks and fixtures compute of their own: a stand mark's stack
// offset within a floor group, a fixture's reference and connection points
// with the heights between them, and where its description goes.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_network.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/riser/pcut_pipe.h"
#include "modules/drenix/riser/pcut_records.h"
#include "modules/drenix/shared/drenix_text.h"

#include <cmath>

namespace drenix {

void PCutStandMark::updateStackOffset(const FloorGroup* group, const PCutDocument& doc) {
    updateStackOffset(group, doc.xAxis);
}

// Sets stackOffset to the smallest distance along xAxis from this mark to a type 1 start mark in
// the group whose label compares equal. The dot product drops the part of the distance that runs
// across that axis. With a null group or no match the earlier value stays.
void PCutStandMark::updateStackOffset(const FloorGroup* group, const GcGeVector2d& xAxis) {
    if (!group)
        return;
    bool first = true;
    for (const PCutPipe* p : group->pipes) {
        const PCutElement* e = p->startElement;
        if (!e || e->type != 1)
            continue;
        const auto* other = static_cast<const PCutStandMark*>(e);
        if (compareNumericText(other->label.c_str(), label.c_str()) != 0)
            continue;
        const double d = std::fabs(xAxis.dotProduct(position - other->position));
        // The first match replaces whatever an earlier call left, even a smaller value; later
        // matches can then just lower it. Marks 120 and 80 away give 120, then 80.
        if (first || d < stackOffset)
            stackOffset = d;
        first = false;
    }
}

GcGePoint2d PCutFixture::referencePoint() const {
    return partDef ? partDef->pointVP() : GcGePoint2d();
}

GcGePoint2d PCutFixture::connectionPoint() const {
    return partDef ? partDef->pointPV() : GcGePoint2d();
}

int PCutFixture::referencePointIndex() const {
    return partDef ? partDef->indexOfVP() : 0;
}

// Signed: a given level of 350 with the reference at y 100 gives 250, and a level below the
// reference gives a negative height.
double PCutFixture::connectionHeight() const {
    const double reference = referencePoint().y;
    return levelGiven ? level - reference : connectionPoint().y - reference;
}

double PCutFixture::connectionDrop() const {
    const double reference = referencePoint().y;
    if (levelGiven)
        return reference - level;
    const double connection = connectionPoint().y;
    // Without a given level the drop stops at zero: reference 400 and connection 150 give 250,
    // connection 500 gives 0.
    return connection < reference ? reference - connection : 0.0;
}

bool PCutFixture::labelPlacement(const GcGePoint2d& at, const PCutDocument& doc, GcGePoint2d& point,
                                 double& angle, std::string& text) const {
    if (!partDef)
        return false;
    point = at;
    angle = doc.xAxis.angle();
    const char* line = partDef->property(1);
    text = line ? line : "";
    if (doc.labelIndex >= 0 && static_cast<size_t>(doc.labelIndex) < parameters.size()) {
        // An empty label keeps the definition's name: a title is never an empty text.
        const auto& value = parameters[static_cast<size_t>(doc.labelIndex)].second;
        if (value && !value->empty())
            text = *value;
    }
    // Point and angle are already overwritten here, so a caller must go by the result and not by
    // the outputs.
    if (text.empty())
        return false;
    const double width = doc.titleWidth(text.c_str());
    const GcGePoint2d r = referencePoint();
    const GcGePoint2d& m = partDef->extentsMin;
    const GcGePoint2d& top = partDef->extentsMax;
    const double across = (m.x + top.x) / 2 - r.x;
    const double above = top.y - r.y;
    // Both shifts count from the reference point, which stands at the given point. With extents
    // from -200 to 400 and a reference x of 0 the middle is at 100, so a title 300 wide starts at
    // -50.
    point += doc.xAxis * (across - width / 2);
    point += doc.yAxis * (above + doc.settings->titleGap);
    return true;
}

} // namespace drenix
