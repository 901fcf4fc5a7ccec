// Selections of objects end to end: SsGet sends its scripted DXFOUT to the
// stand-in CAD, which writes the selected objects of its drawing as binary
// DXF into DXFIN.DXF in the work folder; a loader registered by the test reads
// that file with the binary DXF reader and describes each object in it.

#include "dxf/database.h"
#include "dxf/dxf_io.h"
#include "host/acltcmd.h"
#include "host/input_services.h"
#include "platform/fs/path.h"
#include "tests/e2e/menu_session_testing.h"
#include "tests/support/child.h"

#include <cmath>
#include <cstring>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Five objects, handles A1 to E1, and the group "Plan" of A1 and D1.
constexpr const char* kDrawing =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1024\n9\n$HANDSEED\n5\n100\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n5\nA1\n8\n0\n10\n1\n20\n1\n30\n0\n11\n4\n21\n4\n31\n0\n"
    "0\nCIRCLE\n5\nB1\n8\n0\n10\n20\n20\n20\n30\n0\n40\n2\n"
    "0\nLINE\n5\nC1\n8\n0\n10\n8\n20\n2\n30\n0\n11\n30\n21\n2\n31\n0\n"
    "0\nTEXT\n5\nD1\n8\n0\n10\n2\n20\n8\n30\n0\n40\n2.5\n1\nPopis\n"
    "0\nARC\n5\nE1\n8\n0\n10\n50\n20\n50\n30\n0\n40\n5\n50\n0\n51\n90\n"
    "0\nENDSEC\n"
    "0\nSECTION\n2\nOBJECTS\n"
    "0\nDICTIONARY\n5\nC\n3\nACAD_GROUP\n350\nD\n"
    "0\nDICTIONARY\n5\nD\n3\nPlan\n350\nF1\n"
    "0\nGROUP\n5\nF1\n300\n\n70\n0\n71\n1\n340\nA1\n340\nD1\n"
    "0\nENDSEC\n0\nEOF\n";

std::string lastLoad;
std::string drawingPath; // the CAD's drawing, to compare the written objects with

// The same groups with the same values (reals within rounding: angles go out in degrees).
bool sameGroups(const resbuf_16* a, const resbuf_16* b) {
    for (; a && b; a = a->next, b = b->next) {
        if (a->code != b->code)
            return false;
        switch (dxfGroupKind(a->code)) {
        case kindText:
            if (!a->value.text || !b->value.text || std::strcmp(a->value.text, b->value.text) != 0)
                return false;
            break;
        case kindReal:
            if (std::fabs(a->value.real - b->value.real) > 1e-9)
                return false;
            break;
        case kindPoint:
            for (int k = 0; k < 3; ++k)
                if (std::fabs(a->value.point[k] - b->value.point[k]) > 1e-9)
                    return false;
            break;
        case kindInt16:
        case kindInt32:
        case kindInt16Aux:
        case kindBool:
            if (a->value.i32 != b->value.i32)
                return false;
            break;
        default:
            break;
        }
    }
    return !a && !b;
}

// Each object as type:handle@x,y of its first point.
int describeExchangeFile(const char* name, const DxfInLoad&) {
    const std::string path = plat::fs::resolve(workFolder + "\\" + name).string();
    std::ifstream f(path, std::ios::binary);
    char head[22] = {};
    f.read(head, sizeof head);
    if (std::memcmp(head, dxfBinarySentinel, sizeof head) != 0) {
        lastLoad = "not binary";
        return -1;
    }
    dxfDBase db;
    if (int r = readBinaryDxf(&db, path.c_str()); r != 0) {
        lastLoad = "unreadable " + std::to_string(r);
        return -1;
    }
    lastLoad = "";
    dxfDBase original;
    readDxf(&original, drawingPath.c_str());
    sectionDxf* originals = original.section("ENTITIES", false);
    sectionDxf* entities = db.section("ENTITIES", false);
    int n = 0;
    for (int64_t i = 0; entities && i < entities->count(); ++i, ++n) {
        resbuf_16* r = entities->recordAt(i);
        char at[64] = "";
        for (resbuf_16* g = r; g; g = g->next)
            if (g->code == 10) {
                std::snprintf(at, sizeof at, "@%g,%g", g->value.point[0], g->value.point[1]);
                break;
            }
        lastLoad += std::string(lastLoad.empty() ? "" : " ") + (recordType(r) ? recordType(r) : "?") + ":" +
                    (groupText(r, 5) ? groupText(r, 5) : "?") + at;
        bool same = false;
        for (int64_t k = 0; originals && k < originals->count(); ++k)
            same = same || sameGroups(originals->recordAt(k), r);
        if (!same)
            lastLoad += "(changed)";
    }
    if (lastLoad.empty())
        lastLoad = "empty";
    return n;
}

