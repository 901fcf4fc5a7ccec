/*
 * Creates, writes and reads the data that marks entities as belonging together. An id comes from
 * the local time and is made unique within the process; the writer wraps it with its numbers in a
 * braced block on an entity's list, and the reader collects them again by group code. Values and
 * reals come back in written order, since their position is what gives them meaning.
 */
#include "modules/zovov/shared/association.h"

#include "common/resbuf.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace zovov {

void FormatTimeStamp(const std::tm* t, char* out, size_t size) {
    if (t)
        std::snprintf(out, size, "%d/%d/%d %d:%d:%d", t->tm_mday, t->tm_mon + 1, t->tm_year + 1900,
                      t->tm_hour, t->tm_min, t->tm_sec);
    else
        std::snprintf(out, size, "%d/%d/%d %d:%d:%d", 0, 0, 0, -1, -1, -1);
}

// A null local time still yields a usable id, because the fixed stamp gets suffixes like any
// other. A stamp "5/3/2024 9:7:2" issued twice gives itself, then "5/3/2024 9:7:2-2".
void NewAssociationId(char out[assocIdSize]) {
    // Two descriptions drawn within one second would otherwise share an id
    // and the edit would mix their entities.
    static std::set<std::string> issued;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[assocIdSize];
    FormatTimeStamp(localtime_r(&now, &local) ? &local : nullptr, stamp, sizeof stamp);
    std::string id = stamp;
    for (int n = 2; issued.count(id); ++n)
        id = std::string(stamp) + "-" + std::to_string(n);
    issued.insert(id);
    CopyBounded(out, assocIdSize, id.c_str());
}

// The block is completed on its own and spliced in last, so a failure halfway leaves the caller's
// list and tail as they were.
bool AppendAssociationBlock(resbuf_16** tail, const char* id, std::initializer_list<short> values,
                            std::initializer_list<double> reals, const char* app) {
    resbuf_16* block = buildList(1001, app, 1002, "{", 1000, id ? id : "", LIST_END);
    if (!block)
        return false;
    resbuf_16* last = block;
    while (last->next)
        last = last->next;
    // Once one link fails, the ok && chains build no further nodes, and the block stays a proper
    // list that one call can free.
    auto link = [&](resbuf_16* node) {
        if (!node)
            return false;
        last->next = node;
        last = node;
        return true;
    };
    bool ok = true;
    for (short v : values)
        ok = ok && link(buildList(1070, v, LIST_END));
    for (double r : reals)
        ok = ok && link(buildList(1040, r, LIST_END));
    ok = ok && link(buildList(1002, "}", LIST_END));
    if (!ok) {
        freeResbufList(block);
        return false;
    }
    if (*tail)
        (*tail)->next = block;
    *tail = last;
    return true;
}

AssociationData ReadAssociation(const resbuf_16* list, const char* app) {
    AssociationData data;
    const resbuf_16* n = list;
    for (; n; n = n->next)
        if (n->code == 1001 && n->value.text && std::strcmp(n->value.text, app) == 0)
            break;
    if (!n)
        return data;
    data.found = true;
    bool haveId = false;
    // A following 1001 also ends the block, so one without its closing brace cannot absorb another
    // application's data.
    for (n = n->next; n && n->code != 1001; n = n->next) {
        if (n->code == 1002 && n->value.text && std::strcmp(n->value.text, "}") == 0)
            break;
        // Only the first 1000 is the id, even when empty; later strings are ignored.
        if (n->code == 1000 && !haveId) {
            haveId = true;
            data.id = n->value.text ? n->value.text : "";
        } else if (n->code == 1070) {
            data.values.push_back(static_cast<short>(n->value.i32));
        } else if (n->code == 1040) {
            data.reals.push_back(n->value.real);
        }
    }
    return data;
}

} // namespace zovov
