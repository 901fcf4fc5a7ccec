#pragma once
// For the modules' unit tests: a host whose module API table answers from
// scripted values and records what the module hands it through either
// exchange (text and binary), refusing a list when the test says so.
// `Installed` empties the script and the record, fills the table and makes
// the module kit find it; a module's own test header binds the module on top
// (its resources, the slots only it needs). Profile folders are Windows paths
// below the test's runtime root.
//
//   vxtest::TempRuntimeRoot root;
//   vxtest::fake_host::Installed host;
//   vxtest::fake_host::picks = {{{10, 20, 0}}, {{30, 20, 0}}};
//   vxtest::fake_host::refuseKind("TEXT"); // every TEXT refused, the rest taken
//   ... the code under test ...
//   EXPECT_EQ(vxtest::fake_host::sessions.size(), 1u);
//
// tests/modules/folder_probe/lines/probe_line_test.cpp is the smallest whole example.

#include "common/export2d.h"
#include "common/module_host.h"
#include "common/resbuf.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace vxtest::fake_host {

using Point = std::array<double, 3>;

// One answer of a point prompt: the point and the result (5100 unless given).
struct Pick {
    Point point{};
    int result = resultOk;
};

// A block definition: its name, base point and entity lists.
struct Block {
    std::string name;
    Point base{};
    std::vector<resbuf_16*> lists;
};
// The two exchanges a module writes the drawing's new objects through.
inline const std::string binaryExchange = "bin", textExchange = "txt";

// One output session (header to end) of one exchange: what it took and whether it was committed.
struct Session {
    std::string exchange; // binaryExchange or textExchange
    std::vector<resbuf_16*> lists;
    std::vector<Block> blocks;
    bool committed = false;
};

inline export2d::Table table{};

// The user: point answers in turn (an empty queue answers cancel), and the record of the prompts.
inline std::deque<Pick> picks;
inline std::vector<std::string> prompts; // every GetPoint prompt, in order
inline std::vector<const double*> bases; // and its base point (null: none)

// The drawing's block definitions, BLOCK to ENDBLK in turn: what alt_blknext walks.
// Handed to the host with keep(), like the picked objects.
inline std::vector<const resbuf_16*> blockSection;
inline size_t blockCursor = 0;

// The drawing's picked objects: what alt_entnext walks. The test owns the lists
// unless it hands them over with keep().
inline std::vector<const resbuf_16*> input;
inline std::vector<const resbuf_16*> appendedInput; // added by a selection with mode 4
inline size_t cursor = 0;
inline std::vector<std::string> selections; // "method mode" of every SelectObjects
inline int selectResult = resultOk;

// The drawing's settings.
inline std::map<std::string, resbuf_16> vars;
inline std::string clayer = "0";
inline double drawingScale = 50;
inline int drawingUnits = 1000;
inline std::vector<std::string> textStyles;
inline std::string currentTextStyle;
inline std::vector<std::string> linetypes;
inline std::string profile = "C:\\Users\\user\\Profile";
inline std::string commonProfile = "C:\\ProgramData\\Vornex";
inline std::string libraryFolder; // empty: GetLibraryPath(23) answers false
// The UCS: origin and rotation about z in world coordinates.
inline Point ucsOrigin{0, 0, 0};
inline double ucsAngle = 0;

// What the module handed over: every entity list (refused ones too) and block
// in order, with the exchange of each list, and what the host took grouped by
// output session. The host owns them.
inline std::vector<resbuf_16*> made;
inline std::vector<std::string> madeBy; // binaryExchange or textExchange, one for each list of made
inline std::vector<Block> blocks;
inline std::vector<Session> sessions;
inline int headers = 0;       // of either exchange
inline std::vector<int> eofs; // the mode of every DxfEof and DxfEofBin
// What DxfEof and DxfEofBin answer (a test sets -5001 for a write that fails: nothing is committed then).
inline int eofResult = 5100;
// What the entity makers answer: 5100 takes the list, anything else refuses it
// (kept in made, in no session). Which lists get makeAnswer: with refuseOnly > 0
// the list of that number (1: the first made since clearMade), else with
// refuseWhen set the lists it holds for (refuseKind below), else all; the rest
// are taken.
inline int makeAnswer = resultOk;
inline size_t refuseOnly = 0;
inline std::function<bool(const resbuf_16* list)> refuseWhen;
// What GetHostKind answers.
inline int hostKind = 0;

namespace detail {
// The open session of each exchange (an index of sessions), if any.
inline std::map<std::string, size_t> openSessions;
inline Session* openSession(const std::string& exchange) {
    auto it = openSessions.find(exchange);
    return it == openSessions.end() ? nullptr : &sessions[it->second];
}
inline std::vector<resbuf_16*> kept;
inline std::vector<const char*> textStylePointers;
inline std::deque<std::string> varTexts; // stable addresses for text variables

inline void freeLists(std::vector<resbuf_16*>& lists) {
    for (resbuf_16* l : lists)
        freeResbufList(l);
    lists.clear();
}
} // namespace detail

