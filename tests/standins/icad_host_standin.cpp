// Stand-in of the CAD-resident host inside the other CAD (see icad_host_testing.h).

#include "tests/standins/icad_host_testing.h"

#include "common/export2d.h"
#include "common/resbuf.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Plays the host side that a module under test talks to, through named exports and through a table
// of function slots. Both routes read and write one shared state, which the test sets up and
// inspects through the control structure. The usual order is reset, set the answers, let the
// module run, then read the recorded entities and the log; nothing here locks the state.
#define VX_STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Owns the lists in `made`, which the destructor frees, so copying is disabled: two copies would
// free the same lists twice. The pointers in `picked` are only borrowed.
struct State {
    std::vector<resbuf_16*> picked;
    size_t cursor = 0;
    int hostKind = 0;
    std::string currentLayer = "0";
    std::string profile;
    int units = 0;
    double scale = 0;
    std::uint64_t window = 0;
    // A negative value means that no maker call is refused.
    int okCalls = -1;
    int makerCalls = 0;
    int eofResult = resultOk;
    std::string dimStyle = "VX-POPISY";
    std::vector<std::pair<std::string, resbuf_16*>> made;
    std::map<std::string, std::string> blockHandles;
    std::string log;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { forgetMade(); }
    void forgetMade() {
        for (auto& m : made)
            freeResbufList(m.second);
        made.clear();
    }
};

State& state() {
    static State s;
    return s;
}

void logLine(const std::string& line) {
    state().log += line + "\n";
}

// Puts back the same values as the member initializers above, so a default changed there must be
// changed here too. The made lists are freed before anything else, while the picked ones are
// merely dropped.
void reset() {
    State& s = state();
    s.forgetMade();
    s.picked.clear();
    s.cursor = 0;
    s.hostKind = 0;
    s.currentLayer = "0";
    s.profile.clear();
    s.units = 0;
    s.scale = 0;
    s.window = 0;
    s.okCalls = -1;
    s.makerCalls = 0;
    s.eofResult = resultOk;
    s.dimStyle = "VX-POPISY";
    s.blockHandles.clear();
    s.log.clear();
}

// Common path of the three entity makers; `channel` records which one was used. Refused calls
// count as well: with `okCalls` 2 the first two calls succeed, and the third and later ones return
// an error and record nothing.
int make(const char* channel, const resbuf_16* list) {
    State& s = state();
    ++s.makerCalls;
    if (s.okCalls >= 0 && s.makerCalls > s.okCalls)
        return resultError;
    // Keeps a copy, so the record does not depend on what the caller does with its list
    // afterwards.
    s.made.emplace_back(channel, copyResbufList(list));
    return resultOk;
}

// ---- the module API table's services

void dxfHeaderBin() {
    logLine("DXF_HEADER_BIN");
}
int dxfEofBin(int mode) {
    logLine("DXF_EOF_BIN " + std::to_string(mode));
    return state().eofResult;
}
export2d::Window getAcadWindow() {
    return state().window;
}
// The pointer leads into the stored layer name and holds only until the layer is changed or reset.
const char* getVarStr(const char* name) {
    return name && std::strcmp(name, "CLAYER") == 0 ? state().currentLayer.c_str() : nullptr;
}
double getDrawingScale() {
    return state().scale;
}
int getDrawingUnits() {
    return state().units;
}
void setAcadEnv(const char* name, const char* value) {
    logLine(std::string("SetAcadEnv ") + (name ? name : "") + " " + (value ? value : ""));
}
int getHostKind() {
    return state().hostKind;
}
int setCurrentLayer(const char* layer) {
    logLine(std::string("SetCurrentLayer ") + (layer ? layer : ""));
    if (layer)
        state().currentLayer = layer;
    return resultOk;
}
int getProfilePathSlot(int, char* buffer, int size);

