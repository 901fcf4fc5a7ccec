// The drawing exchanges end to end: the companion (its entry in a child of
// this test program) hands entities to the binary and the text exchange; the
// stand-in CAD inserts the written files exploded inside undo groups; a
// selection of everything then comes back as the picked objects and is walked
// with the entity cursor. The written files are audited by ezdxf. Under the
// stand-in's fault plan a file the CAD could not read is a failed finish.

#include "app/cad_launch.h"
#include "app/winmain.h"
#include "dispatch/watch.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/exchange.h"
#include "host/acad_env.h"
#include "host/cmdline.h"
#include "host/cmdline_text.h"
#include "host/command_text_layers.h"
#include "host/config.h"
#include "host/hostlink.h"
#include "host/input_services.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/e2e/cad_session_testing.h"
#include "tests/e2e/picked_drawing_testing.h"
#include "tests/support/child.h"

#include <array>
#include <set>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::indexOf;
using e2e::readLines;

std::array<double, 3> pt(double x, double y, double z = 0) {
    return {x, y, z};
}

void make(int (*maker)(const resbuf_16*), resbuf_16* list, std::ostream& out) {
    int rc = maker(list);
    if (rc != resultOk)
        out << "made " << recordType(list) << " " << rc << "\n";
    freeResbufList(list);
}

// A driver's start: the companion linked and the CAD answering; false (said in `out`) without a client.
bool linked(std::ostream& out) {
    if (!e2e::waitForCompanionLink()) {
        out << "no client\n";
        return false;
    }
    // This driver runs beside the main thread, not in a command on it: the
    // removal of the picked objects' file that each exchange asks of the WATCH
    // thread at its end (IDCMD 2001) would land on the main thread between its
    // next selection's export and load. The watcher closes as at the companion's end.
    closeWatchWindow();
    char buf[4096] = "";
    e2e::waitUntil([&] { return hostLink::getVar("DWGNAME", buf); });
    return true;
}

void driveExchanges(const fs::path& results) {
    std::ofstream out(results);
    if (!linked(out))
        return;
    auto a = pt(0, 0), b = pt(100, 50), c = pt(50, 50), d = pt(0, 50);
    // The drawing's objects picked first, as a command's round trip does.
    out << "select " << SsGet("_A", nullptr, nullptr, 0) << "\n";
    // The binary exchange keeps every type.
    DXF_HEADER_BIN();
    make(alt_entmake_bin, buildList(0, "LINE", 8, "Steny", 10, a.data(), 11, b.data(), LIST_END), out);
    make(alt_entmake_bin, buildList(0, "ARC", 8, "0", 10, c.data(), 40, 10.0, 50, 0.0, 51, 1.5, LIST_END),
         out);
    make(alt_entmake_bin, buildList(0, "TEXT", 8, "Texty", 10, d.data(), 40, 2.5, 1, "Příčka", LIST_END),
         out);
    make(alt_entmake_bin,
         buildList(0, "MTEXT", 100, "AcDbEntity", 8, "Texty", 100, "AcDbMText", 10, c.data(), 40, 2.5, 1,
                   "Víceřádkový", LIST_END),
         out);
    // A block with a nested group, inserted.
    char name[blockNameBufferSize];
    auto p = pt(5, 5), q = pt(6, 6);
    alt_blkmake_bin(0, "Sestava", 0, 0.0, 0.0, 0.0);
    make([](const resbuf_16* l) { return alt_blkmake_bin(1, l); },
         buildList(0, "LINE", 8, "0", 10, a.data(), 11, p.data(), 1001, "VX_NESTED_BLOCK", 1071, 1, 1010,
                   p.data(), LIST_END),
         out);
    make([](const resbuf_16* l) { return alt_blkmake_bin(1, l); },
         buildList(0, "LINE", 8, "0", 10, p.data(), 11, q.data(), LIST_END), out);
    alt_blkmake_bin(2, name);
    make(alt_entmake_bin, buildList(0, "INSERT", 8, "Bloky", 2, name, 10, b.data(), LIST_END), out);
    DXF_EOF_BIN(1);
    out << "binary done\n";
    // The text exchange converts for the old format.
    DXF_HEADER();
    make(alt_entmake_txt, buildList(0, "LINE", 8, "Osy", 10, b.data(), 11, c.data(), LIST_END), out);
    make(alt_entmake_txt,
         buildList(0, "LWPOLYLINE", 8, "Osy", 70, 1, 10, a.data(), 10, b.data(), 42, 0.3, 10, c.data(),
                   LIST_END),
         out);
    auto axis = pt(20, 0);
    make(alt_entmake_txt,
         buildList(0, "ELLIPSE", 8, "Elipsa", 10, c.data(), 11, axis.data(), 40, 0.5, 41, 0.0, 42,
                   3.14159265358979323846, LIST_END),
         out);
    auto s0 = pt(200, 0), s1 = pt(210, 0), s2 = pt(210, 10), s3 = pt(200, 10);
    make(alt_entmake_txt,
         buildList(0, "HATCH", 8, "Srafy", 91, 1, 92, 2, 72, 0, 73, 1, 93, 4, 10, s0.data(), 10, s1.data(),
                   10, s2.data(), 10, s3.data(), 97, 0, LIST_END),
         out);
    DXF_EOF(1);
    out << "text done\n";
    // Copies of the written files for the audit (the work folder goes with the companion).
    for (const char* name : {dxfOutBinFileName, dxfOutTextFileName}) {
        std::error_code ec;
        fs::copy_file(plat::fs::resolve(workFolder + "\\" + name), results.parent_path() / name,
                      fs::copy_options::overwrite_existing, ec);
    }
    // Everything in the drawing comes back as the picked objects.
    out << "select " << SsGet("_A", nullptr, nullptr, 0) << "\n";
    for (const resbuf_16* r = alt_entnext(1); r; r = alt_entnext(0))
        out << "picked " << recordType(r) << " " << (groupText(r, 8) ? groupText(r, 8) : "?") << "\n";
    SendRawCommandText("_setenv\nDONE\n1\n");
}

