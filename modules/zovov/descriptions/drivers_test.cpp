// The description module's exports driven as the companion drives them, in
// this order:
//   picked objects; the companion as the module sees it (its exports and the
//     module API table, what the module made);
//   the description commands: the size class's layer key, one associated
//     group, the leader, refused selections and dialog ends, the host that
//     refuses, the bracketed output of host kind 3;
//   the edit: the description rebuilt and the rest handed back, its colour,
//     a partial description refused;
//   the IntelliCAD entries through the module file inside another process:
//     the support module asked, the layer keys, the host kind, the leader
//     values, the default layer, the text settings, the missing module.

#include "modules/zovov/descriptions/drivers.h"

#include "common/export2d.h"
#include "common/resbuf.h"
#include "modules/zovov/shared/association.h"
#include "modules/zovov/shared/zovov_app.h"
#include "platform/dialog/dialog.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/standins/icad_host_testing.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace zovov {
namespace {
namespace driversTest {

namespace fs = std::filesystem;

// ---- picked objects

const char* typeOf(const resbuf_16* list) {
    return list && list->code == 0 && list->value.text ? list->value.text : "";
}

const resbuf_16* group(const resbuf_16* list, int code) {
    for (; list; list = list->next)
        if (list->code == code)
            return list;
    return nullptr;
}

std::string text(const resbuf_16* list, int code) {
    const resbuf_16* g = group(list, code);
    return g && g->value.text ? g->value.text : "";
}

// The points of all groups `code` of a list.
std::vector<std::array<double, 2>> points(const resbuf_16* list, int code) {
    std::vector<std::array<double, 2>> out;
    for (; list; list = list->next)
        if (list->code == code)
            out.push_back({list->value.point[0], list->value.point[1]});
    return out;
}

// Picked objects as the host hands them over.
struct Selection {
    std::vector<resbuf_16*> lists;
    ~Selection() {
        for (resbuf_16* l : lists)
            freeResbufList(l);
    }
    Selection& add(resbuf_16* l) {
        lists.push_back(l);
        return *this;
    }
};

resbuf_16* mtext(const char* content = "Potrubí DN 100\\Pspád 2 %", const char* handle = "2A") {
    double at[3] = {100, 50, 0};
    return buildList(0, "MTEXT", 5, handle, 8, "POPIS", 7, "Standard", 10, at, 40, 2.5, 41, 40.0, 71, 1, 1,
                     content, LIST_END);
}
resbuf_16* line(double x1, double y1, double x2, double y2, const char* handle = "4C") {
    double a[3] = {x1, y1, 0}, b[3] = {x2, y2, 0};
    return buildList(0, "LINE", 5, handle, 8, "0", 10, a, 11, b, LIST_END);
}
resbuf_16* row(double y, const char* content, const char* handle = nullptr) {
    double at[3] = {100, y, 0};
    if (handle)
        return buildList(0, "TEXT", 5, handle, 8, "POPIS", 10, at, 40, 2.5, 1, content, LIST_END);
    return buildList(0, "TEXT", 8, "POPIS", 10, at, 40, 2.5, 1, content, LIST_END);
}
// The rows the CAD lays the description's text out in, as the companion's
// round trip hands them over: pieces of the exploded copy of the text, made
// last (so with handles above every picked object's), ahead of the picked
// objects.
void addRows(Selection& s) {
    s.add(row(47.5, "Potrubí DN 100", "F01")).add(row(43.5, "spád 2 %", "F02"));
}
// A description as the round trip brings it: the rows, then the MTEXT and
// the leader line the user drew.
void addDescription(Selection& s, const char* handle = "2A") {
    addRows(s);
    s.add(mtext("Potrubí DN 100\\Pspád 2 %", handle)).add(line(60, 20, 95, 48));
}

// ---- the companion as the module sees it: its exports and module API table

struct Made {
    std::string channel;
    resbuf_16* list;
};

struct Companion {
    std::vector<resbuf_16*> picked;
    size_t cursor = 0;
    std::vector<Made> made;
    std::vector<std::string> calls; // err_message and the table's exchange calls
    int okCalls = -1;               // the makes the host takes before it refuses every one (-1 all)
    int refusedCall = 0;            // the one make the host refuses (1 the first; 0 none)
    int makerCalls = 0;
    int hostKind = 0;
    std::string profile;
    // Forgets the picked objects, what was made and the answers; the
    // profile folder stays.
    void clear() {
        for (Made& m : made)
            freeResbufList(m.list);
        std::string keep = profile;
        *this = Companion{};
        profile = keep;
    }
    std::vector<std::string> madeTypes() const {
        std::vector<std::string> out;
        for (const Made& m : made)
            out.push_back(std::string(typeOf(m.list)) + " " + m.channel);
        return out;
    }
};
Companion companion;

resbuf_16* entNext(int restart) {
    if (restart)
        companion.cursor = 0;
    return companion.cursor < companion.picked.size() ? companion.picked[companion.cursor++] : nullptr;
}
int make(const char* channel, const resbuf_16* list) {
    ++companion.makerCalls;
    if ((companion.okCalls >= 0 && companion.makerCalls > companion.okCalls) ||
        companion.makerCalls == companion.refusedCall)
        return resultError;
    companion.made.push_back({channel, copyResbufList(list)});
    return resultOk;
}
int makePlain(const resbuf_16* l) {
    return make("plain", l);
}
int makeTxt(const resbuf_16* l) {
    return make("txt", l);
}
int makeBin(const resbuf_16* l) {
    return make("bin", l);
}
resbuf_16* blkNext(int) {
    return nullptr;
}
bool blockDef(const char*) {
    return true;
}
void errMessage(const char* t) {
    companion.calls.push_back(std::string("err_message ") + t);
}
int profilePath(int, char* buffer, int size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", companion.profile.c_str());
    return static_cast<int>(std::strlen(buffer));
}
int hostKind() {
    return companion.hostKind;
}
void headerBin() {
    companion.calls.push_back("DXF_HEADER_BIN");
}
int eofBin(int mode) {
    companion.calls.push_back("DXF_EOF_BIN " + std::to_string(mode));
    return resultOk;
}
void** getExport2D() {
    static export2d::Table table = [] {
        export2d::Table t{};
        t.slots[0] = reinterpret_cast<void*>(1);
        export2d::setSlot<export2d::slotGetHostKind>(t.slots, hostKind);
        export2d::setSlot<export2d::slotDxfHeaderBin>(t.slots, headerBin);
        export2d::setSlot<export2d::slotDxfEofBin>(t.slots, eofBin);
        return t;
    }();
    return table.slots;
}

std::map<std::string, void*> companionExports = {
    {"alt_entnext", reinterpret_cast<void*>(entNext)},
    {"alt_entmake", reinterpret_cast<void*>(makePlain)},
    {"alt_entmake_txt", reinterpret_cast<void*>(makeTxt)},
    {"alt_entmake_bin", reinterpret_cast<void*>(makeBin)},
    {"makeblockdef_txt", reinterpret_cast<void*>(blockDef)},
    {"alt_blknext", reinterpret_cast<void*>(blkNext)},
    {"err_message", reinterpret_cast<void*>(errMessage)},
    {"GetProfilePath", reinterpret_cast<void*>(profilePath)},
    {"GetExport2D", reinterpret_cast<void*>(getExport2D)},
    // What only the CAD-resident host offers.
    {"GetBlockHandle", reinterpret_cast<void*>(+[](const char*, char* handle) {
         std::strcpy(handle, "1F");
         return true;
     })},
    {"GetDimstyle", reinterpret_cast<void*>(+[](char* name) { std::strcpy(name, "STANDARD"); })},
};
std::string fakeProgram;

plat::ModuleHandle findCompanion(const char* name) {
    return std::strcmp(name, "VORNEXLT.EXE") == 0 || std::strcmp(name, "VORNEX2D.ARX") == 0
               ? reinterpret_cast<plat::ModuleHandle>(&companionExports)
               : nullptr;
}
void* companionSymbol(plat::ModuleHandle, const char* name) {
    auto it = companionExports.find(name);
    return it == companionExports.end() ? nullptr : it->second;
}
std::string programPath() {
    return fakeProgram;
}

// The drivers inside the companion (or, with another program name, inside
// the CAD-resident host), played by dialog scripts.
class ZovovDrivers : public ::testing::Test {
  protected:
    void SetUp() override {
        companion.clear();
        companion.profile = root.path().string() + "/";
        fakeProgram = "C:\\Program Files\\Vornex LT\\vornexlt.exe";
        SetHostLookup({findCompanion, companionSymbol, programPath});
        vxmodule::setHostTableFinder(getExport2D);
        theApp().hostModule = nullptr;
        host = HostFunctions{};
        state.emplace(&theApp().moduleState);
        setenv("VORNEX_DIALOG_SCRIPT", (root.path() / "dialogs.txt").c_str(), 1);
        script("");
        // The dialogs' arrowhead for commands without a size class: the CAD's own.
        fs::create_directories(root.path() / "dat");
        std::ofstream(root.path() / "dat" / "Zovov.dat")
            << "[SDRUZENY_ODKAZ]\nAkt=Uzavř. vyplněné\n[MTEXT_ODKAZ]\nAkt=Uzavř. vyplněné\n"; // CP1250 as
                                                                                              // compiled
    }
    void TearDown() override {
        unsetenv("VORNEX_DIALOG_SCRIPT");
        state.reset();
        companion.clear();
        SetHostLookup(defaultHostLookup());
        vxmodule::setHostTableFinder(nullptr);
        theApp().hostModule = nullptr;
    }
    void script(const std::string& text) { std::ofstream(root.path() / "dialogs.txt") << text; }
    // Starts as an export does, inside the companion (or the other host).
    void begin(bool companionMode = true) {
        if (!companionMode)
            fakeProgram = "C:\\CAD\\icad.exe";
        theApp().companionMode = false;
        ASSERT_TRUE(BeginExport());
        ASSERT_EQ(theApp().companionMode, companionMode);
    }
    void pick(const Selection& s) { companion.picked = s.lists; }
    std::vector<std::string> dialogsShown() {
        std::vector<std::string> out;
        for (const auto& r : plat::readDialogRecords())
            if (r.event == "show")
                out.push_back(std::to_string(r.templateId));
        return out;
    }