// The initializers are positional, so their order must follow the members of the structure.
IcadHostControl control = {
    reset,
    [](resbuf_16* const* lists, int count) {
        // Copies the pointers and not the lists, so the test must keep the lists alive while the
        // module walks them.
        state().picked.assign(lists, lists + count);
        state().cursor = 0;
    },
    [](int kind) { state().hostKind = kind; },
    [](const char* layer) { state().currentLayer = layer ? layer : ""; },
    [](const char* folder) { state().profile = folder ? folder : ""; },
    [](int units, double scale, std::uint64_t window) {
        state().units = units;
        state().scale = scale;
        state().window = window;
    },
    [](int okCalls) {
        // The limit counts from this moment, not from the last reset.
        state().okCalls = okCalls;
        state().makerCalls = 0;
    },
    [](int result) { state().eofResult = result; },
    [] { return static_cast<int>(state().made.size()); },
    [](int i) { return state().made.at(static_cast<size_t>(i)).first.c_str(); },
    [](int i) { return static_cast<const resbuf_16*>(state().made.at(static_cast<size_t>(i)).second); },
    [] { return state().log.c_str(); },
};

} // namespace

VX_STANDIN_EXPORT IcadHostControl* GetIcadHostControl() {
    return &control;
}

// ---- the exports the module binds by name

VX_STANDIN_EXPORT resbuf_16* alt_entnext(int restart) {
    // With two picked lists, successive calls give the first, the second, then null until a
    // nonzero `restart` rewinds.
    State& s = state();
    if (restart)
        s.cursor = 0;
    return s.cursor < s.picked.size() ? s.picked[s.cursor++] : nullptr;
}

VX_STANDIN_EXPORT int alt_entmake(const resbuf_16* list) {
    return make("plain", list);
}

VX_STANDIN_EXPORT int alt_entmake_txt(const resbuf_16* list) {
    return make("txt", list);
}

VX_STANDIN_EXPORT int alt_entmake_bin(const resbuf_16* list) {
    return make("bin", list);
}

VX_STANDIN_EXPORT void err_message(const char* text) {
    logLine(std::string("err_message ") + (text ? text : ""));
}

VX_STANDIN_EXPORT int GetProfilePath(int, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Cuts a path that is too long and still terminates it; the result is the length stored, so a
    // ten-character path in a buffer of 4 gives 3.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", state().profile.c_str());
    return static_cast<int>(std::strlen(buffer));
}

// Each block name gets a handle of its own, the same on every ask.
VX_STANDIN_EXPORT bool GetBlockHandle(const char* name, char* handle) {
    std::string key = name ? name : "";
    logLine("GetBlockHandle " + key);
    auto& handles = state().blockHandles;
    auto it = handles.find(key);
    if (it == handles.end()) {
        char text[32];
        // The number is the count of names known so far, in hexadecimal: the first name gets 1A0,
        // the eleventh 1AA, the seventeenth 1A10. A reset starts again at 1A0.
        std::snprintf(text, sizeof text, "1A%X", static_cast<unsigned>(handles.size()));
        it = handles.emplace(key, text).first;
    }
    std::snprintf(handle, 100, "%s", it->second.c_str());
    return true;
}

VX_STANDIN_EXPORT void GetDimstyle(char* name) {
    std::snprintf(name, 260, "%s", state().dimStyle.c_str());
}

namespace {
int getProfilePathSlot(int flag, char* buffer, int size) {
    return GetProfilePath(flag, buffer, size);
}
} // namespace

VX_STANDIN_EXPORT void** GetExport2D() {
    // Filled once, on the first call, and static so that the returned pointer stays valid. Slots
    // not set here keep their zero value.
    static export2d::Table table = [] {
        export2d::Table t{};
        export2d::setSlot<export2d::slotDxfHeaderBin>(t.slots, dxfHeaderBin);
        export2d::setSlot<export2d::slotDxfEofBin>(t.slots, dxfEofBin);
        export2d::setSlot<export2d::slotGetAcadWindow>(t.slots, getAcadWindow);
        export2d::setSlot<export2d::slotGetVarStr>(t.slots, getVarStr);
        export2d::setSlot<export2d::slotGetDrawingScale>(t.slots, getDrawingScale);
        export2d::setSlot<export2d::slotGetDrawingUnits>(t.slots, getDrawingUnits);
        export2d::setSlot<export2d::slotSetAcadEnv>(t.slots, setAcadEnv);
        export2d::setSlot<export2d::slotGetProfilePath>(t.slots, getProfilePathSlot);
        export2d::setSlot<export2d::slotGetHostKind>(t.slots, getHostKind);
        export2d::setSlot<export2d::slotSetCurrentLayer>(t.slots, setCurrentLayer);
        return t;
    }();
    return table.slots;
}