VX_TEST_CHILD(companion_exchanges) {
    // args: installed companion program, results file, drawing
    return e2e::runLinkedCompanion(args, driveExchanges, true);
}

// One exchange of a LINE on `layer`; the finisher's answer.
int exchangeOneLine(bool text, const char* layer) {
    const double from[3] = {0, 0, 0}, to[3] = {40, 30, 0};
    text ? DXF_HEADER() : DXF_HEADER_BIN();
    resbuf_16* line = buildList(0, "LINE", 8, layer, 10, from, 11, to, LIST_END);
    alt_entmake(line);
    freeResbufList(line);
    return text ? DXF_EOF(1) : DXF_EOF_BIN(1);
}

// The results file's name says which exchange fails: "text" or "binary-ucs".
void driveInsertCheck(const fs::path& results) {
    std::ofstream out(results);
    if (!linked(out))
        return;
    const bool text = results.stem() == "text";
    if (!text)
        SendCommand("_UCSORG\n5,5,0\n_UCSXDIR\n0,1,0\n_UCSYDIR\n-1,0,0\n");
    out << "failed " << exchangeOneLine(text, "Nevlozeno") << "\n";
    out << "inserted " << exchangeOneLine(false, "Vlozeno") << "\n";
    char buf[4096] = "";
    hostLink::getVar("UCSXDIR", buf);
    out << "ucs " << buf << "\n";
    SendRawCommandText("_setenv\nDONE\n1\n");
}

VX_TEST_CHILD(companion_insert_check) {
    // args: installed companion program, results file, drawing
    return e2e::runLinkedCompanion(args, driveInsertCheck, true);
}

} // namespace

