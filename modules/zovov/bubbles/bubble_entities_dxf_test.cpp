// The bubble writers against the companion's own output exchanges: what they
// hand over is written as DXF files, which an independent reader (ezdxf)
// loads and audits.

#include "modules/zovov/bubbles/bubble_entities.h"
#include "modules/zovov/shared/zovov_app.h"

#include "dxf/cad_services.h"
#include "dxf/command_state.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_read.h"
#include "dxf/exchange.h"
#include "dxf/exchange_testing.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zovov {
namespace {

// Runs a Python snippet under the system interpreter (which has ezdxf) on a
// file; its output, and false when it failed.
bool runPython(const std::string& script, const std::string& file, std::string& output) {
    // The script stands between double quotes in a shell command, so it may hold single quotes but
    // no double ones. Because stderr is merged in, a Python traceback ends up in the output.
    std::string cmd = "/usr/bin/python3 -c \"" + script + "\" '" + file + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return false;
    // A line longer than the buffer arrives in several pieces, which appending joins up again.
    char line[512];
    while (std::fgets(line, sizeof line, p))
        output += line;
    // Zero means that the interpreter ran and exited with status 0.
    return pclose(p) == 0;
}

class BubbleOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(theApp().LoadResources(vxtest::buildDir() / "bin" / "Zovov.vxr"));
        ASSERT_TRUE(plat::fs::createDirectories("C:\\Work"));
        dxftest::cadVars = dxftest::defaultCadVars;
        DxfCadServices h;
        h.workFolder = [] { return std::string("C:\\Work"); };
        h.getVar = dxftest::getCadVar;
        h.getVarText = dxftest::getCadVarText;
        h.sendCommand = [](const char*) -> int { return resultOk; };
        h.altSend = [](const char*) {};
        h.busyHandshake = [] { return 1; };
        // Collected so that a failing write can show what the exchange logged.
        h.log = [](unsigned, unsigned, unsigned, const char* text, const char*, const char*) {
            logged += text + std::string("\n");
        };
        h.release = [] { return 2010; };
        h.insertsUnitless = [] { return false; };
        setCadServices(h);
        commandUndoOpen = false;
        // The module inside the companion, bound to the companion's exports.
        host = HostFunctions{};
        // The `::` picks the global functions rather than the members of the same name in `host`.
        host.alt_entmake_txt = ::alt_entmake_txt;
        host.alt_entmake_bin = ::alt_entmake_bin;
        host.makeblockdef_txt = ::makeblockdef_txt;
        theApp().companionMode = true;
        // Unlike the default 256, so the reports show that the INSERT took its colour from this
        // variable.
        bubbleInsertColour = 5;
    }
    void TearDown() override {
        dxftest::resetExchanges();
        host = HostFunctions{};
        theApp().companionMode = false;
        bubbleInsertColour = 256;
        plat::setCurrentResourceModule(previous);
    }
    // Builds a bubble through the geometry functions instead of fixed points. `x` shifts the whole
    // bubble, which keeps the types apart in one drawing.
    static BubbleData bubble(int type, double x) {
        BubbleData b;
        b.type = type;
        b.attributeColour = 2;
        // Gives type 4 a straight leader with two vertices and type 3 a bent one with three.
        b.shape = type == 4 ? 3 : 1;
        std::strcpy(b.handle, "FF0A");
        BubbleAssociationId(b.handle, b.associationId);
        std::snprintf(b.text1, sizeof b.text1, "%d", type);
        std::strcpy(b.text2, "B");
        std::strcpy(b.textLayer, "VXBUBLINY_ZOVOV");
        // Neither name needs a block lookup: "." keeps the arrowhead flag at 1, "_NONE" sets it to
        // 0.
        std::strcpy(b.arrowBlockName, type == 3 ? "." : "_NONE");
        BubbleEntries e;
        // Comes back as rotation 30.0 on the INSERT of two-number blocks.
        e.angleDegrees = 30;
        b.units = 1000;
        ApplySizeRules(b, e);
        double s[3] = {x, 0, 0}, end[3] = {x + 10, 10, 0};
        std::memcpy(b.leaderStart, s, sizeof s);
        std::memcpy(b.leaderEnd, end, sizeof end);
        double s2[3] = {x - 20, 30, 0}, e2[3] = {x + 20, 30, 0}, e1[3] = {x, 50, 0};
        std::memcpy(b.secondStart, s2, sizeof s2);
        std::memcpy(b.secondEnd, e2, sizeof e2);
        // The placing functions work from the points copied above, so they have to come last.
        if (type == 3 || type == 4) {
            EXPECT_TRUE(PlaceLeaderBubble(b));
        } else {
            if (type == 5 || type == 6)
                EXPECT_EQ(FootOfPerpendicular(e1, s2, e2, b.centre), 0);
            else
                std::memcpy(b.centre, end, sizeof end);
            PlacePointBubble(b);
        }
        return b;
    }

    // Members are initialised in order of declaration: the temporary root first, then the
    // companion's resources, then the switch to them. `previous` keeps the module that was current
    // before, for TearDown.
    vxtest::TempRuntimeRoot root;
    plat::ResourceHandle companionResources =
        plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr");
    plat::ResourceHandle previous = plat::setCurrentResourceModule(companionResources);
    static std::string logged;
};
std::string BubbleOutput::logged;

