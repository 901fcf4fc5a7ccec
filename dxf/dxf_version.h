#pragma once
// The format level of a DXF stream ("AC1015" gives 1015), followed group by
// group as the readers and writers go: the value of $ACADVER sets it. Texts
// are code page 1250 up to level 1020 and UTF-8 above; binary group codes are
// one byte before level 1012.

#include "common/resbuf.h"
#include "platform/text/number.h"

#include <climits>
#include <cstdlib>
#include <cstring>

class dxfDBase;

struct DxfVersionTracker {
    int level = 0;    // 0 until $ACADVER's value is seen
    bool due = false; // the group before was (9, "$ACADVER")

    // Called for each group in stream order (inline: every group passes here).
    void see(const resbuf_16* g) {
        if (due) {
            due = false;
            const char* t = dxfGroupKind(g->code) == kindText && g->value.text ? g->value.text : "";
            // Overflowing digits are no level, as letters are.
            int v = std::strlen(t) > 2
                        ? int(plat::text::parseLeadingInteger(t + 2, nullptr, INT_MIN, INT_MAX).value_or(0))
                        : 0;
            level = v ? v : 2; // a value with no number: an old level, not "unknown"
            return;
        }
        if (g->code == 9 && g->value.text && std::strcmp(g->value.text, "$ACADVER") == 0)
            due = true;
    }
};

// Groups that a file below level 1010 has no place for: subclass markers
// (100), application groups (102 "{..." to 102 "}") and references to objects
// (330 to 369). Records made for newer levels carry them; readers of the old
// format take a record as one flat run of groups and misread what follows a
// marker (a table record's name, an attribute's tag and text). One filter per
// record, asked for each of its groups in order.
struct DxfOldFormatGroups {
    bool inAppGroup = false;

    static bool applies(int level) { return level > 0 && level < 1010; }

    bool leavesOut(const resbuf_16* g) {
        if (g->code == 102) {
            const char* t = dxfGroupKind(102) == kindText ? g->value.text : nullptr;
            inAppGroup = t && t[0] == '{';
            return true;
        }
        return inAppGroup || g->code == 100 || (g->code >= 330 && g->code <= 369);
    }
};

// The level a database will be written at: its HEADER's $ACADVER, 0 when it has none.
int dxfFormatLevel(dxfDBase* db);
