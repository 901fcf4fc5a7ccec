#pragma once
// For the module's unit tests: a host whose module API table answers from
// scripted values and records what the module hands it. `install` empties
// the script and the record, makes the module find this host and its table,
// and loads the module's resource module from the build tree; the profile
// folders are Windows paths below the test's runtime root.
//
//   vxtest::TempRuntimeRoot root;
//   fake_host::Installed host;
//   fake_host::points = {{10, 20, 0}, {30, 20, 0}};
//   ... the code under test ...
//   EXPECT_EQ(fake_host::sessions.size(), 1u);

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "tests/support/temp_root.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace ts2d270::fake_host {

using Point = std::array<double, 3>;

// One pick: the point and the answer (5100 unless given).
struct Pick {
    Point point{};
    int result = resultOk;
};

// One committed output session: the entity lists and block definitions it got.
struct Block {
    std::string name;
    std::vector<resbuf_16*> lists;
};
struct Session {
    std::vector<resbuf_16*> lists;
    std::vector<Block> blocks;
    bool committed = false;
};

inline export2d::Table table{};
inline std::deque<Pick> picks;
inline std::vector<std::string> prompts;    // every GetPoint prompt, in order
inline std::vector<const double*> bases;    // and whether it had a base point (null: none)
inline std::vector<std::string> selections; // "method mode" of every SelectObjects
inline int selectResult = resultOk;
inline std::vector<resbuf_16*> input;         // what alt_entnext walks
inline std::vector<resbuf_16*> appendedInput; // loaded by a selection with mode 4
inline size_t cursor = 0;
inline std::map<std::string, resbuf_16> vars;
inline std::string clayer = "0";
inline double drawingScale = 50;
inline int drawingUnits = 1000;
inline std::vector<std::string> textStyles;
inline std::vector<const char*> textStylePointers;
inline std::string currentTextStyle;
inline std::vector<std::string> linetypes;
inline std::string profile = "C:\\Users\\user\\Profile";
inline std::string commonProfile = "C:\\ProgramData\\Vornex";
inline std::string libraryFolder; // empty: GetLibraryPath(23) answers false
inline std::vector<Session> sessions;
inline bool open = false;
// The UCS: origin and X, Y axes in world coordinates (a plane rotation and move).
inline Point ucsOrigin{0, 0, 0};
inline double ucsAngle = 0;

inline int getPoint(const double* base, const char* prompt, double* out) {
    prompts.emplace_back(prompt ? prompt : "");
    bases.push_back(base);
    if (picks.empty())
        return resultCancel;
    Pick p = picks.front();
    picks.pop_front();
    std::memcpy(out, p.point.data(), sizeof p.point);
    return p.result;
}
inline int ucsToWcs(double* p, int vector) {
    double c = std::cos(ucsAngle), s = std::sin(ucsAngle);
    double x = p[0] * c - p[1] * s, y = p[0] * s + p[1] * c;
    p[0] = x + (vector ? 0 : ucsOrigin[0]);
    p[1] = y + (vector ? 0 : ucsOrigin[1]);
    p[2] += vector ? 0 : ucsOrigin[2];
    return resultOk;
}
inline int wcsToUcs(double* p, int vector) {
    double x = p[0] - (vector ? 0 : ucsOrigin[0]), y = p[1] - (vector ? 0 : ucsOrigin[1]);
    double c = std::cos(ucsAngle), s = std::sin(ucsAngle);
    p[0] = x * c + y * s;
    p[1] = -x * s + y * c;
    p[2] -= vector ? 0 : ucsOrigin[2];
    return resultOk;
}
inline int selectObjects(const void*, int method, int mode, double*) {
    selections.push_back(std::to_string(method) + " " + std::to_string(mode));
    if (selectResult == resultOk && mode == 4)
        input.insert(input.end(), appendedInput.begin(), appendedInput.end()), appendedInput.clear();
    return selectResult;
}
inline resbuf_16* entNext(int restart) {
    if (restart)
        cursor = 0;
    return cursor < input.size() ? input[cursor++] : nullptr;
}
// A point variable asked for as a 2D point loses its z, as a host converts it.
inline resbuf_16* getVar(const char* name, int type) {
    static resbuf_16 answer;
    auto it = vars.find(name);
    if (it == vars.end())
        return nullptr;
    answer = it->second;
    if (type == typePoint2d && answer.code == typePoint3d)
        answer.code = typePoint2d, answer.value.point[2] = 0;
    return &answer;
}
inline const char* getVarStr(const char* name) {
    return std::strcmp(name, "CLAYER") == 0 ? clayer.c_str() : nullptr;
}
inline double getScale() {
    return drawingScale;
}
inline int getUnits() {
    return drawingUnits;
}
inline const char* const* getTextStyles(int* count) {
    textStylePointers.clear();
    for (const std::string& s : textStyles)
        textStylePointers.push_back(s.c_str());
    textStylePointers.push_back(nullptr);
    if (count)
        *count = static_cast<int>(textStyles.size());
    return textStylePointers.data();
}
inline const char* getCurrentTextStyle() {
    return currentTextStyle.c_str();
}
inline bool getLinetype(int i, char* name, int size, char*, int) {
    if (i < 0 || static_cast<size_t>(i) >= linetypes.size())
        return false;
    std::snprintf(name, static_cast<size_t>(size), "%s", linetypes[static_cast<size_t>(i)].c_str());
    return true;
}
inline int getProfilePath(int flag, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", flag ? commonProfile.c_str() : profile.c_str());
    return 1;
}
inline bool getLibraryPath(int index, char* buffer, int size) {
    const bool configured = index == 23 && !libraryFolder.empty();
    std::snprintf(buffer, static_cast<size_t>(size), "%s",
                  configured ? libraryFolder.c_str() : profile.c_str());
    return configured;
}
inline export2d::Window getWindow() {
    return 0x77;
}
inline const char* appTitle() {
    return "VORNEX LT";
}
inline void dxfHeaderBin() {
    sessions.emplace_back();
    open = true;
}
inline void dxfEofBin(int mode) {
    if (open && mode == 1)
        sessions.back().committed = true;
    open = false;
}
inline int entMakeBin(const resbuf_16* list) {
    if (!open)
        return resultError;
    if (list)
        sessions.back().lists.push_back(copyResbufList(list));
    return resultOk;
}
inline int blkMakeBin(int phase, ...) {
    if (!open)
        return resultError;
    va_list args;
    va_start(args, phase);
    int r = resultOk;
    if (phase == 0) {
        const char* name = va_arg(args, const char*);
        sessions.back().blocks.push_back({name ? name : "", {}});
    } else if (phase == 1) {
        const resbuf_16* list = va_arg(args, const resbuf_16*);
        if (sessions.back().blocks.empty())
            r = resultFailed;
        else
            sessions.back().blocks.back().lists.push_back(copyResbufList(list));
    } else if (phase == 2) {
        char* buffer = va_arg(args, char*);
        if (buffer && !sessions.back().blocks.empty())
            std::snprintf(buffer, 260, "%s", sessions.back().blocks.back().name.c_str());
    } else {
        r = resultFailed;
    }
    va_end(args);
    return r;
}
inline void** findTable() {
    return table.slots;
}

