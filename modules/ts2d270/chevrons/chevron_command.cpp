#include "modules/ts2d270/chevrons/chevron_command.h"

#include "Library16/entities/entbuilder.h"
#include "Library16/geometry/curve_ops.h"
#include "modules/ts2d270/chevrons/chevron_dlg.h"
#include "modules/ts2d270/chevrons/chevron_geometry.h"
#include "modules/ts2d270/shared/drawn_check.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "modules/ts2d270/shared/view_ucs.h"
#include "platform/msgbox/msgbox.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace ts2d270 {

using namespace plat;

namespace {

enum : int {
    promptObjects = 2,
    promptChainFirst = 7,
    textNotCurves = 19,
    promptStart = 20,
    promptEnd = 21,
    promptEdge = 22,
    promptSecondEdge = 25,
    promptChainNext = 26,
    textNoBand = 27,
    textInsertUnchecked = 137,       // names DXFIN.DXF
    textBoundaryNotHandedOver = 149, // names DXFIN.DXF
};
constexpr int inputEnded = 5000;
// More chevrons than one exchange should carry: such a band is refused
// before its count is made an int. Counted as the user counts them (the
// message names this number), without the positions left out at the edges.
constexpr double maxChevrons = 100000;

// Picks a point (in the UCS, a rubber band from `base` when given); false unless one was picked.
bool pick(const double* base, int prompt, double out[3], int* result = nullptr) {
    auto getPoint = service<export2d::slotGetPoint>();
    const int r = getPoint ? getPoint(base, moduleText(prompt).c_str(), out) : resultError;
    if (result)
        *result = r;
    return r == resultOk;
}

GcGePoint2d toWorld(const double p[3]) {
    GcGePoint2d w(p[0], p[1]);
    return w.transformBy(ucsToWcs2d());
}

// The curves of one pass, deleted with it.
struct Curves {
    GcGeVoidPointerArray list;
    ~Curves() { deleteCurves(list); }
};

// Boundary objects: selected by the user, loaded as the picked objects
// (nothing leaves the drawing), read as curves. Nothing picked (Esc or Enter)
// adds none. False when the selection picked could not be handed over (the
// user is told): chevrons drawn past boundaries the user picked would be wrong.
bool addPickedObjects(Curves& curves) {
    auto next = service<export2d::slotAltEntNext>();
    if (!service<export2d::slotSelectObjects>() || !next)
        return true;
    const UsersPick picked = loadUsersPick(moduleText(promptObjects).c_str(), 3);
    if (picked == UsersPick::none)
        return true;
    if (picked == UsersPick::failed) {
        char text[1024];
        std::snprintf(text, sizeof text, moduleText(textBoundaryNotHandedOver).c_str(), "DXFIN.DXF");
        messageBox(text, MB_OK | MB_ICONERROR);
        return false;
    }
    int refused = 0;
    for (resbuf_16* e = next(1); e; e = next(0)) {
        GcGeCurve2d* curve = nullptr;
        if (readCurve2D(curve, e))
            curves.list.append(curve);
        else
            ++refused;
    }
    if (refused)
        messageBox(moduleText(textNotCurves), MB_OK | MB_ICONERROR);
    return true;
}

// A boundary chain: points until Enter; a line segment between every two.
void addPointChain(Curves& curves) {
    std::vector<GcGePoint2d> points;
    double previous[3] = {}, p[3] = {};
    int result = resultOk;
    while (pick(points.empty() ? nullptr : previous, points.empty() ? promptChainFirst : promptChainNext, p,
                &result)) {
        points.push_back(toWorld(p));
        std::copy(p, p + 3, previous);
    }
    if (result != inputEnded || points.size() < 2)
        return;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        curves.list.append(new GcGeLineSeg2d(points[i], points[i + 1]));
}

// The chevrons of one pass into one committed exchange; false when the host
// could not write them (the user is told).
bool draw(ZChevronPlacing& dialog, const GcGeVoidPointerArray& curves) {
    auto header = service<export2d::slotDxfHeaderBin>();
    auto make = service<export2d::slotAltEntMakeBin>();
    auto eof = service<export2d::slotDxfEofBin>();
    if (!header || !make || !eof)
        return true;
    if (!(dialog.values.count >= 0 && ChevronShownCount(dialog.values) <= maxChevrons)) {
        messageBox(moduleText(textNoBand), MB_OK | MB_ICONERROR);
        return true;
    }
    header();
    entBuilder2D builder;
    if (!dialog.layerText.empty())
        builder.layer = dialog.layerText;
    ChevronValues v = dialog.values;
    GcGePoint2d c = dialog.C, d = dialog.D;
    const GcGeVector2d reach = dialog.B - dialog.A;
    // Spacing measured from the end: laid out from D' towards C'.
    if (v.countMode == 1 && v.endGiven == 1) {
        std::swap(c, d);
        std::swap(v.startOffset, v.endOffset);
    }
    GcGeLineSeg2d border1(c, d), border2(c + reach, d + reach);
    CutBorder(border1, curves, dialog.A);
    CutBorder(border2, curves, dialog.B);
    if (border1.length() < border2.length())
        std::swap(border1, border2);
    const GcGeVector2d u = (d - c).normal();
    GcGePoint2d q = c + u * v.startOffset;
    const double step =
        v.countMode == 1 ? v.spacing : (v.bandLength - v.startOffset - v.endOffset) / (v.count - 1);
    const int n = static_cast<int>(std::floor(v.count));
    GcGeMatrix2d identity;
    OwnedLists made;
    for (int i = 0; i < n; ++i, q += u * step) {
        if (!v.onEdges && ((i == 0 && v.startOffset == 0) || (i == n - 1 && v.endOffset == 0)))
            continue;
        auto chevron = ClipChevron(GcGeLineSeg2d(q, q + reach), border1, border2, curves);
        if (!chevron || chevron->startPoint().isEqualTo(chevron->endPoint()))
            continue;
        if (resbuf_16* line = builder.line(*chevron, identity, nullptr)) {
            made.add(line);
            make(line);
            freeResbufList(line);
        }
    }
    // Where the host cannot see the insert take, the drawing is looked at.
    const bool look = !made.empty() && !hostSeesInserts();
    std::optional<std::vector<int>> before;
    if (look)
        before = countInDrawing(made.lists());
    const bool written = eof(1) >= 0;
    const std::optional<bool> took = written && look ? insertTook(made.lists(), before) : written;
    if (took == false) {
        messageBox(notWrittenText(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (!took) {
        // The drawing's export did not come: taken at the CAD's word, and the user hears so.
        char text[1024];
        std::snprintf(text, sizeof text, moduleText(textInsertUnchecked).c_str(), "DXFIN.DXF");
        messageBox(text, MB_OK | MB_ICONWARNING);
    }
    return true;
}

// One pass: the four picks, the dialog (as often as the boundary buttons
// ask), the drawing. 2 to go on with another pass, else the command's result.
int pass(CWnd* parent) {
    constexpr int another = 2;
    double p1[3], p2[3], p3[3], p4[3];
    if (!pick(nullptr, promptStart, p1) || !pick(p1, promptEnd, p2) || !pick(nullptr, promptEdge, p3) ||
        !pick(p3, promptSecondEdge, p4))
        return 1;
    const GcGePoint2d A = toWorld(p1), B = toWorld(p2), C = toWorld(p3), D = toWorld(p4);
    const GcGeVector2d v = B - A, w(v.y, -v.x);
    GcGePoint2d cBand, dBand;
    const bool found = !v.isZeroLength() && GcGeLine2d(A, w).intersectWith(GcGeLine2d(C, v), cBand) &&
                       GcGeLine2d(A, w).intersectWith(GcGeLine2d(D, v), dBand);
    // A band without width would put every chevron at one spot.
    if (!found || cBand.isEqualTo(dBand)) {
        messageBox(moduleText(textNoBand), MB_OK | MB_ICONERROR);
        return 1;
    }
    Curves curves;
    // A new dialog after every boundary pick; what the last one read is in its settings file.
    for (;;) {
        ZChevronPlacing dialog(parent);
        dialog.A = A, dialog.B = B, dialog.C = cBand, dialog.D = dBand;
        const INT_PTR end = dialog.DoModal();
        if (end == ZChevronPlacing::endPickObjects) {
            if (!addPickedObjects(curves))
                return -1;
        } else if (end == ZChevronPlacing::endPickChain) {
            addPointChain(curves);
        } else if (end == IDCANCEL) {
            return 0;
        } else if (end == IDOK) {
            // A pass the drawing did not take ends the command as failed.
            if (!draw(dialog, curves.list))
                return -1;
            return dialog.values.repeat ? another : 1;
        } else {
            return -1;
        }
    }
}

} // namespace

int ChevronPlacingRun() {
    void** table = vxmodule::hostTable();
    setApi(table);
    struct Detach {
        ~Detach() { setApi(nullptr); }
    } detach;
    auto window = service<export2d::slotGetAcadWindow>();
    CWnd* parent = CWnd::FromHandle(window ? window() : 0);
    geUcsInfo(table);
    auto units = service<export2d::slotGetDrawingUnits>();
    TolGuard tolerances(units ? units() : 0);
    int result = 2;
    while (result == 2)
        result = pass(parent);
    return result;
}

} // namespace ts2d270