TEST(ExchangesEndToEnd, BinaryAndTextOutputInsertedAndPickedBack) {
    vxtest::TempRuntimeRoot root;
    std::string script = e2e::writeFile(root.path() / "user.txt", "waitfor DONE\nclose\n");
    auto in = e2e::install({{"Script", script}, {"SaveOnClose", "1"}});
    const fs::path results = root.path() / "out" / "results.txt";
    fs::create_directories(results.parent_path());
    e2e::SessionCadGuard cadGuard{in};
    const fs::path drawing = root.path() / "plan.dxf";
    fs::copy_file(vxtest::sourceDir() / "data" / "drawings" / "plan.dxf", drawing);
    vxtest::ChildProcess companion("companion_exchanges",
                                   {in.companion.string(), results.string(), drawing.string()});
    ASSERT_EQ(companion.wait(), 0);

    auto res = readLines(results);
    ASSERT_GE(res.size(), 4u);
    EXPECT_EQ(res[0], "select 5100");
    EXPECT_EQ(res[1], "binary done");
    EXPECT_EQ(res[2], "text done");
    EXPECT_EQ(res[3], "select 5100");
    std::multiset<std::string> picked(res.begin() + 4, res.end());
    std::string pickedText;
    for (auto& p : picked)
        pickedText += p + "\n";
    for (const char* expected : {"picked LINE Steny", "picked ARC 0", "picked TEXT Texty",
                                 "picked MTEXT Texty", "picked LINE Osy", "picked POLYLINE Osy"})
        EXPECT_EQ(picked.count(expected), 1u) << expected << "\n" << pickedText;
    EXPECT_EQ(picked.count("picked VERTEX Osy"), 3u);
    EXPECT_EQ(picked.count("picked INSERT Bloky"), 1u) << pickedText;
    EXPECT_EQ(picked.count("picked SOLID Srafy"), 2u) << pickedText; // the hatch as solids
    // The block went out with its nested group as a block of its own, inserted in it.
    dxfDBase binaryOut;
    ASSERT_EQ(readDxf(&binaryOut, (results.parent_path() / dxfOutBinFileName).c_str()), 0);
    sectionDxf* blocks = binaryOut.section("BLOCKS", false);
    int64_t outer = blocks ? blocks->findBlock("Sestava") : -1;
    ASSERT_GE(outer, 0);
    std::string nested;
    for (int64_t i = outer + 1;
         i < blocks->count() && !equalsNoCase(recordType(blocks->recordAt(i)), "ENDBLK"); ++i)
        if (equalsNoCase(recordType(blocks->recordAt(i)), "INSERT"))
            nested = groupText(blocks->recordAt(i), 2);
    EXPECT_EQ(nested.rfind("*U_NESTED_BLOCK_", 0), 0u) << nested;
    // The half ellipse: 21 vertices written, and all of them in the drawing.
    dxfDBase written;
    ASSERT_EQ(readDxf(&written, (results.parent_path() / dxfOutTextFileName).c_str()), 0);
    int vertices = 0;
    sectionDxf* ents = written.section("ENTITIES", false);
    for (int64_t i = 0; ents && i < ents->count(); ++i)
        vertices += equalsNoCase(recordType(ents->recordAt(i)), "VERTEX") &&
                    equalsNoCase(groupText(ents->recordAt(i), 8), "Elipsa");
    EXPECT_EQ(vertices, 21);
    EXPECT_EQ(picked.count("picked VERTEX Elipsa"), 21u); // the half ellipse

    // What the CAD received: each insert inside its own undo group, then the handshake.
    std::vector<std::string> commands = e2e::journal(in, "cmd");
    std::string all;
    for (auto& c : commands)
        all += c + "\n";
    // Each insert inside its own undo group, the handshake behind it; the text exchange then ends the round
    // trip.
    auto at = [&](const std::string& text, size_t from) {
        for (size_t i = from; i < commands.size(); ++i)
            if (commands[i].find(text) != std::string::npos)
                return i;
        return commands.size();
    };
    for (const char* file : {"dxfoutb.dxf", "dxfoutt.dxf"}) {
        size_t insert = at(file, 0);
        ASSERT_LT(insert, commands.size()) << file << "\n" << all;
        EXPECT_EQ(commands[insert].rfind("_-insert *", 0), 0u) << commands[insert];
        size_t begin = insert;
        while (begin > 0 && commands[begin] != "_undo _begin")
            --begin;
        EXPECT_EQ(commands[begin], "_undo _begin") << file;
        size_t end = at("_undo _end", insert);
        EXPECT_LT(end, at("_setenv BUSY 0", insert)) << file << "\n" << all;
    }
    EXPECT_LT(at("dxfoutt.dxf", 0), at("_setenv idcmd 2001", at("dxfoutt.dxf", 0))) << all;
    std::string errors;
    for (auto& e : e2e::journal(in, "error"))
        errors += e + "\n";
    EXPECT_EQ(errors, "");

    // Every block an inserted entity references is defined in the saved drawing,
    // the nested group's anonymous block under a name of the drawing's own.
    dxfDBase saved;
    ASSERT_EQ(readDxf(&saved, drawing.c_str()), 0);
    sectionDxf* savedBlocks = saved.section("BLOCKS", false);
    ASSERT_NE(savedBlocks, nullptr);
    std::string undefined, anonymous;
    int references = 0;
    for (sectionDxf* s : {saved.section("ENTITIES", false), savedBlocks})
        for (int64_t i = 0; s && i < s->count(); ++i) {
            const resbuf_16* r = s->recordAt(i);
            if (!equalsNoCase(recordType(r), "INSERT"))
                continue;
            const char* block = groupText(r, 2);
            ++references;
            if (!block || savedBlocks->findBlock(block) < 0)
                undefined += std::string(block ? block : "?") + " ";
            else if (*block == '*')
                anonymous += block;
        }
    EXPECT_GE(references, 2);
    EXPECT_EQ(undefined, "");
    EXPECT_EQ(anonymous.rfind("*U", 0), 0u) << anonymous;

    // ezdxf reads both files without audit errors.
    for (const char* name : {dxfOutBinFileName, dxfOutTextFileName}) {
        fs::path file = results.parent_path() / name;
        ASSERT_TRUE(fs::exists(file)) << name;
        std::string cmd =
            "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); a=d.audit(); "
            "[print(e.code, e.message) for e in a.errors]\" '" +
            file.string() + "' 2>&1";
        std::string report;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p))
                report += line;
            EXPECT_EQ(pclose(p), 0) << name << "\n" << report;
        }
        EXPECT_EQ(report, "") << name;
    }
}