    vxtest::TempRuntimeRoot root;
    std::optional<plat::AfxManageState> state;
};

using Driver = int (*)(OwnerWindow, int, double, int, const char*, const char*, int, bool);
struct DriverKind {
    const char* name;
    Driver driver;
    const char* templateId;
    // What a written description is: MTEXT and LEADER to the binary
    // exchange, LINEs to the text exchange (host kind other than 3).
    size_t minLines;
};
const DriverKind driverKinds[] = {{"combined", ZovovDriver, "129", 2},
                                  {"single", ZovovOdkazDriver, "135", 1}};

TEST(ZovovLayerKeys, SizeClassKeyWrittenIntoTheCallersBuffer) {
    struct Case {
        int sizeClass;
        const char* layer;
    } cases[] = {{1, "VXTEXTY_MALE"}, {2, "VXTEXTY_STREDNI"}, {3, "VXTEXTY_VELKE"},
                 {0, "HLADINA"},      {4, "HLADINA"},         {-1, "HLADINA"}};
    for (const Case& c : cases) {
        char layer[40] = "HLADINA";
        WriteSizeClassLayer(layer, c.sizeClass);
        EXPECT_STREQ(layer, c.layer) << c.sizeClass;
    }
}

TEST_F(ZovovDrivers, DescriptionWrittenAsOneAssociatedGroup) {
    // With a size class the description goes on the layer handed over (the
    // class's first default); without one the dialog picks it from the
    // picked objects.
    struct Case {
        int sizeClass;
        const char* layer;
    } cases[] = {{0, nullptr}, {2, "POPISY"}};
    for (const DriverKind& k : driverKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " class " + std::to_string(c.sizeClass));
            companion.clear();
            begin();
            Selection s;
            addDescription(s);
            pick(s);
            ASSERT_EQ(k.driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", c.sizeClass, false), 1);
            auto types = companion.madeTypes();
            ASSERT_GE(types.size(), 2 + k.minLines);
            EXPECT_EQ(types[0], "MTEXT bin");
            EXPECT_EQ(types[1], "LEADER bin");
            for (size_t i = 2; i < types.size(); ++i)
                EXPECT_EQ(types[i], "LINE txt");
            // One description: every entity carries the same association id,
            // and the create drivers draw by layer whatever the current colour.
            std::set<std::string> ids, layers;
            for (const Made& m : companion.made) {
                AssociationData a = ReadAssociation(m.list);
                EXPECT_TRUE(a.found) << typeOf(m.list);
                ids.insert(a.id);
                layers.insert(text(m.list, 8));
            }
            EXPECT_EQ(ids.size(), 1u);
            ASSERT_EQ(layers.size(), 1u);
            if (c.layer) {
                EXPECT_EQ(*layers.begin(), c.layer);
            }
            EXPECT_FALSE(ids.begin()->empty());
            EXPECT_EQ(entityColour, 256);
            // The LEADER: the dimension style the host gave, the arrowhead at
            // the start of the line the user drew.
            const resbuf_16* leader = companion.made[1].list;
            EXPECT_EQ(text(leader, 3), "VX-KOTY");
            auto vertices = points(leader, 10);
            ASSERT_GE(vertices.size(), 2u);
            EXPECT_DOUBLE_EQ(vertices[0][0], 60);
            EXPECT_DOUBLE_EQ(vertices[0][1], 20);
            EXPECT_TRUE(companion.calls.empty()) << companion.calls.front();
        }
    }
    EXPECT_EQ(dialogsShown(), (std::vector<std::string>{"129", "129", "135", "135"}));
}

TEST_F(ZovovDrivers, OnlyTheFirstPickedLineIsTheLeader) {
    for (const DriverKind& k : driverKinds) {
        SCOPED_TRACE(k.name);
        companion.clear();
        begin();
        Selection s;
        addRows(s);
        s.add(line(10, 10, 95, 48, "A1")).add(mtext()).add(line(300, 300, 400, 400, "A2"));
        pick(s);
        ASSERT_EQ(k.driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false), 1);
        ASSERT_GE(companion.made.size(), 2u);
        auto vertices = points(companion.made[1].list, 10);
        ASSERT_FALSE(vertices.empty());
        EXPECT_DOUBLE_EQ(vertices[0][0], 10);
        for (const auto& v : vertices)
            EXPECT_NE(v[0], 300);
    }
}