void driveSelections(std::ostream& out) {
    auto sel = [&](const std::string& key, const char* mode, const void* a, const void* b, int erase = 0) {
        lastLoad = "<not loaded>";
        int r = SsGet(mode, a, b, erase);
        out << key << " " << r << " " << lastLoad << "\n";
    };
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 0}, lo3[3] = {0, 0, 1}, hi3[3] = {10, 10, 2};
    const double far1[3] = {100, 100, 0}, far2[3] = {110, 110, 0}, onCircle[3] = {20, 22, 0};
    auto chain = [](resbuf_16* n, std::initializer_list<std::array<double, 3>> pts) {
        size_t i = 0;
        for (auto& p : pts) {
            n[i] = {};
            n[i].code = 5009;
            std::copy(p.begin(), p.end(), n[i].value.point);
            n[i].next = i + 1 < pts.size() ? &n[i + 1] : nullptr;
            ++i;
        }
        return n;
    };
    resbuf_16 tri[3], fence[3];
    chain(tri, {{0, 0, 0}, {12, 0, 0}, {0, 12, 0}});
    chain(fence, {{15, 20, 0}, {25, 20, 0}, {25, 0, 0}});
    sel("ALL", "ALL", nullptr, nullptr);
    sel("W", "W", lo, hi);
    sel("W3", "_w", lo3, hi3);
    sel("C", "C", lo, hi);
    sel("WP", "WP", tri, nullptr);
    sel("CP", "_CP", tri, nullptr);
    sel("F", "F", fence, nullptr);
    sel("P", "P", nullptr, nullptr); // the fence's objects
    sel("L", "L", nullptr, nullptr);
    sel("none", "W", far1, far2);
    sel("SI", nullptr, onCircle, nullptr);
    sel("user", nullptr, nullptr, nullptr); // the user picks nothing, is asked again, picks at 4,4
    sel("G", "G", nullptr, nullptr);        // the user names the group
    char value[4076] = "";
    // The implied selection switches PICKFIRST on for its DXFOUT and back off behind it.
    resbuf_16 off{};
    off.code = 5010;
    off.value.i32 = 0;
    acltSetVar("PICKFIRST", &off);
    sel("I", "I", nullptr, nullptr);
    acltGetVarText("PICKFIRST", value);
    out << "PICKFIRST " << value << "\n";
    acltGetVarText("FILEDIA", value);
    out << "FILEDIA " << value << "\n";
    // Erased with the selection: gone from the drawing afterwards.
    sel("erase", "L", nullptr, nullptr, 1);
    sel("rest", "A", nullptr, nullptr);
    sel("bad", "CP", fence + 1, nullptr); // two vertices
}

VX_TEST_CHILD(menu_selections) {
    SetLoadDxfIn(describeExchangeFile);
    drawingPath = args.at(2);
    return e2e::runCompanionDriven(args, driveSelections);
}

TEST(MenuSelection, EachModeWritesTheSelectedObjectsAsBinaryDxf) {
    vxtest::TempRuntimeRoot root;
    std::string script = e2e::writeFile(
        root.path() / "user.txt",
        "waitprompt\npoint 90,90\nwaitprompt\npoint 4,4\nwaitprompt\nstring Plan\nwaitfor DONE\nclose\n");
    auto in = e2e::install({{"Script", script}});
    const fs::path drawing = root.path() / "plan.dxf";
    e2e::writeFile(drawing, kDrawing);
    const fs::path results = root.path() / "results.txt";
    e2e::SessionCadGuard cadGuard{in};
    vxtest::ChildProcess companion("menu_selections",
                                   {in.companion.string(), results.string(), drawing.string()});
    EXPECT_EQ(companion.wait(), 0);

    const std::string A = "LINE:A1@1,1", B = "CIRCLE:B1@20,20", C = "LINE:C1@8,2", D = "TEXT:D1@2,8",
                      E = "ARC:E1@50,50";
    auto res = e2e::readResults(results);
    EXPECT_EQ(res.count("not"), 0u) << "the CAD was never linked";
    const std::pair<const char*, std::string> expected[] = {
        {"ALL", "5100 " + A + " " + B + " " + C + " " + D + " " + E},
        {"W", "5100 " + A + " " + D},
        {"W3", "5100 " + A + " " + D},
        {"C", "5100 " + A + " " + C + " " + D},
        {"WP", "5100 " + A + " " + D},
        {"CP", "5100 " + A + " " + C + " " + D},
        {"F", "5100 " + B + " " + C},
        {"P", "5100 " + B + " " + C},
        {"L", "5100 " + E},
        {"none", "5100 empty"},
        {"SI", "5100 " + B},
        {"user", "5100 " + A},
        {"G", "5100 " + A + " " + D},
        {"I", "5100 " + A + " " + D},
        {"PICKFIRST", "0"},
        {"FILEDIA", "1"},
        {"erase", "5100 " + E},
        {"rest", "5100 " + A + " " + B + " " + C + " " + D},
        {"bad", "-5004 <not loaded>"},
    };
    for (const auto& [key, want] : expected)
        EXPECT_EQ(res[key], want) << key;
    // The paths went out with "/" separators, as sent.
    int dxfOuts = 0;
    for (const auto& c : e2e::journal(in, "cmd")) {
        if (c.rfind("_dxfout", 0) == 0) {
            ++dxfOuts;
            EXPECT_EQ(c.find('\\'), std::string::npos) << c;
        }
    }
    EXPECT_EQ(dxfOuts, 17); // 16 selections and the empty pick asked again; the wrong one sent nothing
    EXPECT_TRUE(e2e::journal(in, "error").empty());
    EXPECT_TRUE(e2e::journal(in, "script-timeout").empty());
}

} // namespace
