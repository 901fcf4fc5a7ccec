#include "modules/ts2d270/shared/drawn_check.h"

#include "common/resbuf.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts2d270 {

void OwnedLists::Free::operator()(resbuf_16* list) const {
    freeResbufList(list);
}

void OwnedLists::add(const resbuf_16* list) {
    if (resbuf_16* copy = list ? copyResbufList(list) : nullptr) {
        owned_.emplace_back(copy);
        lists_.push_back(copy);
    }
}

bool hostSeesInserts() {
    auto getVar = service<export2d::slotGetVarStr>();
    const char* seed = getVar ? getVar("HANDSEED") : nullptr;
    return seed && *seed;
}

namespace {

// The groups an object is known by: what the CAD writes back as the module
// made it. Others (linetype BYLAYER, subclass markers, the CAD's defaults)
// it may drop or add.
bool compared(int code) {
    return code == 0 || code == 1 || code == 8 || (code >= 10 && code <= 13) || code == 40;
}

bool nearlyEqual(double a, double b) {
    // The exchange carries doubles whole (binary DXF); a text DXF keeps 16 digits.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

bool sameGroup(const resbuf_16& a, const resbuf_16& b) {
    switch (dxfGroupKind(a.code)) {
    case kindText:
        // Layer names are the CAD's, whatever their case.
        return a.code == 8
                   ? plat::text::asciiUpper(a.value.text ? a.value.text : "") ==
                         plat::text::asciiUpper(b.value.text ? b.value.text : "")
                   : std::strcmp(a.value.text ? a.value.text : "", b.value.text ? b.value.text : "") == 0;
    case kindPoint:
        return nearlyEqual(a.value.point[0], b.value.point[0]) &&
               nearlyEqual(a.value.point[1], b.value.point[1]) &&
               nearlyEqual(a.value.point[2], b.value.point[2]);
    case kindReal:
        return nearlyEqual(a.value.real, b.value.real);
    default:
        return true;
    }
}

} // namespace

bool sameObject(const resbuf_16* made, const resbuf_16* record) {
    bool any = false;
    for (const resbuf_16* g = made; g; g = g->next) {
        if (!compared(g->code))
            continue;
        const resbuf_16* there = findGroup(record, g->code);
        if (!there || !sameGroup(*g, *there))
            return false;
        any = true;
    }
    return any;
}

namespace {

// What tells an export that came and held no object (an empty drawing:
// the input is replaced by its tables and no object) from one that did not
// come (the host drops the input) or a script the CAD did not run (the
// input stays as it was): the input holding objects before the export, or
// no input at all (only a load makes one). One that holds tables but no
// object gets a marker; nothing tells them apart without either.
struct InputWitness {
    bool held = false;   // the input held objects before the export
    bool marked = false; // ... the marker, put there for this export
    bool absent = false; // there was no input, not even tables

    static InputWitness take() {
        InputWitness w;
        auto count = service<export2d::slotGetDxfInEntityCount>();
        auto blocks = service<export2d::slotGetDxfInBlockCount>();
        auto reset = service<export2d::slotResetDxfIn>();
        auto make = service<export2d::slotEntMakeDxfIn>();
        if (!count)
            return w;
        if (count() > 0) {
            w.held = true;
            return w;
        }
        w.absent = blocks && blocks() == 0;
        if (!reset || !make || reset() != resultOk)
            return w;
        double at[3] = {0, 0, 0};
        resbuf_16* marker = buildList(0, "POINT", 8, "0", 10, at, LIST_END);
        const bool made = marker && make(marker) == resultOk && make(nullptr) == resultOk;
        freeResbufList(marker);
        w.marked = made && count() == 1;
        w.held = w.marked;
        if (made && !w.marked)
            reset();
        return w;
    }

    // After a failed export: whether it came and held no object.
    bool emptyExportLoaded() const {
        auto count = service<export2d::slotGetDxfInEntityCount>();
        auto blocks = service<export2d::slotGetDxfInBlockCount>();
        return (held || absent) && count && blocks && count() == 0 && blocks() > 0;
    }

    // The marker taken out again where the export left the input as it was.
    void clear() const {
        auto count = service<export2d::slotGetDxfInEntityCount>();
        auto reset = service<export2d::slotResetDxfIn>();
        if (marked && count && reset && count() == 1)
            reset();
    }
};

// Walks every object of the drawing, exported and loaded; false when it
// could not be exported. A selection that fails is no proof of an empty
// drawing (the CAD may have refused it), but an export that came empty is:
// nothing is walked then.
template <class Visit> bool walkDrawing(Visit visit) {
    auto select = service<export2d::slotSelectObjects>();
    auto next = service<export2d::slotAltEntNext>();
    if (!select || !next)
        return false;
    const InputWitness witness = InputWitness::take();
    if (select(nullptr, 3, 0, nullptr) != resultOk) {
        witness.clear();
        return false;
    }
    if (select(nullptr, 0, 3, nullptr) != resultOk) {
        if (witness.emptyExportLoaded())
            return true;
        witness.clear();
        return false;
    }
    for (resbuf_16* e = next(1); e; e = next(0))
        visit(e);
    return true;
}

} // namespace

UsersPick loadUsersPick(const char* prompt, int mode) {
    auto select = service<export2d::slotSelectObjects>();
    if (!select)
        return UsersPick::none;
    // The host answers an Esc at the selection's pause as a failure of the
    // pause: nothing was picked either way, and nothing was taken.
    if (select(prompt, 2, 0, nullptr) != resultOk)
        return UsersPick::none;
    const InputWitness witness = InputWitness::take();
    if (select(nullptr, 0, mode, nullptr) == resultOk)
        return UsersPick::loaded;
    // An Enter without a pick leaves an empty selection, whose export comes
    // and loads no object: the service answers it as a failure.
    if (witness.emptyExportLoaded())
        return UsersPick::none;
    witness.clear();
    return UsersPick::failed;
}

std::optional<std::vector<int>> countInDrawing(const std::vector<resbuf_16*>& made) {
    std::vector<int> counts(made.size(), 0);
    const bool walked = walkDrawing([&](const resbuf_16* e) {
        for (std::size_t i = 0; i < made.size(); ++i)
            counts[i] += sameObject(made[i], e) ? 1 : 0;
    });
    return walked ? std::optional(counts) : std::nullopt;
}

std::string handleOf(const resbuf_16* record) {
    const resbuf_16* h = findGroup(record, 5);
    return h && dxfGroupKind(5) == kindText && h->value.text ? plat::text::asciiUpper(h->value.text) : "";
}

std::optional<bool> insertTook(const std::vector<resbuf_16*>& made,
                               const std::optional<std::vector<int>>& before) {
    const std::optional<std::vector<int>> now = countInDrawing(made);
    if (!now)
        return std::nullopt;
    for (std::size_t i = 0; i < made.size(); ++i) {
        if ((*now)[i] == 0)
            return false;
        if (before && (*now)[i] <= (*before)[i])
            return false;
    }
    // Uncounted before, an object there now may be the user's equal one.
    return before ? std::optional(true) : std::nullopt;
}

bool addedToDrawing(const std::vector<resbuf_16*>& made, const std::vector<int>& before) {
    // Unseen after the insert, it is taken at the CAD's word: sent again it
    // could stand twice.
    return insertTook(made, before).value_or(true);
}

} // namespace ts2d270