// What ends a create command before anything is written, and what the user
// sees then.
TEST_F(ZovovDrivers, RefusedSelectionsAndDialogEndsWriteNothing) {
    struct Case {
        const char* name;
        std::vector<resbuf_16* (*)()> picked;
        const char* script; // the dialog's steps ("" none shown)
        bool companionMode;
        int result[2]; // combined, single
        bool dialogShown;
        const char* message;
    };
    auto withText = [] { return mtext(); };
    auto noText = [] { return buildList(0, "MTEXT", 8, "POPIS", 41, 40.0, LIST_END); };
    auto leaderLine = [] { return line(60, 20, 95, 48); };
    auto firstRow = [] { return row(47.5, "Potrubí DN 100"); };
    const Case cases[] = {
        {"no leader line", {withText, firstRow}, "", true, {0, 0}, false, nullptr},
        {"no text", {leaderLine, firstRow}, "", true, {0, 0}, false, nullptr},
        {"text without content", {noText, leaderLine, firstRow}, "", true, {0, 0}, false, nullptr},
        {"cancelled",
         {withText, leaderLine, firstRow},
         "dialog 129\ncancel\ndialog 135\ncancel\n",
         true,
         {0, 0},
         true,
         nullptr},
        // The CAD-resident host goes on without a leader line; Cancel ends it.
        {"other host, no leader line",
         {withText, firstRow},
         "dialog 129\ncancel\ndialog 135\ncancel\n",
         false,
         {0, 0},
         true,
         nullptr},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", " + driverKinds[k].name);
            companion.clear();
            begin(c.companionMode);
            script(c.script);
            size_t shownBefore = dialogsShown().size();
            Selection s;
            for (auto f : c.picked)
                s.add(f());
            pick(s);
            EXPECT_EQ(driverKinds[k].driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false), c.result[k]);
            EXPECT_TRUE(companion.made.empty());
            EXPECT_EQ(dialogsShown().size() > shownBefore, c.dialogShown);
            EXPECT_TRUE(companion.calls.empty());
        }
    }
}

TEST_F(ZovovDrivers, DialogThatCannotBeCreated) {
    begin();
    Selection s;
    addDescription(s);
    pick(s);
    // Without the module's resources there is no template to build the dialog from.
    plat::setCurrentResourceModule(nullptr);
    EXPECT_EQ(ZovovDriver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false), -1);
    EXPECT_EQ(ZovovOdkazDriver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false), 0);
    EXPECT_TRUE(companion.made.empty());
}

// A writer the host refuses ends the command at once; what it took before stays.
TEST_F(ZovovDrivers, RefusingHostStopsTheWriters) {
    struct Case {
        int okCalls;
        size_t made;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const DriverKind& k : driverKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + " after " + std::to_string(c.okCalls));
            companion.clear();
            begin();
            companion.okCalls = c.okCalls;
            Selection s;
            addDescription(s);
            pick(s);
            EXPECT_EQ(k.driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, true), 0);
            EXPECT_EQ(companion.made.size(), c.made);
            // The exchange that was opened is left for the host to drop.
            EXPECT_EQ(companion.calls, std::vector<std::string>{"DXF_HEADER_BIN"});
        }
    }
}

// Under a host of kind 3 the output is bracketed by the binary exchange and
// the LINEs go there too.
TEST_F(ZovovDrivers, BracketedOutputUnderHostKind3) {
    for (const DriverKind& k : driverKinds) {
        SCOPED_TRACE(k.name);
        companion.clear();
        begin();
        companion.hostKind = 3;
        Selection s;
        addDescription(s);
        pick(s);
        ASSERT_EQ(k.driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 2, true), 1);
        for (const Made& m : companion.made)
            EXPECT_EQ(m.channel, "bin") << typeOf(m.list);
        EXPECT_EQ(companion.calls, (std::vector<std::string>{"DXF_HEADER_BIN", "DXF_EOF_BIN 1"}));
    }
}

// A list as one line, group by group; without the association id (a new one
// for every description) when `withoutId`.
std::string dump(const resbuf_16* list, bool withoutId = false) {
    std::string out, app;
    for (; list; list = list->next) {
        if (list->code == 1001 && list->value.text)
            app = list->value.text;
        out += std::to_string(list->code) + "=";
        switch (dxfGroupKind(list->code)) {
        case kindText:
            out += withoutId && app == "VX_ASSOCDESC" && list->code == 1000 ? "id"
                   : list->value.text                                       ? list->value.text
                                                                            : "";
            break;
        case kindPoint:
            for (double v : list->value.point)
                out += std::to_string(v) + ",";
            break;
        case kindReal:
            out += std::to_string(list->value.real);
            break;
        default:
            out += std::to_string(list->value.i32);
        }
        out += " ";
    }
    return out;
}

// What `k` makes of the description's text and leader line alone, once the
// export has begun: each list by its channel and content, the id aside.
std::vector<std::string> bareDescriptionMade(const DriverKind& k) {
    Selection bare;
    addDescription(bare);
    companion.picked = bare.lists;
    EXPECT_EQ(k.driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false), 1);
    std::vector<std::string> out;
    for (const Made& m : companion.made)
        out.push_back(m.channel + " " + dump(m.list, true));
    companion.picked.clear();
    return out;
}

// The lists made: the first `drawn` (the description, ids aside), then the rest.
std::pair<std::vector<std::string>, std::vector<std::string>> madeDrawnAndBack(size_t drawn) {
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    for (size_t i = 0; i < companion.made.size(); ++i)
        (i < drawn ? out.first : out.second)
            .push_back(companion.made[i].channel + " " + dump(companion.made[i].list, i < drawn));
    return out;
}

// A window round a description that also took other objects: in the
// companion the description drawn is the one its text and leader line alone
// make, and every other picked object goes back after it, unchanged, through
// the binary exchange; never a piece of another text's exploded copy. A
// give-back the host refuses ends the command with 0 (the companion then
// takes its round trip back whole). Cancel makes nothing; the CAD-resident
// host, whose picked objects stay in the drawing, gets nothing back.
TEST_F(ZovovDrivers, CreateHandsBackWhatItDoesNotConsume) {
    struct Case {
        const char* name;
        bool companionMode;
        const char* script;
        int refuseAfter; // the host refuses every make after this many of the hand-back (-1 never)
        int result;
        bool handedBack;
    } cases[] = {{"companion", true, "", -1, 1, true},
                 {"a give-back refused", true, "", 2, 0, false},
                 {"cancelled", true, "dialog 129\ncancel\ndialog 135\ncancel\n", -1, 0, false},
                 {"other host", false, "", -1, 1, false}};
    for (const DriverKind& k : driverKinds) {
        // The description from its text and leader line alone.
        companion.clear();
        fakeProgram = "C:\\Program Files\\Vornex LT\\vornexlt.exe";
        begin();
        const std::vector<std::string> description = bareDescriptionMade(k);
        ASSERT_FALSE(HasFailure());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.name);
            companion.clear();
            fakeProgram = "C:\\Program Files\\Vornex LT\\vornexlt.exe";
            begin(c.companionMode);
            script(c.script);
            // The pieces first: the description's rows, then another text's.
            Selection s;
            addRows(s);
            s.add(row(20, "Jen text", "F03")).add(row(16, "druhý řádek", "F04"));
            // The picked objects in drawing order, the description's text and
            // leader line first among their kinds.
            double at[3] = {5, 5, 0}, apart[3] = {300, 200, 0};
            std::vector<resbuf_16*> others = {
                row(90, "Půdorys", "20"), line(300, 300, 400, 400, "50"),
                buildList(0, "INSERT", 5, "51", 8, "X_LOCKED", 2, "ZNACKA", 10, at, 66, 1, LIST_END),
                buildList(0, "CIRCLE", 5, "52", 8, "X_OPEN", 10, at, 40, 12.5, -3, "", 1001, "ZDROJ", 1000,
                          "A-42", LIST_END),
                buildList(0, "MTEXT", 5, "60", 8, "POPIS", 7, "Standard", 10, apart, 40, 2.5, 41, 40.0, 71, 1,
                          1, "Jen text\\Pdruhý řádek", LIST_END)};
            s.add(others[0]).add(mtext()).add(line(60, 20, 95, 48));
            for (size_t i = 1; i < others.size(); ++i)
                s.add(others[i]);
            pick(s);
            if (c.refuseAfter >= 0)
                companion.okCalls = static_cast<int>(description.size()) + c.refuseAfter;

            EXPECT_EQ(k.driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false), c.result);
            if (c.result == 0 && c.refuseAfter < 0) {
                EXPECT_TRUE(companion.made.empty());
                continue;
            }
            if (!c.companionMode) {
                // Every TEXT is a row there; nothing picked is made again.
                for (const Made& m : companion.made)
                    for (const resbuf_16* o : others)
                        EXPECT_NE(dump(m.list), dump(o));
                continue;
            }
            auto [drawn, back] = madeDrawnAndBack(description.size());
            EXPECT_EQ(drawn, description);
            std::vector<std::string> expected;
            if (c.handedBack)
                for (const resbuf_16* o : others)
                    expected.push_back("bin " + dump(o));
            else
                for (int i = 0; i < c.refuseAfter; ++i)
                    expected.push_back("bin " + dump(others[static_cast<size_t>(i)]));
            EXPECT_EQ(back, expected);
        }
    }
}

