#include "modules/zovov/shared/arrowheads.h"

#include "common/resbuf.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/msgbox/msgbox.h"

#include <cstdio>
#include <cstring>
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

bool GetArrowBlockHandle(const CZovovApp& app, std::uint64_t owner, const char* blockName, char* handle) {
    handle[0] = 0;
    if (std::strcmp(blockName, "_NONE") == 0)
        return false;
    if (blockName[0] == '.')
        return true;
    if (!app.companionMode) {
        if (host.GetBlockHandle)
            host.GetBlockHandle(blockName, handle);
        handle[99] = 0;
    } else if (host.alt_blknext) {
        // The owner handle (330) comes before the name (2) in a block
        // definition; the remembered one is not cleared between definitions.
        char owner330[100] = {};
        bool found = false;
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
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }
    if (handle[0])
        return true;
    char text[300];
    std::snprintf(text, sizeof text, ZovovText(textBlockMissing), blockName);
    plat::messageBox(owner, text, "", plat::MB_OK);
    return false;
}

} // namespace zovov