// The exchanges' check of their insert: two exchanges against a CAD whose
// fault plan fails the first file it reads. The first finisher answers -5001
// and nothing of its output is in the drawing; the second goes in. In a UCS
// of the drawing's own the insert is wrapped in a UCS saved under a new name,
// which takes a handle of the CAD's own: the check still sees only the insert.

TEST(ExchangeInsertCheckEndToEnd, AFileTheCadCouldNotReadIsAFailedFinish) {
    struct Case {
        const char* name; // the results file's stem
        const char* ucs;  // UCSXDIR at the end: the drawing's own UCS is back
    } cases[] = {{"text", "1.0000,0.0000,0.0000"}, {"binary-ucs", "0,1,0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        std::string script = e2e::writeFile(root.path() / "user.txt", "waitfor DONE\nclose\n");
        auto in = e2e::install({{"Script", script}, {"SaveOnClose", "1"}, {"FailRead", "1"}});
        e2e::SessionCadGuard cadGuard{in};
        const fs::path results = root.path() / "out" / (std::string(c.name) + ".txt");
        fs::create_directories(results.parent_path());
        const fs::path drawing = root.path() / "vykres.dxf";
        e2e::python({"-c", e2e::kMakePickedDrawing, drawing.string()});
        vxtest::ChildProcess companion("companion_insert_check",
                                       {in.companion.string(), results.string(), drawing.string()});
        ASSERT_EQ(companion.wait(), 0) << e2e::journalText(in);
        EXPECT_EQ(e2e::readLines(results),
                  (std::vector<std::string>{"failed -5001", "inserted 5100", std::string("ucs ") + c.ucs}))
            << e2e::journalText(in);
        // The fault hit the failing exchange's own file.
        const auto faults = e2e::journal(in, "fault");
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find(std::string(c.name) == "text" ? "dxfoutt.dxf" : "dxfoutb.dxf"),
                  std::string::npos)
            << faults[0];
        // The drawing holds what it held and the second exchange's line, nothing of the first.
        EXPECT_EQ(e2e::python({"-c", e2e::kDescribeDrawing, drawing.string()}),
                  "LINE@Steny LINE@Vlozeno MTEXT@POPISY TEXT@Texty");
    }
}