// Several texts and lines in one selection: the description is the only
// text with a picked line ending at it, and that line its leader; every
// other object goes back as it was. A text or line on a locked layer (the
// round trip could not take it out of the drawing), a selection without a
// text and its line, and one where a second line ends at that text or a
// second text has a line ending at it, draw nothing and say why.
TEST_F(ZovovDrivers, TheDescriptionsOwnTextAndLineAmongOthers) {
    // A user's note and wall line, older than the description (before it in
    // drawing order), and the rows of the note's exploded copy ahead of the
    // description's.
    auto note = [] {
        double at[3] = {-500, 900, 0};
        return buildList(0, "MTEXT", 5, "21", 8, "X_OPEN", 10, at, 40, 2.5, 41, 30.0, 71, 1, 1, "Poznámka",
                         LIST_END);
    };
    auto wall = [] { return line(-400, -400, 90, 45, "22"); }; // ends 10 from the text's box
    auto leader = [] { return line(60, 20, 95, 48); };         // ends 5 from it
    auto other = [] { return mtext("Druhý\\Ptřetí", "30"); };
    struct Case {
        const char* name;
        std::vector<resbuf_16* (*)()> picked; // in drawing order, after the pieces
        const char* firstRow;                 // the row of the first text's exploded copy ("" none)
        const char* lockedLayer;              // a layer the CAD holds locked ("" none)
        const char* message;                  // "" drawn
    };
    constexpr const char* kAmbiguous =
        "Popis nelze nakreslit: ve výběru je více textů, u nichž končí vybraná čára, nebo u textu končí více "
        "čar, a nelze poznat, které z nich jsou popisu. Vyberte jen text popisu a jeho odkazovou čáru a "
        "příkaz opakujte.";
    const Case cases[] = {
        {"an older note and wall line", {note, wall, +[] { return mtext(); }, leader}, "Poznámka", "", ""},
        {"the leader nearer than another line", {wall, +[] { return mtext(); }, leader}, "", "", ""},
        {"a text of a drawn description first",
         {+[] {
              resbuf_16* l = mtext("Starý", "19");
              resbuf_16* tail = l;
              while (tail->next)
                  tail = tail->next;
              AppendAssociationBlock(&tail, "1/1/2020 1:1:1", {});
              return l;
          },
          +[] { return mtext(); }, leader},
         "Starý",
         "",
         ""},
        {"no line ends at a text",
         {note, other, +[] { return line(-400, -400, -300, -300, "23"); }},
         "Poznámka",
         "",
         "Nesprávný výběr."},
        // Two candidates: the nearer or earlier one may be the user's, which
        // would be consumed; nothing is guessed.
        {"a user's line ending at the text too",
         {+[] { return line(-300, -300, 97, 47, "24"); }, +[] { return mtext(); }, leader},
         "",
         "",
         kAmbiguous},
        {"another text with its own line",
         {note, +[] { return line(-600, 800, -498, 897, "26"); }, +[] { return mtext(); }, leader},
         "Poznámka",
         "",
         kAmbiguous},
        {"a user's text at the leader's end too",
         {+[] { return mtext("Uživatelův text", "25"); }, +[] { return mtext(); }, leader},
         "",
         "",
         kAmbiguous},
        {"the text on a locked layer",
         {+[] { return mtext(); }, leader},
         "",
         "POPIS",
         "Popis nelze nakreslit: jeho text nebo odkazová čára leží v zamčené "
         "hladině POPIS a nelze je nahradit. Odemkněte hladinu a příkaz opakujte."},
        {"the line on a locked layer",
         {note, +[] { return mtext(); }, leader},
         "Poznámka",
         "0",
         "Popis nelze nakreslit: jeho text nebo odkazová čára leží v zamčené "
         "hladině 0 a nelze je nahradit. Odemkněte hladinu a příkaz opakujte."},
    };
    static std::string locked;
    static resbuf_16* lockedRecord = buildList(0, "LAYER", 2, "L", 70, 4, LIST_END);
    static resbuf_16* openRecord = buildList(0, "LAYER", 2, "O", 70, 0, LIST_END);
    companionExports["alt_layerfind"] =
        reinterpret_cast<void*>(+[](const char* name) { return name == locked ? lockedRecord : openRecord; });
    for (const DriverKind& k : driverKinds) {
        // The description from its text and leader line alone.
        companion.clear();
        locked.clear();
        theApp().hostModule = nullptr;
        begin();
        const std::vector<std::string> description = bareDescriptionMade(k);
        ASSERT_FALSE(HasFailure());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.name);
            companion.clear();
            locked = c.lockedLayer;
            begin();
            Selection s;
            if (*c.firstRow)
                s.add(row(900, c.firstRow, "F00"));
            addRows(s);
            std::vector<const resbuf_16*> kept;
            for (auto f : c.picked) {
                s.add(f());
                const std::string type = typeOf(s.lists.back());
                if (s.lists.back() != nullptr &&
                    !(type == "LINE" && points(s.lists.back(), 10)[0][0] == 60) &&
                    !(type == "MTEXT" && text(s.lists.back(), 5) == "2A"))
                    kept.push_back(s.lists.back());
            }
            pick(s);
            const int rc = k.driver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false);
            if (*c.message) {
                EXPECT_EQ(rc, 0);
                EXPECT_TRUE(companion.made.empty());
                EXPECT_EQ(companion.calls, std::vector<std::string>{std::string("err_message ") + c.message});
                continue;
            }
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(companion.calls, std::vector<std::string>{});
            auto [drawn, back] = madeDrawnAndBack(description.size());
            EXPECT_EQ(drawn, description);
            std::vector<std::string> expected;
            for (const resbuf_16* o : kept)
                expected.push_back("bin " + dump(o));
            EXPECT_EQ(back, expected);
        }
    }
    companionExports.erase("alt_layerfind");
    theApp().hostModule = nullptr;
}

// ---- the edit