// The group codes of a list, in order.
inline std::vector<int> codesOf(const resbuf_16* list) {
    std::vector<int> codes;
    for (; list; list = list->next)
        codes.push_back(list->code);
    return codes;
}

// The entity kind of a list (its group 0), "" without one.
inline std::string kindOf(const resbuf_16* list) {
    for (; list; list = list->next)
        if (list->code == 0)
            return list->value.text ? list->value.text : "";
    return "";
}

// Refuses every entity of one kind (compared as the host does, in any case)
// with `answer`; the others are taken.
inline void refuseKind(const std::string& kind, int answer = resultRejected) {
    refuseOnly = 0;
    makeAnswer = answer;
    refuseWhen = [kind](const resbuf_16* list) {
        return strcasecmp(kindOf(list).c_str(), kind.c_str()) == 0;
    };
}

// Hands a list of the drawing to the host, which frees it with clear().
inline const resbuf_16* keep(resbuf_16* list) {
    detail::kept.push_back(list);
    return list;
}
inline std::vector<const resbuf_16*> keep(std::initializer_list<resbuf_16*> lists) {
    std::vector<const resbuf_16*> all;
    for (resbuf_16* l : lists)
        all.push_back(keep(l));
    return all;
}

inline int getPoint(const double* base, const char* prompt, double* out) {
    prompts.emplace_back(prompt ? prompt : "");
    bases.push_back(base);
    if (picks.empty())
        return resultCancel;
    const Pick p = picks.front();
    picks.pop_front();
    std::memcpy(out, p.point.data(), sizeof p.point);
    return p.result;
}
inline int ucsToWcs(double* p, int vector) {
    const double c = std::cos(ucsAngle), s = std::sin(ucsAngle);
    const double x = p[0] * c - p[1] * s, y = p[0] * s + p[1] * c;
    p[0] = x + (vector ? 0 : ucsOrigin[0]);
    p[1] = y + (vector ? 0 : ucsOrigin[1]);
    p[2] += vector ? 0 : ucsOrigin[2];
    return resultOk;
}
inline int wcsToUcs(double* p, int vector) {
    const double x = p[0] - (vector ? 0 : ucsOrigin[0]), y = p[1] - (vector ? 0 : ucsOrigin[1]);
    const double c = std::cos(ucsAngle), s = std::sin(ucsAngle);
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
    return cursor < input.size() ? const_cast<resbuf_16*>(input[cursor++]) : nullptr;
}
inline resbuf_16* blkNext(int restart) {
    if (restart)
        blockCursor = 0;
    return blockCursor < blockSection.size() ? const_cast<resbuf_16*>(blockSection[blockCursor++]) : nullptr;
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
    detail::textStylePointers.clear();
    for (const std::string& s : textStyles)
        detail::textStylePointers.push_back(s.c_str());
    detail::textStylePointers.push_back(nullptr);
    if (count)
        *count = static_cast<int>(textStyles.size());
    return detail::textStylePointers.data();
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
inline int getProfilePath(int common, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", common ? commonProfile.c_str() : profile.c_str());
    return 1;
}
inline bool getLibraryPath(int index, char* buffer, int size) {
    const bool configured = index == 23 && !libraryFolder.empty();
    std::snprintf(buffer, static_cast<size_t>(size), "%s",
                  configured ? libraryFolder.c_str() : profile.c_str());
    return configured;
}
inline export2d::Window getWindow() {
    return 0xCAD;
}
inline const char* appTitle() {
    return "VORNEX LT";
}
namespace detail {
inline void header(const std::string& exchange) {
    ++headers;
    sessions.push_back(Session{exchange, {}, {}, false});
    openSessions[exchange] = sessions.size() - 1;
}
inline int eof(const std::string& exchange, int mode) {
    eofs.push_back(mode);
    if (Session* s = openSession(exchange); s && mode == 1 && eofResult >= 0)
        s->committed = true;
    openSessions.erase(exchange);
    return eofResult;
}
// Output is kept in order, and in the exchange's open session when there is
// one and the list is taken (a module's writers are also tested on their
// own, outside a session).
inline int entMake(const std::string& exchange, const resbuf_16* list) {
    if (!list)
        return resultOk;
    made.push_back(copyResbufList(list));
    madeBy.push_back(exchange);
    const bool chosen = refuseOnly > 0 ? made.size() == refuseOnly : !refuseWhen || refuseWhen(list);
    const int answer = chosen ? makeAnswer : resultOk;
    if (Session* s = openSession(exchange); s && answer == resultOk)
        s->lists.push_back(made.back());
    return answer;
}
} // namespace detail

inline void dxfHeaderBin() {
    detail::header(binaryExchange);
}
inline void dxfHeader() {
    detail::header(textExchange);
}
inline int dxfEofBin(int mode) {
    return detail::eof(binaryExchange, mode);
}
inline int dxfEof(int mode) {
    return detail::eof(textExchange, mode);
}
inline int entMakeBin(const resbuf_16* list) {
    return detail::entMake(binaryExchange, list);
}
inline int entMakeTxt(const resbuf_16* list) {
    return detail::entMake(textExchange, list);
}
inline int getHostKind() {
    return hostKind;
}
inline int blkMakeBin(int phase, ...) {
    va_list args;
    va_start(args, phase);
    int r = resultOk;
    if (phase == 0) {
        const char* name = va_arg(args, const char*);
        va_arg(args, int);
        Block b;
        b.name = name ? name : "";
        for (double& c : b.base)
            c = va_arg(args, double);
        blocks.push_back(b);
        if (Session* s = detail::openSession(binaryExchange))
            s->blocks.push_back(b);
    } else if (phase == 1) {
        const resbuf_16* list = va_arg(args, const resbuf_16*);
        if (blocks.empty()) {
            r = resultFailed;
        } else {
            blocks.back().lists.push_back(copyResbufList(list));
            if (Session* s = detail::openSession(binaryExchange); s && !s->blocks.empty())
                s->blocks.back().lists.push_back(blocks.back().lists.back());
        }
    } else if (phase == 2) {
        char* buffer = va_arg(args, char*);
        if (buffer && !blocks.empty())
            std::snprintf(buffer, 260, "%s", blocks.back().name.c_str());
    } else {
        r = resultFailed;
    }
    va_end(args);
    return r;
}
inline void** findTable() {
    return table.slots;
}

// Forgets what the module handed over.
inline void clearMade() {
    detail::freeLists(made);
    madeBy.clear();
    for (Block& b : blocks)
        detail::freeLists(b.lists);
    blocks.clear();
    sessions.clear();
    detail::openSessions.clear();
    headers = 0;
    eofs.clear();
    eofResult = 5100;
}
// Forgets the output, the user's answers and the picked objects.
inline void clear() {
    clearMade();
    detail::freeLists(detail::kept);
    input.clear();
    appendedInput.clear();
    cursor = 0;
    blockSection.clear();
    blockCursor = 0;
    vars.clear();
    picks.clear();
    prompts.clear();
    bases.clear();
    selections.clear();
    selectResult = resultOk;
    makeAnswer = resultOk;
    refuseOnly = 0;
    refuseWhen = nullptr;
    hostKind = 0;
}

// Sets a variable the host answers GetVar with.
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
inline void setTextVar(const std::string& name, const char* value) {
    detail::varTexts.emplace_back(value);
    resbuf_16 v{};
    v.code = typeString;
    v.value.text = detail::varTexts.back().data();
    vars[name] = v;
}

// The fake host for one test: the table filled and found by the module kit on
// construction; emptied and no longer found on destruction.
struct Installed {
    Installed() {
        clear();
        table = {};
        using namespace export2d;
        setSlot<slotGetPoint>(table.slots, getPoint);
        setSlot<slotUcsToWcs>(table.slots, ucsToWcs);
        setSlot<slotWcsToUcs>(table.slots, wcsToUcs);
        setSlot<slotSelectObjects>(table.slots, selectObjects);
        setSlot<slotAltEntNext>(table.slots, entNext);
        setSlot<slotAltBlkNext>(table.slots, blkNext);
        setSlot<slotGetVar>(table.slots, getVar);
        setSlot<slotGetVarStr>(table.slots, getVarStr);
        setSlot<slotGetDrawingScale>(table.slots, getScale);
        setSlot<slotGetDrawingUnits>(table.slots, getUnits);
        setSlot<slotGetTextStyles>(table.slots, getTextStyles);
        setSlot<slotGetCurrentTextStyle>(table.slots, getCurrentTextStyle);
        setSlot<slotGetLinetypeByIndex>(table.slots, getLinetype);
        setSlot<slotGetProfilePath>(table.slots, getProfilePath);
        setSlot<slotGetLibraryPath>(table.slots, getLibraryPath);
        setSlot<slotGetAcadWindow>(table.slots, getWindow);
        setSlot<slotGetAppTitle>(table.slots, appTitle);
        setSlot<slotDxfHeaderBin>(table.slots, dxfHeaderBin);
        setSlot<slotDxfEofBin>(table.slots, dxfEofBin);
        setSlot<slotAltEntMakeBin>(table.slots, entMakeBin);
        setSlot<slotDxfHeader>(table.slots, dxfHeader);
        setSlot<slotDxfEof>(table.slots, dxfEof);
        setSlot<slotAltEntMakeTxt>(table.slots, entMakeTxt);
        setSlot<slotGetHostKind>(table.slots, getHostKind);
        setSlot<slotAltBlkMakeBin>(table.slots, blkMakeBin);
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
    }
    ~Installed() {
        clear();
        vxmodule::setHostTableFinder(nullptr);
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

} // namespace vxtest::fake_host
