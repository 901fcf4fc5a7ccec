// The description context's operations that ask the host: the drawing's
// settings at the start, and the picks and selections of the command loop.

#include "Library16/entities/ent2d.h"
#include "common/resbuf.h"
#include "modules/ts2d270/descriptions/desc_context.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/shared/drawn_check.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ts2d270 {

namespace {

// moduleText turns these numbers into the texts shown to the user; textPickNotLoaded is a printf
// format that loadPick fills with the file name.
enum : int {
    promptAddTexts = 58,
    promptFirstPoint = 83,
    promptSecondPoint = 84,
    promptSelectTexts = 87,
    textPickNotLoaded = 180, // names DXFIN.DXF
};

// Two points picked in the UCS, the second with a rubber band from the first.
int pickTwoPoints(double first[3], double second[3]) {
    auto getPoint = service<export2d::slotGetPoint>();
    if (!getPoint)
        return -1;
    int r = getPoint(nullptr, moduleText(promptFirstPoint).c_str(), first);
    // A first point that did not come ends the pick here with the host's own answer, so the second
    // is never asked for. Callers change their fields only on resultOk.
    if (r != resultOk)
        return r;
    return getPoint(first, moduleText(promptSecondPoint).c_str(), second);
}

// A length in drawing units on paper (when units and scale allow).
double onPaper(const DescContext& c, double value) {
    // The guard keeps a zero unit or scale out of the division. At scale 100 and units 1, a picked
    // length of 2 becomes 2 * 1000 / (100 * 1) = 20; at scale 50 and units 1000, 50 becomes 1.
    if (c.units != 0 && c.scale > GcGeContext::gTol.equalPoint())
        return value * 1000.0 / (c.scale * c.units);
    return value;
}

// The type text of an entity list: its first group 0.
const char* entityType(const resbuf_16* list) {
    const resbuf_16* n = findGroup(list, 0);
    return n ? n->value.text : nullptr;
}

// The match is exact, so other entity types, MTEXT among them, are passed over by the loops below.
bool isText(const resbuf_16* list) {
    const char* type = entityType(list);
    return type && std::strcmp(type, "TEXT") == 0;
}

// The user's selection loaded as the picked objects, erasing nothing (mode
// 3, or 5 without what lies on locked layers): resultCancel when nothing was
// picked, resultFailed (told) when the pick did not come.
int loadPick(const char* prompt, int mode) {
    // An empty pick and a failed one are kept apart: the first returns quietly as a cancel, only
    // the second falls through to the message box.
    switch (loadUsersPick(prompt, mode)) {
    case UsersPick::loaded:
        return resultOk;
    case UsersPick::none:
        return resultCancel;
    case UsersPick::failed:
        break;
    }
    char text[1024];
    std::snprintf(text, sizeof text, moduleText(textPickNotLoaded).c_str(), "DXFIN.DXF");
    messageBox(text, plat::MB_OK | plat::MB_ICONERROR);
    return resultFailed;
}

// A missing group 1 reads as an empty string, so a TEXT without content still yields a row of its
// own.
std::string textOf(const resbuf_16* e) {
    const resbuf_16* t = findGroup(e, 1);
    return t && t->value.text ? t->value.text : "";
}

} // namespace

