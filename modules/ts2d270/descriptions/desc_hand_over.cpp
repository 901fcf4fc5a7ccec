#include "modules/ts2d270/descriptions/desc_hand_over.h"

#include "common/layer_name.h"
#include "common/resbuf.h"
#include "modules/ts2d270/shared/drawn_check.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/msgbox/msgbox.h"

#include <cstdio>
#include <set>
#include <unordered_set>

namespace ts2d270 {

namespace {

constexpr int textTextsNotAlone = 181;
constexpr int textTextsNotErased = 182; // names DXFIN.DXF and DXFCHK.DXF

// The handles of the objects the input holds (a block's attributes and a
// polyline's vertices go with their owner).
std::unordered_set<std::string> inputHandles() {
    std::unordered_set<std::string> handles;
    auto next = service<export2d::slotAltEntNext>();
    for (resbuf_16* e = next ? next(1) : nullptr; e; e = next(0)) {
        const resbuf_16* type = findGroup(e, 0);
        const std::string kind = type && type->value.text ? type->value.text : "";
        if (kind != "ATTRIB" && kind != "VERTEX" && kind != "SEQEND")
            handles.insert(handleOf(e));
    }
    return handles;
}

// The CAD's selection set made of the TEXTs alone: a crossing at each
// insertion point (typed in the UCS) adds what lies there; the export
// (loaded, nothing erased) shows whether that is those TEXTs and nothing else.
bool selectedAlone(const std::vector<DescContext::TakenText>& texts) {
    auto select = service<export2d::slotSelectObjects>();
    auto toUcs = service<export2d::slotWcsToUcs>();
    if (!select)
        return false;
    std::unordered_set<std::string> wanted;
    for (const DescContext::TakenText& t : texts) {
        double at[3] = {t.at[0], t.at[1], t.at[2]};
        if (toUcs)
            toUcs(at, 0);
        if (select(nullptr, 6, wanted.empty() ? 0 : 2, at) != resultOk)
            return false;
        wanted.insert(t.handle);
    }
    return select(nullptr, 0, 5, nullptr) == resultOk && inputHandles() == wanted;
}

} // namespace

void handOverTakenTexts(DescContext& c, const std::vector<std::string>& drawn) {
    std::multiset<std::string> left(drawn.begin(), drawn.end());
    std::vector<DescContext::TakenText> going;
    for (auto t = c.takenTexts.begin(); t != c.takenTexts.end();) {
        const auto at = left.find(t->text);
        if (at == left.end()) {
            ++t;
            continue;
        }
        left.erase(at);
        going.push_back(std::move(*t));
        t = c.takenTexts.erase(t);
    }
    if (going.empty())
        return;
    // A select the CAD refused leaves the set before it, which the export
    // shows, and an export that did not come shows nothing: either changed
    // nothing, so the selection is made once more.
    if (!selectedAlone(going) && !selectedAlone(going)) {
        messageBox(moduleText(textTextsNotAlone), plat::MB_OK | plat::MB_ICONWARNING);
        return;
    }
    // The set is the one just exported: mode 4 exports it again and erases it,
    // the erase seen by the host's check export.
    auto select = service<export2d::slotSelectObjects>();
    if (select(nullptr, 0, 4, nullptr) == resultOk)
        return;
    char text[1024];
    std::snprintf(text, sizeof text, moduleText(textTextsNotErased).c_str(), "DXFIN.DXF", "DXFCHK.DXF");
    messageBox(text, plat::MB_OK | plat::MB_ICONWARNING);
}

namespace {

// The record's layer when the user locked it (the CAD's erase leaves its
// objects) and the layer command takes the name as itself (no blank, no
// wildcard or list character); "" otherwise. Read from the export's tables.
std::string lockedLayerOf(const resbuf_16* record) {
    auto find = service<export2d::slotFindTableRecord>();
    const resbuf_16* layer = findGroup(record, 8);
    if (!find || !layer || !layer->value.text)
        return "";
    const std::string name = layer->value.text;
    const resbuf_16* row = find("LAYER", name.c_str());
    const resbuf_16* flags = row ? findGroup(row, 70) : nullptr;
    if (!flags || !(flags->value.i32 & 4) || !layerCommandTakes(name))
        return "";
    return name;
}

} // namespace

bool eraseLastIf(const resbuf_16* made) {
    auto select = service<export2d::slotSelectObjects>();
    auto next = service<export2d::slotAltEntNext>();
    if (!select || !next || !made)
        return false;
    // Nothing is erased until the export shows the set: a select the CAD
    // refused leaves the set before it, an export that did not come shows
    // nothing. Either changed nothing, so the look is taken once more. The
    // look (mode 3) shows the line on a locked layer too.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (select("", 4, 0, nullptr) != resultOk || select("", 0, 3, nullptr) != resultOk)
            continue;
        const resbuf_16* first = next(1);
        if (!first || !sameObject(made, first) || next(0))
            continue;
        // The line is the command's own: on a layer the user locked (layer 0
        // under the line) that layer is unlocked for its erase alone.
        const std::string locked = lockedLayerOf(first);
        auto send = service<export2d::slotSendCommand>();
        if (locked.empty() || !send)
            return select("", 0, 4, nullptr) == resultOk;
        send(("_-LAYER\n_U\n" + locked + "\n\n").c_str());
        const bool erased = select("", 4, 0, nullptr) == resultOk && select("", 0, 4, nullptr) == resultOk;
        send(("_-LAYER\n_LO\n" + locked + "\n\n").c_str());
        return erased;
    }
    return false;
}

} // namespace ts2d270