inline void clearLists(std::vector<resbuf_16*>& lists) {
    for (resbuf_16* l : lists)
        freeResbufList(l);
    lists.clear();
}
inline void clear() {
    for (Session& s : sessions) {
        clearLists(s.lists);
        for (Block& b : s.blocks)
            clearLists(b.lists);
    }
    sessions.clear();
    clearLists(input);
    clearLists(appendedInput);
    vars.clear();
    picks.clear();
    prompts.clear();
    bases.clear();
    selections.clear();
    selectResult = resultOk;
    cursor = 0;
    open = false;
}

// Sets a variable the host answers GetVar with (a point of three reals).
inline void setPointVar(const std::string& name, Point p) {
    resbuf_16 v{};
    v.code = typePoint3d;
    std::memcpy(v.value.point, p.data(), sizeof p);
    vars[name] = v;
}
inline void setRealVar(const std::string& name, double x) {
    resbuf_16 v{};
    v.code = typeReal;
    v.value.real = x;
    vars[name] = v;
}

// Points the module at the table again (a new DescContext clears the pointer).
inline void attach() {
    setApi(table.slots);
}

// The fake host for one test: installed on construction, removed on destruction.
struct Installed {
    Installed() {
        clear();
        table = {};
        export2d::setSlot<export2d::slotGetPoint>(table.slots, getPoint);
        export2d::setSlot<export2d::slotUcsToWcs>(table.slots, ucsToWcs);
        export2d::setSlot<export2d::slotWcsToUcs>(table.slots, wcsToUcs);
        export2d::setSlot<export2d::slotSelectObjects>(table.slots, selectObjects);
        export2d::setSlot<export2d::slotAltEntNext>(table.slots, entNext);
        export2d::setSlot<export2d::slotGetVar>(table.slots, getVar);
        export2d::setSlot<export2d::slotGetVarStr>(table.slots, getVarStr);
        export2d::setSlot<export2d::slotGetDrawingScale>(table.slots, getScale);
        export2d::setSlot<export2d::slotGetDrawingUnits>(table.slots, getUnits);
        export2d::setSlot<export2d::slotGetTextStyles>(table.slots, getTextStyles);
        export2d::setSlot<export2d::slotGetCurrentTextStyle>(table.slots, getCurrentTextStyle);
        export2d::setSlot<export2d::slotGetLinetypeByIndex>(table.slots, getLinetype);
        export2d::setSlot<export2d::slotGetProfilePath>(table.slots, getProfilePath);
        export2d::setSlot<export2d::slotGetLibraryPath>(table.slots, getLibraryPath);
        export2d::setSlot<export2d::slotGetAcadWindow>(table.slots, getWindow);
        export2d::setSlot<export2d::slotGetAppTitle>(table.slots, appTitle);
        export2d::setSlot<export2d::slotDxfHeaderBin>(table.slots, dxfHeaderBin);
        export2d::setSlot<export2d::slotDxfEofBin>(table.slots, dxfEofBin);
        export2d::setSlot<export2d::slotAltEntMakeBin>(table.slots, entMakeBin);
        export2d::setSlot<export2d::slotAltBlkMakeBin>(table.slots, blkMakeBin);
        drawingScale = 50;
        drawingUnits = 1000;
        clayer = "0";
        textStyles.clear();
        currentTextStyle.clear();
        linetypes.clear();
        libraryFolder.clear();
        ucsOrigin = {0, 0, 0};
        ucsAngle = 0;
        vxmodule::setHostTableFinder(findTable);
        setApi(table.slots);
        shell().resourceOverride = vxtest::buildDir() / "bin" / "Ts2D270.vxr";
        moduleState().resources = plat::loadResourceModule(vxtest::buildDir() / "bin" / "Ts2D270.vxr");
    }
    ~Installed() {
        clear();
        setApi(nullptr);
        vxmodule::setHostTableFinder(nullptr);
        shell().resourceOverride.clear();
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

} // namespace ts2d270::fake_host