// Each service is optional, and a scale or unit that is not positive is ignored, so the values the
// context already holds stay in force. The layer, text style and linetype lists depend on the host
// alone.
void DescContext::InitFromHost() {
    if (auto drawingScale = service<export2d::slotGetDrawingScale>()) {
        double s = drawingScale();
        if (s > GcGeContext::gTol.equalPoint())
            scale = s;
    }
    if (auto drawingUnits = service<export2d::slotGetDrawingUnits>()) {
        int u = drawingUnits();
        if (u > 0)
            units = u;
    }
    if (auto getVar = service<export2d::slotGetVar>()) {
        const resbuf_16* v = getVar("UCSXDIR", typePoint3d);
        // The code is checked before the point is read, since the value is only a point when the
        // host answered with that type.
        if (v && v->code == typePoint3d)
            ucsXDir = GcGeVector2d(v->value.point[0], v->value.point[1]);
    }
    // A zero vector cannot be normalized, so the world X axis stands in for it. A host value of
    // (0, 2) becomes (0, 1).
    if (ucsXDir.isZeroLength())
        ucsXDir = GcGeVector2d(1, 0);
    else
        ucsXDir.normalize();
    if (auto getVarStr = service<export2d::slotGetVarStr>()) {
        const char* layer = getVarStr("CLAYER");
        currentLayer = layer ? layer : "";
    }
    textStyles.clear();
    if (auto styles = service<export2d::slotGetTextStyles>()) {
        int count = 0;
        // The name array ends with a null pointer; the count is not needed to walk it.
        if (const char* const* names = styles(&count))
            for (; *names; ++names)
                textStyles.emplace_back(*names);
    }
    linetypes.clear();
    if (auto linetype = service<export2d::slotGetLinetypeByIndex>()) {
        char name[260], description[260];
        for (int i = 0; linetype(i, name, sizeof name, description, sizeof description); ++i) {
            name[sizeof name - 1] = 0;
            linetypes.emplace_back(name);
        }
    }
    // The comparison ignores case, so a host that lists CONTINUOUS gets no second entry.
    if (!containsTextNoCase(linetypes, "Continuous"))
        linetypes.emplace_back("Continuous");
}

// Measures the direction from the first point to the second against the UCS X axis, ignoring Z.
// From (10, 10) to (10, 0) the vector is (0, -10) and ANGLE becomes "270.00".
int DescContext::PickAngle() {
    double p1[3] = {}, p2[3] = {};
    int r = pickTwoPoints(p1, p2);
    if (r != resultOk)
        return r;
    GcGeVector2d v(p2[0] - p1[0], p2[1] - p1[1]);
    // Two equal points give no direction; the old ANGLE stays.
    if (v.isZeroLength())
        return resultCancel;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", radToDeg(angleBetween(GcGeVector2d(1, 0), v)));
    writeText(ANGLE, text);
    return resultOk;
}

// Stores the picked distance, measured in the UCS plane, as a paper length in the given style
// field. The field is untouched unless both points came.
int DescContext::PickStyleDistance(char* field, std::size_t width) {
    double p1[3] = {}, p2[3] = {};
    int r = pickTwoPoints(p1, p2);
    if (r != resultOk)
        return r;
    double d = std::hypot(p2[0] - p1[0], p2[1] - p1[1]);
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", onPaper(*this, d));
    // Keeps at most nine characters: 1234.5 prints as 1234.500000 and is stored as 1234.5000. The
    // format always writes at least six decimals, so ordinary lengths lose only trailing ones.
    text[9] = 0;
    copyField(field, width, text);
    return resultOk;
}

int DescContext::PickCurrentTextStyle() {
    auto current = service<export2d::slotGetCurrentTextStyle>();
    const char* name = current ? current() : nullptr;
    if (!name || !*name)
        return resultError;
    writeText(style.TEXT_STYLE, name);
    // The style keeps the host's spelling, while the list gains the name only if it is absent in
    // any case: with "iso" listed, "ISO" adds nothing.
    if (!containsTextNoCase(textStyles, name))
        textStyles.emplace_back(name);
    return resultOk;
}

// Copies the properties of the first TEXT in the selection and ignores the rest. When the
// selection holds no TEXT, every field stays as it was and the result is a cancel.
int DescContext::MatchText() {
    int r = loadPick(moduleText(promptSelectTexts).c_str(), 3);
    if (r != resultOk)
        return r;
    auto next = service<export2d::slotAltEntNext>();
    if (!next)
        return -1;
    for (resbuf_16* e = next(1); e; e = next(0)) {
        if (!isText(e))
            continue;
        ltText2D text;
        text.setListCopy(e, true);
        // The drawing height is turned into a paper height: 250 at scale 50 and units 1000 is
        // stored as 5.
        SetHeightTextReal(text.height);
        SetWidthTextReal(text.widthFactor);
        writeText(style.TEXT_STYLE, text.style.c_str());
        // The exchange holds a TEXT's rotation in radians; ANGLE is degrees.
        SetAngleValue(radToDeg(text.rotation));
        style.COLOR_TEXT = text.builder().colour;
        return resultOk;
    }
    return resultCancel;
}