// A combined leader as the create driver writes it, with the rows the CAD
// lays out of its MTEXT (they carry the MTEXT's association block).
// (Inside the CAD-resident host the id is the MTEXT's handle.)
std::vector<resbuf_16*> writtenDescription(const char* handle) {
    Selection s;
    addDescription(s, handle);
    companion.picked = s.lists;
    EXPECT_EQ(ZovovDriver(0, 1000, 100.0, 7, "POPISY", "VX-KOTY", 0, false), 1);
    std::vector<resbuf_16*> out;
    for (Made& m : companion.made)
        out.push_back(m.list);
    companion.made.clear();
    AssociationData a = ReadAssociation(out.front());
    for (auto [y, t] : {std::pair{47.5, "Potrubí DN 100"}, std::pair{43.5, "spád 2 %"}}) {
        resbuf_16* r = row(y, t);
        resbuf_16* tail = r;
        while (tail->next)
            tail = tail->next;
        AppendAssociationBlock(&tail, a.id.c_str(), {roleMainLine});
        out.push_back(r);
    }
    return out;
}

// In the companion the engine works inside its wait box; the CAD-resident
// host runs it directly.
TEST_F(ZovovDrivers, EditRebuildsTheDescriptionAndHandsTheRestBack) {
    for (bool companionMode : {true, false}) {
        SCOPED_TRACE(companionMode ? "companion" : "other host");
        companion.clear();
        begin(companionMode);
        script("dialog 131\nwait 100000\n");
        size_t shownBefore = dialogsShown().size();
        std::vector<resbuf_16*> first = writtenDescription("2A");
        std::vector<resbuf_16*> second = writtenDescription("2B");
        Selection s;
        for (resbuf_16* l : first)
            s.add(l);
        s.add(line(0, 0, 5, 5, "FF")); // not part of any description
        for (resbuf_16* l : second)
            s.add(l);
        pick(s);
        const std::string otherId = ReadAssociation(second.front()).id;
        ASSERT_NE(ReadAssociation(first.front()).id, otherId);

        ASSERT_EQ(ZovovEditDriver(1000, 100.0, 3), 1);
        EXPECT_EQ(entityColour, 3);
        // Everything that is not the edited description went back at once,
        // unchanged, into the binary exchange: the stray LINE and the second
        // description. Its rows are pieces of the exploded copy of its text,
        // never objects of the drawing: they do not go back.
        std::vector<std::string> handedBack, expectBack = {"LINE bin plain"};
        for (resbuf_16* l : second)
            if (std::strcmp(typeOf(l), "TEXT") != 0)
                expectBack.push_back(std::string(typeOf(l)) + " bin other");
        size_t i = 0;
        for (; i < companion.made.size() && i < expectBack.size(); ++i) {
            AssociationData a = ReadAssociation(companion.made[i].list);
            handedBack.push_back(std::string(typeOf(companion.made[i].list)) + " " +
                                 companion.made[i].channel +
                                 (!a.found          ? " plain"
                                  : a.id == otherId ? " other"
                                                    : " edited"));
        }
        EXPECT_EQ(handedBack, expectBack);
        // The edited one written anew, one association id for all of it; its
        // old LINEs never come back.
        std::vector<std::string> rebuilt;
        std::set<std::string> ids;
        for (; i < companion.made.size(); ++i) {
            rebuilt.push_back(std::string(typeOf(companion.made[i].list)) + " " + companion.made[i].channel);
            ids.insert(ReadAssociation(companion.made[i].list).id);
        }
        ASSERT_GE(rebuilt.size(), 4u);
        EXPECT_EQ(rebuilt[0], "MTEXT bin");
        EXPECT_EQ(rebuilt[1], "LEADER bin");
        for (size_t r = 2; r < rebuilt.size(); ++r)
            EXPECT_EQ(rebuilt[r], "LINE txt");
        EXPECT_EQ(ids.size(), 1u);
        EXPECT_EQ(ids.count(otherId), 0u);
        EXPECT_TRUE(companion.calls.empty());
        std::vector<std::string> shown = dialogsShown();
        shown.erase(shown.begin(), shown.begin() + static_cast<long>(shownBefore));
        EXPECT_EQ(shown, companionMode ? (std::vector<std::string>{"129", "129", "131"})
                                       : (std::vector<std::string>{"129", "129"}));
    }
}

// Takes the list's first group `code` out.
void removeGroup(resbuf_16* list, int code) {
    for (resbuf_16** g = &list->next; *g; g = &(*g)->next)
        if ((*g)->code == code) {
            resbuf_16* gone = *g;
            *g = gone->next;
            gone->next = nullptr;
            freeResbufList(gone);
            return;
        }
}

// The list with handle `h` (its own group 5 replaced).
resbuf_16* withHandle(resbuf_16* list, const char* h) {
    removeGroup(list, 5);
    resbuf_16* node = buildList(5, h, LIST_END);
    node->next = list->next;
    list->next = node;
    return list;
}

