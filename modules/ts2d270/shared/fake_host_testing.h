#pragma once
// For the module's unit tests: the shared fake host
// (tests/support/fake_host_testing.h) with the module bound to it and its
// resource module loaded from the build tree.
//
//   vxtest::TempRuntimeRoot root;
//   fake_host::Installed host;
//   fake_host::picks = {{{10, 20, 0}}, {{30, 20, 0}}};
//   ... the code under test ...
//   EXPECT_EQ(fake_host::sessions.size(), 1u);

#include "modules/ts2d270/shared/ts2d270_app.h"
#include "tests/support/fake_host_testing.h"
#include "tests/support/temp_root.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace ts2d270::fake_host {

using namespace vxtest::fake_host;

// Points the module at the table again (a new DescContext clears the pointer).
inline void attach() {
    setApi(table.slots);
}

// The fake's variables, and a handle seed: a CAD whose inserts the host sees
// (the module looks for its objects in the drawing only where it does not).
inline const char* getVarStrWithSeed(const char* name) {
    return std::strcmp(name, "HANDSEED") == 0 ? "20000" : getVarStr(name);
}

// The fake host for one test with the module bound to it.
struct Installed : vxtest::fake_host::Installed {
    Installed() {
        export2d::setSlot<export2d::slotGetVarStr>(table.slots, getVarStrWithSeed);
        setApi(table.slots);
        shell().resourceOverride = vxtest::buildDir() / "bin" / "Ts2D270.vxr";
        moduleState().resources = plat::loadResourceModule(vxtest::buildDir() / "bin" / "Ts2D270.vxr");
    }
    ~Installed() {
        setApi(nullptr);
        shell().resourceOverride.clear();
    }
};

// The selection service as the host runs it, call by call: each call
// answers the next of `answers` (5100 and the input kept when none is left)
// and leaves the input as that answer says; the input's counts and its
// reset and make services (which the module uses to tell an export that
// came empty) answer from the same input.
namespace selection {
struct Answer {
    enum Input {
        kept,      // as it was (a selection, or a script the CAD did not run)
        replaced,  // the export loaded: `lists`
        cameEmpty, // an export without objects loaded (its tables only)
        dropped    // no file came: the host dropped the input
    };
    Answer() = default;
    Answer(int r, Input i = kept, std::vector<const resbuf_16*> l = {})
        : result(r), input(i), lists(std::move(l)) {}
    int result = resultOk;
    Input input = kept;
    std::vector<const resbuf_16*> lists;
};
inline std::deque<Answer> answers;
inline int blocks = 2;                 // the input's block records (none: no input at all)
inline bool templateRead = true;       // a reset makes an empty input (its template read)
inline std::vector<std::string> calls; // "method mode", and the point of a crossing: "6 0 x,y"

inline int select(const void*, int method, int mode, double* point) {
    std::string call = std::to_string(method) + " " + std::to_string(mode);
    if (method == 6 && point)
        call += " " + std::to_string(long(std::lround(point[0]))) + "," +
                std::to_string(long(std::lround(point[1])));
    calls.push_back(call);
    selections.push_back(std::to_string(method) + " " + std::to_string(mode));
    Answer a;
    if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
    }
    if (a.input == Answer::replaced)
        input = a.lists, blocks = 2;
    else if (a.input == Answer::cameEmpty)
        input.clear(), blocks = 2;
    else if (a.input == Answer::dropped)
        input.clear(), blocks = 0;
    cursor = 0;
    return a.result;
}
inline int entityCount() {
    return static_cast<int>(input.size());
}
inline int blockCount() {
    return blocks;
}
inline int reset() {
    if (!templateRead)
        return resultFailed;
    input.clear();
    blocks = 2;
    return resultOk;
}
inline int make(const resbuf_16* list) {
    if (list)
        input.push_back(keep(copyResbufList(list)));
    return resultOk;
}

// The table's selection service and the input's services made these.
inline void install() {
    answers.clear();
    calls.clear();
    blocks = 2;
    templateRead = true;
    using namespace export2d;
    setSlot<slotSelectObjects>(table.slots, select);
    setSlot<slotGetDxfInEntityCount>(table.slots, entityCount);
    setSlot<slotGetDxfInBlockCount>(table.slots, blockCount);
    setSlot<slotResetDxfIn>(table.slots, reset);
    setSlot<slotEntMakeDxfIn>(table.slots, make);
}
} // namespace selection

} // namespace ts2d270::fake_host