// A host that makes every entity in the modern-format output and, like the
// CAD's own entity maker, gives each a handle of its own (the bubble's lists
// carry the labelled object's handle, both pieces of a cut line alike).
int makeWithOwnHandle(const resbuf_16* list) {
    // The list is const and still belongs to the writer, so the groups are removed from a copy.
    resbuf_16* copy = copyResbufList(list);
    // `n` points at the link rather than the node, so a first node is removed like any other.
    // After a removal it stays put and looks at the node that moved up.
    for (resbuf_16** n = &copy; *n;) {
        if ((*n)->code == 5) {
            resbuf_16* gone = *n;
            *n = gone->next;
            // Cut off first; otherwise freeing this node would free the rest of the copy with it.
            gone->next = nullptr;
            freeResbufList(gone);
        } else {
            n = &(*n)->next;
        }
    }
    int result = ::alt_entmake_bin(copy);
    freeResbufList(copy);
    return result;
}

// Every list in one modern-format output: ezdxf reads the file and its audit
// finds nothing.
TEST_F(BubbleOutput, EveryTypeInTheBinaryExchangeIsReadByEzdxf) {
    // Both makers lead to the binary exchange, so LEADERs and number blocks land in one file.
    host.alt_entmake_txt = makeWithOwnHandle;
    host.alt_entmake_bin = makeWithOwnHandle;
    host.makeblockdef_txt = ::makeblockdef_bin;
    DXF_HEADER_BIN();
    for (int type = 1; type <= 6; ++type) {
        SCOPED_TRACE(type);
        BubbleData b = bubble(type, 100.0 * type);
        ASSERT_EQ(WriteBubble(0, b, "Standard"), 1) << logged;
    }
    DXF_EOF_BIN(1);

    std::string report;
    // Prints one line for the blocks, one per INSERT, one for the LINEs and one per LEADER, with
    // an extra line for any audit error.
    EXPECT_TRUE(runPython(
        "import ezdxf,sys\n"
        "d=ezdxf.readfile(sys.argv[1]); a=d.audit()\n"
        "[print('audit', e.code, e.message) for e in a.errors]\n"
        "print('blocks', sorted(b.name for b in d.blocks if b.name.startswith('vx')))\n"
        "msp=d.modelspace()\n"
        "for i in msp.query('INSERT'):\n"
        "  print(i.dxf.name, i.dxf.layer, i.dxf.color, round(i.dxf.xscale,3), "
        "round(i.dxf.get('rotation',0),3),"
        " [(t.dxf.tag, t.dxf.text, t.dxf.color, t.dxf.layer, t.is_invisible) for t in i.attribs][:3],"
        " len(i.attribs), i.has_xdata('VX_ASSOCDESC1') or i.has_xdata('VX_ASSOCDESC'))\n"
        "print('lines', len(msp.query('LINE')), all(l.has_xdata('VX_ASSOCDESC1') for l in "
        "msp.query('LINE')))\n"
        "for l in msp.query('LEADER'):\n"
        "  print('leader', l.dxf.layer, len(l.vertices), l.dxf.has_arrowhead, l.has_xdata('VX_ASSOCDESC'),"
        " l.has_xdata('ACAD'))\n",
        plat::fs::resolve("C:\\Work\\DXFOUTB.DXF").string(), report))
        << report;
    EXPECT_EQ(report.find("audit"), std::string::npos) << report;
    // One-number blocks have 6 attributes (NUM1 and a0 to a4), two-number blocks 7. The 4 lines
    // are two pieces for each of types 5 and 6. The leaders show 3 vertices with an arrowhead for
    // type 3, and 2 without for type 4.
    const char* want[] = {
        "blocks ['vxposition3', 'vxposition4']",
        "vxposition3 VXBUBLINY 5 10.0 0 [('NUM1', '1', 2, 'VXBUBLINY_ZOVOV', False), ('a0', '', 2, "
        "'VXBUBLINY_ZOVOV', True), ('a1', '', 2, 'VXBUBLINY_ZOVOV', True)] 6 True",
        "vxposition4 VXBUBLINY 5 10.0 30.0 [('NUM1', '2', 2, 'VXBUBLINY_ZOVOV', False), ('NUM2', 'B', 2, "
        "'VXBUBLINY_ZOVOV', False), ('a0', '', 2, 'VXBUBLINY_ZOVOV', True)] 7 True",
        "vxposition3 VXBUBLINY 5 10.0 0 [('NUM1', '3',",
        "vxposition4 VXBUBLINY 5 10.0 30.0 [('NUM1', '4',",
        "vxposition3 VXBUBLINY 5 10.0 0 [('NUM1', '5',",
        "vxposition4 VXBUBLINY 5 10.0 30.0 [('NUM1', '6',",
        "lines 4 True",
        "leader VXBUBLINY 3 1 True True",
        "leader VXBUBLINY 2 0 True True",
    };
    for (const char* line : want)
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // 1 line for blocks, 6 for INSERTs, 1 for LINEs and 2 for LEADERs make 10. The substring
    // checks above would let an extra line through; this count does not.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 10) << report;
}