int DescContext::TakeTextRows() {
    int r = loadPick(moduleText(promptSelectTexts).c_str(), 3);
    if (r != resultOk)
        return r;
    // Rows are gathered aside and replace the old ones only after a successful pick; a cancelled
    // or failed one has already returned.
    std::vector<std::string> taken;
    if (auto next = service<export2d::slotAltEntNext>())
        for (resbuf_16* e = next(1); e; e = next(0))
            if (isText(e))
                taken.push_back(textOf(e));
    pickedRows = std::move(taken);
    rows = pickedRows;
    // The rows no longer hold what was added before: nothing of it is handed over.
    takenTexts.clear();
    return resultOk;
}

// Appends the selected TEXTs to the picked rows and remembers each one that has a handle in
// takenTexts, so that a later pick of the same TEXT adds nothing.
int DescContext::AddTextRows() {
    int r = loadPick(moduleText(promptAddTexts).c_str(), 5);
    if (r != resultOk)
        return r;
    auto next = service<export2d::slotAltEntNext>();
    for (resbuf_16* e = next ? next(1) : nullptr; e; e = next(0)) {
        if (!isText(e))
            continue;
        // A TEXT taken before is a row already.
        const std::string handle = handleOf(e);
        // Empty handles never count as equal, so a TEXT without one adds its row each time it is
        // picked.
        const auto same = [&](const TakenText& t) { return !handle.empty() && t.handle == handle; };
        if (std::any_of(takenTexts.begin(), takenTexts.end(), same))
            continue;
        pickedRows.push_back(textOf(e));
        // One without a handle cannot be told in the drawing: it is never erased.
        if (handle.empty())
            continue;
        // Handle, text and position are kept together to identify the TEXT later; the position
        // stays zero when the list has no group 10.
        TakenText t{handle, pickedRows.back(), {}};
        if (const resbuf_16* at = findGroup(e, 10))
            std::copy(at->value.point, at->value.point + 3, t.at);
        takenTexts.push_back(std::move(t));
    }
    // The visible rows are rebuilt from the picked ones, so a row typed in between is dropped.
    rows = pickedRows;
    return resultOk;
}

// Resolves the layer in three steps: the current layer if the flag asks for it, otherwise the name
// the host gives for LAYER_KEY, and failing that the key itself used as a layer name.
std::string DescContext::DrawLayer() const {
    if (USE_CUR_LAYER)
        return currentLayer;
    char layer[260] = {};
    auto fromKey = service<export2d::slotGetLayerFromKey>();
    if (fromKey && fromKey(LAYER_KEY.c_str(), layer, sizeof layer, 1)) {
        layer[sizeof layer - 1] = 0;
        if (auto create = service<export2d::slotCreatePendingLayers>())
            create(1);
        return layer;
    }
    return LAYER_KEY;
}

// True means that the end code belongs to a pick, not that the pick succeeded: after a cancelled
// one the field keeps its value and the result is still true. Codes not listed here, such as 116,
// return false and are left to the caller.
bool DescContext::TypeDialogPick(int endCode) {
    switch (endCode) {
    case 115:
        PickStyleDistance(style.SPACE_TEXT_SC, sizeof style.SPACE_TEXT_SC);
        return true;
    case 138:
        PickStyleDistance(style.LEN_ATTLINE_SC, sizeof style.LEN_ATTLINE_SC);
        return true;
    case 142:
        PickStyleDistance(style.LEN_TEXTLINE_SC, sizeof style.LEN_TEXTLINE_SC);
        return true;
    case 171:
        PickStyleDistance(style.CIRC_BUBLE_SC, sizeof style.CIRC_BUBLE_SC);
        return true;
    case 180:
        PickStyleDistance(style.WIDTH_ITEM_SC, sizeof style.WIDTH_ITEM_SC);
        return true;
    case 185:
        PickStyleDistance(style.HEIGHT_ITEM_SC, sizeof style.HEIGHT_ITEM_SC);
        return true;
    case 207:
        PickCurrentTextStyle();
        return true;
    default:
        return false;
    }
}

} // namespace ts2d270
