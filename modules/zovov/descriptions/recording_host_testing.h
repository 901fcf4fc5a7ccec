#pragma once
// For the tests of the module's writers: a host that records every list it
// is handed (a copy, its group codes and which output took it) and answers
// `answer` (only to call number `failAt` when that is not 0), with the
// stand-in companion (fake_companion_testing.h) telling `hostKind` through slot 74.
// No arrowhead block is in its drawing.

#include "common/resbuf.h"
#include "modules/zovov/descriptions/fake_companion_testing.h"
#include "modules/zovov/shared/zovov_app.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zovov::recording_host {

// Frees a list the test was handed.
struct ListOwner {
    resbuf_16* list;
    ~ListOwner() { freeResbufList(list); }
};

struct Made {
    std::string to; // "bin" or "txt"
    std::vector<int> codes;
    resbuf_16* list;
};
inline std::vector<Made> made;
inline int answer = resultOk;
inline std::size_t failAt = 0;
inline int hostKind = 0;

inline void clearMade() {
    for (Made& m : made)
        freeResbufList(m.list);
    made.clear();
}
inline int record(const resbuf_16* l, const char* to) {
    made.push_back({to, {}, copyResbufList(l)});
    for (const resbuf_16* n = l; n; n = n->next)
        made.back().codes.push_back(n->code);
    return failAt == 0 || made.size() == failAt ? answer : resultOk;
}
inline int recordBin(const resbuf_16* l) {
    return record(l, "bin");
}
inline int recordTxt(const resbuf_16* l) {
    return record(l, "txt");
}
inline int fakeHostKind() {
    return hostKind;
}
inline resbuf_16* noBlocks(int) {
    return nullptr;
}

// Makes the module talk to this host, in companion mode, with nothing recorded.
inline void install() {
    clearMade();
    answer = resultOk;
    failAt = 0;
    hostKind = 0;
    host = HostFunctions{};
    host.alt_entmake_bin = recordBin;
    host.alt_entmake_txt = recordTxt;
    host.alt_blknext = noBlocks;
    installFakeCompanion();
    export2d::setSlot<74>(fakeCompanionTable.slots, fakeHostKind);
    theApp().companionMode = true;
}
inline void uninstall() {
    clearMade();
    host = HostFunctions{};
    removeFakeCompanion();
    theApp().companionMode = false;
}

} // namespace zovov::recording_host