// Inside the companion: the leaders go to the modern-format exchange, the
// rest to the old-format one, which holds the number blocks' definitions too.
TEST_F(BubbleOutput, InsideTheCompanionTheOldFormatOutputDefinesTheNumberBlocks) {
    // Both exchanges are opened, because type 4 sends its LEADER to the binary one and the rest to
    // the text one.
    DXF_HEADER_BIN();
    DXF_header();
    // Covers a plain one-number bubble, a leader bubble and a cut line.
    for (int type : {1, 4, 6}) {
        BubbleData b = bubble(type, 100.0 * type);
        ASSERT_EQ(WriteBubble(0, b, "Standard"), 1) << logged;
    }
    DXF_EOF_BIN(1);
    DXF_EOF(1);

    dxfDBase text;
    ASSERT_EQ(readDxf(&text, plat::fs::resolve("C:\\Work\\DXFOUTT.DXF").string().c_str()), 0);
    sectionDxf* blocks = text.section("BLOCKS", false);
    ASSERT_NE(blocks, nullptr);
    EXPECT_GE(blocks->findBlock("vxposition3"), 0);
    EXPECT_GE(blocks->findBlock("vxposition4"), 0);
    std::vector<std::string> types;
    sectionDxf* entities = text.section("ENTITIES", false);
    // If the section is absent the list stays empty, and the comparison below fails instead of a
    // null pointer being used.
    for (int64_t i = 0; entities && i < entities->count(); ++i)
        types.emplace_back(recordType(entities->recordAt(i)));
    std::vector<std::string> want;
    // Builds the expected order: 8 records for type 1, 9 for type 4 and 11 for type 6 with its two
    // LINEs, 28 in all. The LEADER of type 4 is not among them.
    for (int type : {1, 4, 6}) {
        if (type == 6)
            want.insert(want.end(), {"LINE", "LINE"});
        want.insert(want.end(), {"INSERT", "ATTRIB"});
        if (type != 1)
            want.emplace_back("ATTRIB");
        want.insert(want.end(), {"ATTRIB", "ATTRIB", "ATTRIB", "ATTRIB", "ATTRIB", "SEQEND"});
    }
    EXPECT_EQ(types, want);

    dxfDBase binary;
    ASSERT_EQ(readDxf(&binary, plat::fs::resolve("C:\\Work\\DXFOUTB.DXF").string().c_str()), 0);
    entities = binary.section("ENTITIES", false);
    ASSERT_NE(entities, nullptr);
    // Of the three types written, type 4 alone has a LEADER, and nothing else may reach this file.
    ASSERT_EQ(entities->count(), 1);
    EXPECT_STREQ(recordType(entities->recordAt(0)), "LEADER");
}

} // namespace
} // namespace zovov
