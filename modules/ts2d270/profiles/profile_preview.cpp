/*
 * Makes the preview's pens, fills its background and paints the current item's geometry, each as a
 * separate call that the pane makes in its own time.
 */
#include "modules/ts2d270/profiles/profile_preview.h"

#include "modules/ts2d270/profiles/profile_paint.h"

std::array<plat::CPen, 4> previewPens(const TsSDocument& doc) {
    // Line kinds and the document's key order differ: hidden edges are key 2, sections key 1.
    static const int keyOfKind[4] = {keyViews, keyHidden, keySections, keyAxes};
    std::array<plat::CPen, 4> pens;
    for (int kind = 0; kind < 4; ++kind) {
        // Pens are stored by line kind but read from the document by key: pens[1], the hidden
        // edges, takes the width and colour of key 2.
        const int key = keyOfKind[kind];
        pens[static_cast<size_t>(kind)] =
            plat::CPen(plat::PS_SOLID, doc.penWidths[key], static_cast<plat::COLORREF>(doc.keyRgb[key]));
    }
    return pens;
}

void erasePreview(plat::CDC& dc, const TsSDocument& doc, const plat::RECT& client) {
    dc.FillSolidRect(client, static_cast<plat::COLORREF>(doc.background));
}

bool paintPreview(plat::CDC& dc, TsSDocument& doc, const plat::RECT& client,
                  const std::array<plat::CPen, 4>& pens) {
    TsSHandleItem* item = doc.CurrentItem();
    if (!item)
        return false;
    const ProfileGeometry* g = BuildProfileGeometry(item, doc.CurrentViewId());
    GcGeMatrix2d toPixels, toView;
    // The fit comes before any painting, so a false result leaves the background untouched.
    if (!g || !FitProfileView(*g, client, toPixels, toView))
        return false;
    PaintProfileGeometry(dc, *g, toPixels, pens.data());
    return true;
}