// What the companion's round trip hands the edit: the pieces of the picked
// texts that phase 1 exploded first (made last, so with the highest
// handles), then the picked objects in drawing order, every one of them
// erased. What is not rebuilt goes back once; a piece never does. A refused
// edit fails: the companion drops what went back and keeps the picked objects.
TEST_F(ZovovDrivers, EditGivesBackOnlyWhatTheRoundTripErased) {
    // What goes back, by whose it is: "stray" the LINE of no description,
    // "plain" an object of none, "other" the other description, "edited" the
    // edited one. {n} stands for the description's LINEs, as many as it has.
    struct Case {
        const char* name;
        bool title;     // a TEXT of the drawing, first in drawing order, picked too
        bool plainText; // an MTEXT of no description picked too, last in drawing order
        bool rows;      // the descriptions' texts exploded: their rows among the pieces
        int result;
        std::vector<std::string> back;
    } cases[] = {
        {"two descriptions and a stray LINE",
         false,
         false,
         true,
         1,
         {"LINE bin stray", "MTEXT bin other", "LEADER bin other", "{n} LINE bin other"}},
        {"a plain MTEXT picked last, its rows pieces too",
         false,
         true,
         true,
         1,
         {"LINE bin stray", "MTEXT bin other", "LEADER bin other", "{n} LINE bin other", "MTEXT bin plain"}},
        {"a TEXT of the drawing leads the picked objects",
         true,
         false,
         true,
         1,
         {"TEXT bin plain", "LINE bin stray", "MTEXT bin other", "LEADER bin other", "{n} LINE bin other"}},
        {"no text exploded: refused",
         false,
         false,
         false,
         0,
         {"LINE bin stray", "MTEXT bin other", "LEADER bin other", "{n} LINE bin other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        companion.clear();
        begin();
        script("dialog 131\nwait 100000\n");
        std::vector<resbuf_16*> edited = writtenDescription("2A");
        std::vector<resbuf_16*> other = writtenDescription("2B");
        const std::string editedId = ReadAssociation(edited.front()).id,
                          otherId = ReadAssociation(other.front()).id;
        const auto lines = std::count_if(other.begin(), other.end(), [](const resbuf_16* l) {
            return std::strcmp(typeOf(l), "LINE") == 0;
        });
        // Handles in drawing order; the pieces get the highest.
        int next = 0x30;
        auto handled = [&](resbuf_16* l) {
            char h[16];
            std::snprintf(h, sizeof h, "%X", next++);
            return withHandle(l, h);
        };
        std::vector<resbuf_16*> drawing, pieces;
        if (c.title)
            drawing.push_back(handled(row(90, "Půdorys")));
        for (std::vector<resbuf_16*>* d : {&edited, &other}) {
            for (resbuf_16* l : *d) {
                if (std::strcmp(typeOf(l), "TEXT") != 0)
                    drawing.push_back(handled(l));
                else if (c.rows)
                    pieces.push_back(l);
                else
                    freeResbufList(l);
            }
            if (d == &edited)
                drawing.push_back(handled(line(0, 0, 5, 5)));
        }
        if (c.plainText) {
            drawing.push_back(handled(mtext("Jen text\\Pdruhý řádek")));
            for (const char* t : {"Jen text", "druhý řádek"})
                pieces.push_back(row(47.5, t));
        }
        Selection s;
        for (resbuf_16* r : pieces)
            s.add(handled(r));
        for (resbuf_16* l : drawing)
            s.add(l);
        pick(s);

        EXPECT_EQ(ZovovEditDriver(1000, 100.0, 3), c.result);
        // An edit that ran ends with its rebuilt description: MTEXT, LEADER, the LINEs as text.
        size_t handedBack = companion.made.size();
        if (handedBack && companion.made.back().channel == "txt") {
            while (handedBack && companion.made[handedBack - 1].channel == "txt")
                --handedBack;
            handedBack -= 2;
        }
        std::vector<std::string> back, expected;
        for (size_t i = 0; i < handedBack; ++i) {
            const Made& m = companion.made[i];
            AssociationData a = ReadAssociation(m.list);
            const std::string whose = a.found ? (a.id == editedId  ? "edited"
                                                 : a.id == otherId ? "other"
                                                                   : "?")
                                      : std::strcmp(typeOf(m.list), "LINE") == 0 ? "stray"
                                                                                 : "plain";
            back.push_back(std::string(typeOf(m.list)) + " " + m.channel + " " + whose);
        }
        for (const std::string& e : c.back)
            if (e.rfind("{n} ", 0) == 0)
                expected.insert(expected.end(), static_cast<size_t>(lines), e.substr(4));
            else
                expected.push_back(e);
        EXPECT_EQ(back, expected);
    }
}

// An object the host refuses to take back would be lost: in the companion the
// edit then ends with 0 (the companion takes its round trip back whole), and
// the description is not rebuilt either.
TEST_F(ZovovDrivers, EditEndsWhenTheHostRefusesAGiveBack) {
    begin();
    script("dialog 131\nwait 100000\n");
    Selection s;
    for (resbuf_16* l : writtenDescription("2A"))
        s.add(l);
    s.add(line(0, 0, 5, 5, "FF"));
    pick(s);
    companion.makerCalls = 0;
    companion.refusedCall = 1;
    EXPECT_EQ(ZovovEditDriver(1000, 100.0, 3), 0);
    EXPECT_TRUE(companion.made.empty());
}

// A by-layer description stays by layer whatever the CAD's current colour,
// also when the CAD wrote its LEADER without a colour group.
TEST_F(ZovovDrivers, EditKeepsTheColourOfTheDescription) {
    struct Case {
        const char* name;
        int commandColour;
        bool leaderColour; // the LEADER carries its group 62 (256)
    } cases[] = {{"no group 62, the CAD's colour empty (0)", 0, false},
                 {"no group 62, the CAD's colour red", 1, false},
                 {"group 62, the CAD's colour empty", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        companion.clear();
        begin();
        script("dialog 131\nwait 100000\n");
        std::vector<resbuf_16*> d = writtenDescription("2A");
        Selection s;
        for (resbuf_16* l : d) {
            if (!c.leaderColour && std::strcmp(typeOf(l), "LEADER") == 0)
                removeGroup(l, 62);
            s.add(l);
        }
        pick(s);
        ASSERT_EQ(ZovovEditDriver(1000, 100.0, c.commandColour), 1);
        std::vector<std::string> colours;
        for (const Made& m : companion.made)
            if (const resbuf_16* g = group(m.list, 62))
                colours.push_back(std::string(typeOf(m.list)) + " " + std::to_string(g->value.i32));
        ASSERT_GE(colours.size(), 3u);
        for (const std::string& colour : colours)
            EXPECT_TRUE(colour.ends_with(" 256")) << colour;
    }
}

// A description picked without its LEADER is a wrong selection; one whose
// text came without its rows (the exchange could not hand them over) is
// said to be so in the companion. Either way the command fails and writes
// nothing: the companion leaves the picked objects where they are.
TEST_F(ZovovDrivers, EditOfAPartialDescriptionIsRefused) {
    const std::string wrong = "err_message Nesprávný výběr.",
                      notHandedOver =
                          "err_message Popis nelze upravit: jeho text nedošel z výměnného souboru, "
                          "text je bez řádků. Popis zůstal beze změny.";
    struct Case {
        const char* name;
        bool companionMode;
        const char* dropped; // the entity type left out of the selection
        std::string message;
    } cases[] = {{"companion", true, "LEADER", wrong},
                 {"companion, rows not handed over", true, "TEXT", notHandedOver},
                 {"other host", false, "LEADER", wrong},
                 {"other host, no rows", false, "TEXT", wrong}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        companion.clear();
        fakeProgram = "C:\\Program Files\\Vornex LT\\vornexlt.exe"; // the companion, for the description
        begin();
        std::vector<resbuf_16*> d = writtenDescription("2A");
        companion.calls.clear();
        begin(c.companionMode);
        Selection s;
        for (resbuf_16* l : d) {
            if (std::strcmp(typeOf(l), c.dropped) == 0)
                freeResbufList(l);
            else
                s.add(l);
        }
        pick(s);
        EXPECT_EQ(ZovovEditDriver(1000, 100.0, 3), 0);
        EXPECT_EQ(companion.calls, std::vector<std::string>{c.message});
        std::vector<std::string> made;
        for (const Made& m : companion.made)
            made.push_back(std::string(typeOf(m.list)) + " " + m.channel);
        EXPECT_EQ(made, std::vector<std::string>{});
    }
}

// ---- the IntelliCAD entries, through the module file inside the other
// CAD's resident host (bin/standins/icad) and its support module beside it

// The host and the support module copied into a folder of this process, so
// that a test can take the support module away.
struct IcadProcess {
    fs::path folder;
    IcadHostControl* control = nullptr;
    plat::ModuleHandle module = nullptr;
    std::string loadError;
    IcadProcess() {
        folder = fs::temp_directory_path() / ("zovov-icad-" + std::to_string(getpid()));
        fs::create_directories(folder);
        const fs::path from = vxtest::buildDir() / "bin" / "standins" / "icad";
        for (const char* f : {"VORNEX2D.arx", "vx2dsupp_3.02_9.irx"})
            fs::copy_file(from / f, folder / f, fs::copy_options::overwrite_existing);
        plat::ModuleHandle arx = plat::loadModule((folder / "VORNEX2D.arx").string());
        if (!arx) {
            loadError = plat::lastModuleError();
            return;
        }
        auto get = reinterpret_cast<IcadHostControlFn>(plat::moduleSymbol(arx, "GetIcadHostControl"));
        control = get ? get() : nullptr;
        module = plat::loadModule((vxtest::buildDir() / "bin" / "Zovov.vrx").string());
        if (!module)
            loadError = plat::lastModuleError();
    }
    ~IcadProcess() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    template <typename Fn> Fn entry(const char* name) {
        return reinterpret_cast<Fn>(plat::moduleSymbol(module, name));
    }
};
IcadProcess& icad() {
    static IcadProcess p;
    return p;
}

using ArgvEntry = int (*)(void*, char**);

class ZovovIcad : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        record = root.path() / "support.txt";
    }
    // Runs `scenario` in a child process of this test program (a fresh
    // start of the same test): the resident host and the module loaded
    // there never reach the process that runs the other tests.
    void inChild(const std::function<void()>& scenario) {
        EXPECT_EXIT(
            {
                start();
                if (!::testing::Test::HasFailure())
                    scenario();
                bool failed = ::testing::Test::HasFailure();
                std::error_code ec;
                fs::remove_all(root.path(), ec);
                std::exit(failed ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    void start() {
        ASSERT_TRUE(icad().control && icad().module) << icad().loadError;
        host = icad().control;
        host->reset();
        host->setHostKind(3);
        host->setCurrentLayer("STENY");
        host->setProfile((root.path().string() + "/").c_str());
        host->setDrawing(1000, 50.0, 0);
        setenv("VX2DSUPP_RECORD", record.c_str(), 1);
        setenv("VORNEX_DIALOG_SCRIPT", (root.path() / "dialogs.txt").c_str(), 1);
        std::ofstream(root.path() / "dialogs.txt") << "";
    }
    std::vector<std::string> supportCalls() {
        std::vector<std::string> out;
        std::ifstream in(record);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    std::vector<std::string> log() {
        std::vector<std::string> out;
        std::string all = host->log();
        size_t from = 0;
        // The arrow block lookups depend on the arrowhead the dialog keeps.
        for (size_t nl; (nl = all.find('\n', from)) != std::string::npos; from = nl + 1)
            if (all.compare(from, 15, "GetBlockHandle ") != 0)
                out.push_back(all.substr(from, nl - from));
        return out;
    }
    std::vector<std::string> madeTypes() {
        std::vector<std::string> out;
        for (int i = 0; i < host->madeCount(); ++i)
            out.push_back(std::string(typeOf(host->made(i))) + " " + host->madeChannel(i));
        return out;
    }

    vxtest::TempRuntimeRoot root;
    IcadHostControl* host = nullptr;
    fs::path record;
};

TEST_F(ZovovIcad, CreateCommandsAskTheSupportModuleAndRestoreTheLayer) {
    inChild([this] {
        struct Case {
            const char* entry;
            const char* supportExport;
            const char* answer;
            int result;
        } cases[] = {
            {"ZovovIC", "ZovovICAD", "5100", 1},
            {"ZovovOdkazIC", "ZovovOdkazICAD", "5100", 1},
            {"ZovovIC", "ZovovICAD", "0", -1},
            {"ZovovOdkazIC", "ZovovOdkazICAD", "-5002", -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.entry) + " " + c.answer);
            host->reset();
            host->setHostKind(3);
            host->setCurrentLayer("STENY");
            std::filesystem::remove(record);
            setenv((std::string("VX2DSUPP_") + c.supportExport).c_str(), c.answer, 1);
            Selection s;
            addDescription(s);
            host->setPicked(s.lists.data(), static_cast<int>(s.lists.size()));
            char arg[] = "2";
            char* argv[] = {arg, nullptr};
            EXPECT_EQ(icad().entry<ArgvEntry>(c.entry)(nullptr, argv), c.result);
            EXPECT_EQ(supportCalls(), std::vector<std::string>{std::string(c.supportExport) + " 2"});
            std::vector<std::string> made = madeTypes();
            if (c.result == 1) {
                ASSERT_GE(made.size(), 3u);
                EXPECT_EQ(made[0], "MTEXT bin");
                EXPECT_EQ(made[1], "LEADER bin");
                for (size_t i = 2; i < made.size(); ++i)
                    EXPECT_EQ(made[i], "LINE bin");
                // The host's dimension style on the LEADER; the output between
                // the exchange's header and end; the layer as it was.
                EXPECT_EQ(text(host->made(1), 3), "VX-POPISY");
                EXPECT_EQ(log(), (std::vector<std::string>{"DXF_HEADER_BIN", "DXF_EOF_BIN 1",
                                                           "SetCurrentLayer STENY"}));
            } else {
                EXPECT_TRUE(made.empty());
                EXPECT_EQ(log(), std::vector<std::string>{"SetCurrentLayer STENY"});
            }
            unsetenv((std::string("VX2DSUPP_") + c.supportExport).c_str());
        }
    });
}

// The size-class exports leave the class's layer key in the caller's layer
// buffer, whatever the dialog then does; the others leave the buffer alone.
TEST_F(ZovovIcad, SizeClassExportsWriteTheirLayerKey) {
    inChild([this] {
        using Create = int (*)(OwnerWindow, int, double, int, char*, const char*);
        using CreateLT = int (*)(OwnerWindow, int, double, int, char*, const char*, int);
        std::ofstream(root.path() / "dialogs.txt")
            << "dialog 129\ncancel\ndialog 135\ncancel\ndialog 129\ncancel\ndialog 135\ncancel\n";
        struct Case {
            const char* entry;
            int sizeClass; // -1: an export without one
            const char* layer;
        } cases[] = {{"ZovovLT", 2, "VXTEXTY_STREDNI"},
                     {"ZovovOdkazLT", 3, "VXTEXTY_VELKE"},
                     {"Zovov", -1, "STENY"},
                     {"ZovovOdkaz", -1, "STENY"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.entry);
            Selection s;
            addDescription(s);
            host->setPicked(s.lists.data(), static_cast<int>(s.lists.size()));
            char layer[40] = "STENY";
            int rc = c.sizeClass < 0
                         ? icad().entry<Create>(c.entry)(0, 1000, 50.0, 7, layer, "ISO-25")
                         : icad().entry<CreateLT>(c.entry)(0, 1000, 50.0, 7, layer, "ISO-25", c.sizeClass);
            EXPECT_EQ(rc, 0);
            EXPECT_STREQ(layer, c.layer);
        }
        EXPECT_EQ(host->madeCount(), 0);
    });
}

// The size class is the decimal value of the first argument; a missing
// argument list or text counts as class 0.
TEST_F(ZovovIcad, SizeClassArgument) {
    inChild([this] {
        setenv("VX2DSUPP_ZovovICAD", "0", 1); // refused: the call ends after asking
        struct Case {
            const char* text; // null: no argument
            bool noList;
            const char* asked;
        } cases[] = {{"3", false, "ZovovICAD 3"},     {" 2", false, "ZovovICAD 2"},
                     {"+1", false, "ZovovICAD 1"},    {"x", false, "ZovovICAD 0"},
                     {nullptr, false, "ZovovICAD 0"}, {nullptr, true, "ZovovICAD 0"}};
        std::vector<std::string> expected;
        for (const Case& c : cases) {
            std::string text = c.text ? c.text : "";
            char* argv[] = {c.text ? text.data() : nullptr, nullptr};
            EXPECT_EQ(icad().entry<ArgvEntry>("ZovovIC")(nullptr, c.noList ? nullptr : argv), -1);
            expected.push_back(c.asked);
        }
        EXPECT_EQ(supportCalls(), expected);
    });
}

TEST_F(ZovovIcad, EveryEntryNeedsTheHostOfKind3) {
    inChild([this] {
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(kind);
            host->reset();
            host->setHostKind(kind);
            Selection s;
            addDescription(s);
            host->setPicked(s.lists.data(), static_cast<int>(s.lists.size()));
            char arg[] = "1";
            char* argv[] = {arg, nullptr};
            EXPECT_EQ(icad().entry<ArgvEntry>("ZovovIC")(nullptr, argv), 0);
            EXPECT_EQ(icad().entry<ArgvEntry>("ZovovOdkazIC")(nullptr, argv), 0);
            EXPECT_EQ(icad().entry<ArgvEntry>("SetParamTextIC")(nullptr, argv), 0);
            EXPECT_EQ(icad().entry<int (*)()>("ZovovEditIC")(), 0);
            EXPECT_EQ(icad().entry<int (*)(int)>("SetLeaderValIC")(1), 0);
            EXPECT_EQ(host->madeCount(), 0);
            EXPECT_EQ(std::string(host->log()), "");
        }
        EXPECT_TRUE(supportCalls().empty());
    });
}

TEST_F(ZovovIcad, EditLaysTheCombinedLeaderOutAgainWithoutItsLeader) {
    inChild([this] {
        Selection s;
        addDescription(s);
        host->setPicked(s.lists.data(), static_cast<int>(s.lists.size()));
        // Nothing to edit: nothing written, no dialog.
        EXPECT_EQ(icad().entry<int (*)()>("ZovovEditIC")(), 0);
        EXPECT_EQ(supportCalls(), std::vector<std::string>{"EditSOdkazICAD"});
        EXPECT_EQ(host->madeCount(), 0);

        setenv("VX2DSUPP_EditSOdkazICAD", "1;VXTEXTY;12/12/2026 1:2:3;2;0;1.5;6.0", 1);
        EXPECT_EQ(icad().entry<int (*)()>("ZovovEditIC")(), 1);
        std::vector<std::string> made = madeTypes();
        ASSERT_GE(made.size(), 2u);
        EXPECT_EQ(made[0], "MTEXT bin");
        for (size_t i = 1; i < made.size(); ++i)
            EXPECT_EQ(made[i], "LINE bin");
        for (int i = 0; i < host->madeCount(); ++i)
            EXPECT_EQ(ReadAssociation(host->made(i)).id, "12/12/2026 1:2:3");
        EXPECT_EQ(log(), (std::vector<std::string>{"DXF_HEADER_BIN", "DXF_EOF_BIN 1"}));
        for (const auto& r : plat::readDialogRecords())
            EXPECT_NE(r.event, "show") << r.templateId;
    });
}

TEST_F(ZovovIcad, LeaderValuesOfATypeSetAsHostVariables) {
    inChild([this] {
        using SetLeaderVal = int (*)(int);
        auto setLeaderVal = icad().entry<SetLeaderVal>("SetLeaderValIC");
        // No settings file: the general defaults.
        EXPECT_EQ(setLeaderVal(1), 1);
        EXPECT_EQ(log(), (std::vector<std::string>{"SetAcadEnv VX_TYPELEADER_S _VXLINE2",
                                                   "SetAcadEnv VX_SIZE_S 2.5"}));
        // A type's own keys, a general value for what it lacks, the arrowhead's
        // dialog name turned into its block name.
        fs::create_directories(root.path() / "dat");
        std::ofstream(root.path() / "dat" / "Zovov.dat")
            << "[STYLE]\nAkt=Tečky\nAkt_SL=Otevřené\n[SIZE]\nSize=3.5\nSize_L=5\n"; // CP1250 as compiled
        host->reset();
        host->setHostKind(3);
        host->setProfile((root.path().string() + "/").c_str());
        EXPECT_EQ(setLeaderVal(4), 1);
        EXPECT_EQ(setLeaderVal(3), 1);
        EXPECT_EQ(setLeaderVal(5), 1);
        EXPECT_EQ(log(),
                  (std::vector<std::string>{"SetAcadEnv VX_TYPELEADER_SL _OPEN", "SetAcadEnv VX_SIZE_SL 3.5",
                                            "SetAcadEnv VX_TYPELEADER_L _DOT", "SetAcadEnv VX_SIZE_L 5"}));
    });
}

TEST_F(ZovovIcad, DefaultLayerOfAClass) {
    inChild([this] {
        using GetDefLayer = int (*)(char*, int, int);
        auto getDefLayer = icad().entry<GetDefLayer>("GetDefLayerIC");
        char buffer[64] = "beze změny";
        EXPECT_EQ(getDefLayer(buffer, sizeof buffer, 5), 0);
        EXPECT_STREQ(buffer, "beze změny");
        // The text settings file lies in the profile folder the host
        // reported when the module started, which this first export runs.
        fs::create_directories(root.path() / "DAT");
        std::ofstream(root.path() / "DAT" / "LTTEXT.DAT") << "[TEXT_LAYERS]\nDEFAULT2=VODA\n";
        EXPECT_EQ(getDefLayer(buffer, sizeof buffer, 2), 4);
        EXPECT_STREQ(buffer, "VODA");
        // A class the file does not name: the current layer.
        EXPECT_EQ(getDefLayer(buffer, sizeof buffer, 1), 8);
        EXPECT_STREQ(buffer, "Aktuální");
        char small[4];
        EXPECT_EQ(getDefLayer(small, sizeof small, 1), 3);
        EXPECT_STREQ(small, "Akt");
    });
}

TEST_F(ZovovIcad, TextSettingsDialogAfterTheSupportModuleAgreed) {
    inChild([this] {
        auto setParamText = icad().entry<ArgvEntry>("SetParamTextIC");
        char arg[] = "3";
        char* argv[] = {arg, nullptr};
        std::ofstream(root.path() / "dialogs.txt") << "dialog 139\ncancel\n";
        setenv("VX2DSUPP_SetParamTextICAD", "0", 1);
        EXPECT_EQ(setParamText(nullptr, argv), -1);
        setenv("VX2DSUPP_SetParamTextICAD", "1", 1);
        EXPECT_EQ(setParamText(nullptr, argv), 1);
        EXPECT_EQ(supportCalls(), (std::vector<std::string>{"SetParamTextICAD 3", "SetParamTextICAD 3"}));
        std::vector<unsigned> shown;
        for (const auto& r : plat::readDialogRecords())
            if (r.event == "show")
                shown.push_back(r.templateId);
        EXPECT_EQ(shown, std::vector<unsigned>{139});
    });
}

// Without the support module beside the host the create commands go on with
// size class 0, the text settings do nothing and the edit has nothing to do.
TEST_F(ZovovIcad, MissingSupportModule) {
    inChild([this] {
        const fs::path irx = icad().folder / "vx2dsupp_3.02_9.irx";
        const fs::path away = icad().folder / "away.irx";
        fs::rename(irx, away);
        struct Back {
            fs::path from, to;
            ~Back() { fs::rename(from, to); }
        } back{away, irx};
        Selection s;
        addDescription(s);
        host->setPicked(s.lists.data(), static_cast<int>(s.lists.size()));
        std::ofstream(root.path() / "dialogs.txt") << "dialog 129\ncancel\n";
        char arg[] = "2";
        char* argv[] = {arg, nullptr};
        EXPECT_EQ(icad().entry<ArgvEntry>("ZovovIC")(nullptr, argv), 0); // cancelled in its dialog
        EXPECT_EQ(icad().entry<ArgvEntry>("SetParamTextIC")(nullptr, argv), 1);
        EXPECT_EQ(icad().entry<int (*)()>("ZovovEditIC")(), 0);
        EXPECT_TRUE(supportCalls().empty());
        EXPECT_EQ(host->madeCount(), 0);
        std::vector<unsigned> shown;
        for (const auto& r : plat::readDialogRecords())
            if (r.event == "show")
                shown.push_back(r.templateId);
        EXPECT_EQ(shown, std::vector<unsigned>{129});
    });
}

} // namespace driversTest
} // namespace

} // namespace zovov
