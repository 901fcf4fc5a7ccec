#include "modules/zovov/shared/arrowheads.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/msgbox/msgbox.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>

namespace zovov {

namespace {

struct Arrowhead {
    const char* comboText;
    const char* block;
};

const Arrowhead arrowheads[] = {
    {"Žádné", "_NONE"},
    {"Uzavřené", "_CLOSED"},
    {"Tečky", "_DOT"},
    {"Uzavř. vyplněné", "."},
    {"Uzavř. prázdné", "_CLOSEDBLANK"},
    {"Sklopené", "_OBLIQUE"},
    {"Stav. čárky", "_ARCHTICK"},
    {"Otevřené", "_OPEN"},
    {"Indikace počátku", "_ORIGIN"},
    {"Pravý úhel", "_OPEN90"},
    {"Otevřené 30", "_OPEN30"},
    {"Tečky prázdné", "_DOTBLANK"},
    {"Tečky malé", "_DOTSMALL"},
    {"Vyplněný obdélník", "_BOXFILLED"},
    {"Obdélník", "_BOXBLANK"},
    {"Vz. vyplněný trojúhelník", "_DATUMFILLED"},
    {"Vz. trojúhelník", "_DATUMBLANK"},
    {"Integrál", "_INTEGRAL"},
};
constexpr int namedCount = static_cast<int>(sizeof arrowheads / sizeof arrowheads[0]);

} // namespace

const char* ArrowComboText(int index) {
    if (index == 18)
        return "Vxline";
    return index >= 0 && index < namedCount ? arrowheads[index].comboText : nullptr;
}

const char* ArrowBlockName(int index) {
    return index >= 0 && index < namedCount ? arrowheads[index].block : nullptr;
}

void ArrowIndexToBlockName(const double first[3], const double second[3], int index, char* name) {
    if (index >= 0 && index < namedCount) {
        std::strcpy(name, arrowheads[index].block);
    } else if (index == 18) {
        bool right = first[0] > second[0];
        bool up = first[1] < second[1];
        std::strcpy(name, up == right ? "_VXLINE1" : "_VXLINE2");
    }
}

void ArrowNameToBlockName(char* name) {
    for (const Arrowhead& a : arrowheads)
        if (strcasecmp(name, a.comboText) == 0) {
            std::strcpy(name, a.block);
            return;
        }
    std::strcpy(name, "_VXLINE2");
}

namespace {

// The arrow blocks this command made in its output, by name: the picked
// drawing does not hold them yet.
std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> madeBlocks(
    [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });

// Whether the host can tell which blocks the drawing holds.
bool canLookUpBlocks(const CZovovApp& app) {
    return app.companionMode ? host.alt_blknext != nullptr : host.GetBlockHandle != nullptr;
}

// The handle of the block record named `blockName` in the drawing (100 bytes).
bool drawingBlockHandle(const CZovovApp& app, const char* blockName, char* handle) {
    handle[0] = 0;
    if (!app.companionMode) {
        if (host.GetBlockHandle)
            host.GetBlockHandle(blockName, handle);
        handle[99] = 0;
    } else if (host.alt_blknext) {
        // The owner handle (330) comes before the name (2) in a block
        // definition; the remembered one is not cleared between definitions.
        char owner330[100] = {};
        for (resbuf_16* record = host.alt_blknext(1); record; record = host.alt_blknext(0)) {
            // The companion's cursor puts the record's entity name (-1) in front.
            resbuf_16* def = record->code == -1 ? record->next : record;
            if (!def || def->code != 0 || !def->value.text || std::strcmp(def->value.text, "BLOCK") != 0)
                continue;
            for (resbuf_16* n = def; n; n = n->next) {
                if (n->code == 330 && n->value.text) {
                    CopyBounded(owner330, sizeof owner330, n->value.text);
                } else if (n->code == 2 && n->value.text && strcasecmp(n->value.text, blockName) == 0) {
                    CopyBounded(handle, 100, owner330);
                    return handle[0] != 0;
                }
            }
        }
    }
    return handle[0] != 0;
}

// Defines one of the system's own arrow blocks in the command's binary
// output, in the CAD's arrowhead size 1 with the tip at the origin: the line
// of the leader's last segment ends in a tick back to one side.
bool makeOwnBlock(const char* blockName, char* handle) {
    auto make = export2d::slot<export2d::slotBlkMakeBinHandle>(vxmodule::hostTable());
    if (!make)
        return false;
    const bool first = strcasecmp(blockName, "_VXLINE1") == 0;
    double tip[3] = {0, 0, 0}, back[3] = {-1, first ? 1.0 : -1.0, 0};
    resbuf_16* tick = buildList(0, "LINE", 8, "0", 62, 0, 10, tip, 11, back, LIST_END);
    if (!tick)
        return false;
    char name[256] = {}; // the maker's name buffer
    char record[24] = {};
    const bool made = make(0, blockName, 0, 0.0, 0.0, 0.0) == resultOk && make(1, tick) == resultOk &&
                      make(2, name, reinterpret_cast<std::intptr_t>(record), nullptr) == resultOk &&
                      record[0];
    freeResbufList(tick);
    if (made)
        CopyBounded(handle, 100, record);
    return made;
}

} // namespace

bool IsOwnArrowBlock(const char* blockName) {
    return blockName && (strcasecmp(blockName, "_VXLINE1") == 0 || strcasecmp(blockName, "_VXLINE2") == 0);
}

void ForgetMadeArrowBlocks() {
    madeBlocks.clear();
}

bool ProvideArrowBlock(const CZovovApp& app, const char* blockName) {
    if (!blockName || !blockName[0] || blockName[0] == '.' || strcasecmp(blockName, "_NONE") == 0)
        return true;
    char handle[100];
    // A host that cannot say leaves it to the writer.
    if (!canLookUpBlocks(app) || drawingBlockHandle(app, blockName, handle) || madeBlocks.count(blockName))
        return true;
    if (!IsOwnArrowBlock(blockName) || !makeOwnBlock(blockName, handle))
        return false;
    madeBlocks[blockName] = handle;
    return true;
}

bool GetArrowBlockHandle(const CZovovApp& app, std::uint64_t owner, const char* blockName, char* handle) {
    handle[0] = 0;
    if (std::strcmp(blockName, "_NONE") == 0)
        return false;
    if (blockName[0] == '.')
        return true;
    if (drawingBlockHandle(app, blockName, handle))
        return true;
    if (auto made = madeBlocks.find(blockName); made != madeBlocks.end()) {
        CopyBounded(handle, 100, made->second.c_str());
        return true;
    }
    char text[300];
    std::snprintf(text, sizeof text, ZovovText(textBlockMissing), blockName);
    ShowModuleBox(owner, *ZovovText(textBlockMissing) ? text : "", "", plat::MB_OK);
    return false;
}

} // namespace zovov
