// Every service of the module API table called by its slot from a module
// (the slot probe, tests/modules/slot_probe_module.cpp), through the outside
// test host's companion session against the stand-in CAD: what each service
// answered, the command texts the CAD received, and the saved drawing.

#include "host/eventlog.h"
#include "platform/fs/path.h"
#include "tests/outside_host/outside_host_session_testing.h"
#include "tests/support/temp_root.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> probeLines(const fs::path& file) {
    std::map<std::string, std::string> out;
    for (const std::string& line : e2e::readLines(file)) {
        // Keys are one word, except the version checks' "<slot> <file>".
        size_t space = line.find(' ');
        if (line.rfind("12", 0) == 0 && line.find("C:\\") != std::string::npos)
            space = line.find(' ', space + 1);
        if (space == std::string::npos)
            out[line] = "";
        else
            out[line.substr(0, space)] = line.substr(space + 1);
    }
    return out;
}

std::string dxfOfVersion(const char* version) {
    return std::string("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n") + version +
           "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
}

// The files the probe reads: drawings of two versions and a garbage file (a
// fourth is missing), two building-services databases where the profile's
// default paths put them, and a library folder of the profile's Library.ini.
void probeFiles() {
    e2e::writeFile(plat::fs::resolve("C:\\Sonda\\v2010.dxf"), dxfOfVersion("AC1024"));
    e2e::writeFile(plat::fs::resolve("C:\\Sonda\\v2013.dxf"), dxfOfVersion("AC1027"));
    e2e::writeFile(plat::fs::resolve("C:\\Sonda\\smeti.dxf"), "\x01\x02 to neni vykres\n0\nSECTION\n");
    for (const char* category : {"Z", "E"})
        fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(category) + ".sqlite"),
                      plat::fs::resolve(std::string("C:\\") + category + ".sqlite"));
    fs::create_directories(plat::fs::resolve("C:\\Knihovny\\Okna"));
    e2e::writeFile(plat::fs::resolve("C:\\ProgramData\\Tessaro\\Vornex LT\\Dat\\Library.ini"),
                   "[LIBRARY_PATHS]\r\nWINDOW_LIBRARY=C:\\Knihovny\\Okna\r\n");
}

std::string dump(const std::map<std::string, std::string>& m) {
    std::string s;
    for (const auto& [k, v] : m)
        s += k + " = " + v + "\n";
    return s;
}

// The command texts the CAD received (each exec as it came, the macros of
// the menu-command engine), without the completion note the companion
// appends to a text it waits for.
std::vector<std::string> received(const outside::Run& run) {
    std::vector<std::string> out;
    for (const auto& [kind, text] : vxcad::readJournal(run.installed.journal)) {
        if (kind != "exec" && kind != "macro")
            continue;
        std::string t = text;
        for (const char* note : {"'_.SETENV\nMS_EXIT\n", "'_.SETENV\nMS_MNBS\n"})
            if (size_t at = t.find(note); at != std::string::npos)
                t.erase(at);
        out.push_back(t);
    }
    return out;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(SlotProbe, EveryServiceThroughItsSlot) {
    vxtest::TempRuntimeRoot root;
    const fs::path results = root.path() / "probe.txt";
    outside::Options o;
    o.modules = {"VxSlotProbe.vrx", "varnadb.dll"};
    // Install letters z, E and k; the two packed versions differ.
    o.configSettings = {{"Install", "ZEk"}, {"VersionTZB", "2.5"}};
    o.before = [] { probeFiles(); };
    o.environment = {"VX_PROBE_RESULTS=" + results.string(), "VX_PROBE_LAYERMAP=C:\\Sonda\\LayerMap.cfg"};
    // The user: two points, a text, a move, a turn, a move and a turn, then Esc to a move and the style
    // dialog's choice.
    const std::string user = "point 10,20\n"
                             "point 30,40\n"
                             "string ahoj\n"
                             "point 1050,1070\n"
                             "point 1000,1100\n"
                             "point 1100,1000\n"
                             "point 1100,1100\n"
                             "waitprompt\n"
                             "cancel\n"
                             "choose Standard\n";
    auto run =
        outside::run({"module VxSlotProbe.vrx", "table companion", "units 4 50", "call ProbeSlots"}, user, o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"ProbeSlots 0", "done"}));
    auto lines = probeLines(results);
    ASSERT_EQ(lines["end"], "0") << dump(lines);

    // What each service answered, or what a later call found it had done.
    const std::map<std::string, std::string> expected = {
        {"0", "1"},
        {"null", "63,66,70,71,80,91,105,108,115,116,117,119,120,121,122,123,127,128"},
        {"null-beyond", "1027"},
        // Host and installation: same-type pairs 73/74, 75/76, 64/65, 42/109.
        {"72", "21"},
        {"73", "2013"},
        {"74", "0"},
        {"75", "131122"}, // 2.5
        {"76", "983050"}, // 15.1
        {"94", "VORNEX LT"},
        {"78", "0"},
        {"32", "50"},
        {"33", "4"},
        {"46", "0"},
        {"46-active", "1"}, // inside a command the companion started (74 is 0 too)
        {"64", "100"},
        {"65", "010"},
        {"42", "511 C:\\ProgramData\\Tessaro\\Vornex LT"},
        {"109", "511 C:\\ProgramData\\Tessaro\\Vornex LT"},
        {"1", "1 C:\\Knihovny\\Okna\\"},
        {"44", "1 1 1 1 3"}, // read, write (its share file there), both released, no such library
        {"20", "VXCAD MAIN"},
        {"51", "Z E kept"},
        {"51-unknown", "null"},
        {"51-close", "null"},
        // Support files: 106/107, 83 to 86, 77, 79.
        {"106", "ACADLTISO.PAT ACADLT.PAT ACADLTISO.LIN ACADLT.LIN <null>"},
        {"107", "C:\\Program Files\\Autodesk\\AutoCAD LT 2013\\Support\\ACADLTISO.LIN"},
        {"86", "open"},
        {"84", "PLYN | Plynovod ----PLYN----PLYN----  | rozvody"},
        {"83", "shapes 3"},
        {"85", "closed"},
        {"77", "6 SIKMO,MRIZKA,CIHLA,CARKY,PLNE,KRIZ"},
        {"79", "2 3"},
        // Variables: every type setVar formats, read back from the CAD.
        {"97-short", "5100"},
        {"97-real", "5100"},
        {"97-long", "5100"},
        {"97-point2d", "5100"},
        {"97-string", "5100"},
        {"97-point3d", "5100"},
        {"97-null", "-5004"},
        {"61-bylayer", "256"},
        {"61", "3"},
        {"28-real", "1.25"},
        {"28-long", "-42"},
        {"28-point", "1.5,2.5,0"},
        {"28-missing", "null"},
        {"29", "0"},
        // The UCS set through setVar: origin (0.1, 1/3, 2.5), x along world y, y along world -x (35/36).
        {"35-rc", "5100"},
        {"35", "-1.9,1.333333333,5.5"},
        {"36-rc", "5100"},
        {"36", "1.666666667,-0.9,0.5"},
        {"35-vector", "0,1,0"},
        // Commands and the current layer (21/93, 95/96, 103/104).
        {"21", "5100"},
        {"21-clayer", "sonda_sc"},
        {"93", "1"},
        {"93-clayer", "SONDA_NC"},
        {"95", "5100"},
        {"95-clayer", "steny"},
        {"96", "5100"},
        {"96-clayer", "popisy"},
        {"103", "5100"},
        {"103-clayer", "SONDA_KLIC"},
        {"104", "5100"},
        {"104-clayer", "sonda_a"},
        {"103-id", "informace"},
        {"104-id", "informace"},
        {"40", "hodnota 1"},
        {"40-missing", "<empty>"},
        // The user's answers (34/118).
        {"34-rc", "5100"},
        {"34", "10,20,0"},
        {"118-rc", "5100"},
        {"118", "30,40,0"},
        {"67-rc", "5100"},
        {"67", "ahoj"},
        // Layer keys.
        {"3", "1"},
        {"60", "1 SONDA_KLIC|Continuous|popis|5|25"},
        {"7", "SONDA_KLIC"},
        {"8", "PK1"},
        {"2", "PK1 SONDA_KLIC 5"},
        {"6", "1 CARKOVANA | \xC4\x8C\xC3\xA1rkovan\xC3\xA1 __ __ __ __"},
        {"52", "1 2 12.7"},
        {"88", "10"},
        {"9", "1"},
        {"27", "1"},
        {"4", "1"},
        {"5", "1"},
        {"31", "7 sonda 7"},
        {"7-drawing", "Sonda vykresu"},
        {"11", "1"},
        // The exchanges and their block makers (14/15, 16/17, 18/19, 23/24, 68/69).
        {"14", "5100"},
        {"23-0", "5100"},
        {"23-1", "5100"},
        {"23-2", "5100 SONDA_TB"},
        {"15", "5100"},
        {"114", "5100"},
        {"55", "found"},
        {"56", "Model,Layout1"},
        {"57", "freed"},
        {"24-0", "5100"},
        {"24-2", "5100 SONDA_BB"},
        {"54-2", "5100 SONDA_BH handle"},
        {"111-2", "5100 SONDA_BW"},
        {"68", "5100 C:\\Users\\user\\AppData\\Local\\Temp\\VXTMP\\DXFOUTT.DXF"},
        {"69", "5100 C:/Users/user/AppData/Local/Temp/VXTMP/DXFOUTB.DXF"},
        // Moved, turned, and the one whose move was cancelled erased (92/102).
        {"92", "1"},
        {"102", "1"},
        {"102-both", "1"},
        {"92-cancel", "0"},
        // The picked objects: a window round one wall, then all 17 objects of the drawing by now.
        {"12", "5100"},
        {"12-count", "1"},
        {"37", "5100"},
        {"25", "17"},
        {"26", "19"}, // no layout blocks of the text exchange's inserted file among them
        {"13",
         "LINE,LINE,LINE,LINE,LINE,CIRCLE,TEXT,LINE,INSERT,LINE,TEXT,INSERT,INSERT,INSERT,LINE,LINE,LINE"},
        {"112", "LINE STENY"},
        {"113", "BLOCK *Model_Space"},
        {"45", "POPISY"},
        {"110", "LAYER STENY"},
        {"43", "STYLE Standard"},
        {"59", "1 Standard"},
        {"62", "Standard"},
        {"37-fence", "5100"},
        {"50", "0,0,0 10,0,0"},
        // The module's own input (47 to 49, 126, 53, 129/130, 89/90).
        {"47", "5100"},
        {"47-count", "0"},
        {"48", "5100 SONDA_IN"},
        {"49", "5100"},
        {"126", "5100"},
        {"49-count", "3 22"},
        {"130", "1 SONDA_IN"},
        {"129", "1 SONDA_IN"},
        {"89", "1 15,20,0"},
        {"90", "1"},
        {"90-line", "-10,-20,0 0,0,0"},
        {"126-text", "P\xF8\xED\xE8ka"},
        // Stored settings.
        {"82", "1"},
        {"81", "1 6 same"},
        {"81-missing", "0"},
        // The module's dialog hidden and shown again.
        {"38", "1 1 0"},
        {"39", "1"},
        // Drawing versions on a 2013 host: both read, a missing file and garbage are not supported.
        {"125 C:\\Sonda\\v2010.dwg", "1"},
        {"124 C:\\Sonda\\v2010.dwg", "1"},
        {"125 C:\\Sonda\\v2013.dxf", "1"},
        {"124 C:\\Sonda\\v2013.dxf", "1"},
        {"125 C:\\Sonda\\nic.dxf", "0"},
        {"124 C:\\Sonda\\nic.dxf", "0"},
        {"125 C:\\Sonda\\smeti.dxf", "0"},
        {"124 C:\\Sonda\\smeti.dxf", "0"},
    };
    for (const auto& [key, value] : expected) {
        auto it = lines.find(key);
        if (it == lines.end())
            ADD_FAILURE() << "no line " << key;
        else
            EXPECT_EQ(it->second, value) << "slot " << key;
    }
    EXPECT_TRUE(lines["53"].rfind("1 ", 0) == 0) << lines["53"];

    // The command texts as the CAD got them. Texts through the command text
    // pipeline arrive lower-cased; SendCommandNoCancel's as given, with no cancel before it.
    const auto texts = received(run);
    for (const char* text :
         {"_osmode\n0\n", "_userr2\n1.25\n", "_useri1\n-42\n", "_viewctr\n1.5,2.5\n", "_cecolor\nbylayer\n",
          "_ucsorg\n0.1,0.3333333333333333,2.5\n",
          "_-layer\n_off\nsonda_a,sonda_b\n_freeze\nsonda_a,sonda_b\n_lock\nsonda_a,sonda_b\n\n",
          "_-layer\n_on\nsonda_a,sonda_b\n_thaw\nsonda_a,sonda_b\n_unlock\nsonda_a,sonda_b\n\n",
          "_-layer\n_off\nsonda_c\n\n", "_-layer\n_freeze\nsonda_d\n\n", "_-layer\n_lock\nsonda_e\n\n",
          "_-LAYER\n_M\nSONDA_NC\n\n", "_.SELECT\n_L\n\n", "_.MOVE\n_P\n\n1000.,1000.,0.\n\\",
          "_.ROTATE\n_P\n\n1000.,1000.,0.\n\\", "_.ROTATE\n_P\n\n@\n\\", "_.ERASE\n_P\n\n",
          "_select\n_cp\n_non 0,-0.01,0\n_non 0,0.01,0\n_non 10,0.01,0\n_non 10,-0.01,0\n\n\n"})
        EXPECT_TRUE(contains(texts, text)) << vxcad::Journal::escape(text);
    // Nothing was sent for the null value, and no undo group was open to close.
    for (const std::string& t : texts) {
        EXPECT_EQ(t.find("_userr3"), std::string::npos) << t;
        EXPECT_EQ(t.find("_.UNDO _END"), std::string::npos) << t;
    }
    EXPECT_TRUE(run.journal("error").empty()) << run.journal("error")[0];

    // The saved drawing as ezdxf reads it.
    const std::string drawing = outside::ezdxf(run.drawing, R"(
L={l.dxf.name.upper(): l for l in doc.layers}
for n in ['SONDA_A','SONDA_B','SONDA_C','SONDA_D','SONDA_E','SONDA_KLIC','SONDA_CEKA','SONDA_SC','SONDA_NC']:
    l=L.get(n)
    print(n, 'missing' if l is None else ('off' if l.is_off() else 'on', 'frozen' if l.is_frozen() else 'thawed', 'locked' if l.is_locked() else 'unlocked'))
def show(q):
    for e in msp.query(q):
        d=e.dxf
        if e.dxftype()=='LINE': print(d.layer, 'LINE', tuple(round(v,6) for v in d.start), tuple(round(v,6) for v in d.end))
        elif e.dxftype()=='INSERT': print(d.layer, 'INSERT', d.name, tuple(round(v,6) for v in d.insert))
        else: print(d.layer, e.dxftype(), e.dxf.text)
show('*[layer=="SONDA_TXT" | layer=="SONDA_BIN" | layer=="SONDA_BINW" | layer=="SONDA_MOVE" | layer=="SONDA_TURN" | layer=="SONDA_BOTH" | layer=="SONDA_GONE" | layer=="SONDA_CT" | layer=="SONDA_CB"]i')
print(sorted(b.name for b in doc.blocks if b.name.upper().startswith(('SONDA','VORNEX'))))
)");
    EXPECT_EQ(drawing, "SONDA_A ('on', 'thawed', 'unlocked')\n"
                       "SONDA_B ('on', 'thawed', 'unlocked')\n"
                       "SONDA_C ('off', 'thawed', 'unlocked')\n"
                       "SONDA_D ('on', 'frozen', 'unlocked')\n"
                       "SONDA_E ('on', 'thawed', 'locked')\n"
                       "SONDA_KLIC ('on', 'thawed', 'unlocked')\n"
                       "SONDA_CEKA ('on', 'thawed', 'unlocked')\n"
                       "SONDA_SC ('on', 'thawed', 'unlocked')\n"
                       "SONDA_NC ('on', 'thawed', 'unlocked')\n"
                       "SONDA_TXT LINE (0.0, 0.0, 0.0) (100.0, 0.0, 0.0)\n"
                       "SONDA_TXT INSERT SONDA_TB (100.0, 100.0, 0.0)\n"
                       "SONDA_BIN LINE (0.0, 0.0, 0.0) (0.0, 100.0, 0.0)\n"
                       "SONDA_BINW TEXT P\xC5\x99\xC3\xAD\xC4\x8Dka\n"
                       "SONDA_BIN INSERT SONDA_BB (200.0, 0.0, 0.0)\n"
                       "SONDA_BIN INSERT SONDA_BH (300.0, 0.0, 0.0)\n"
                       "SONDA_BIN INSERT SONDA_BW (400.0, 0.0, 0.0)\n"
                       "SONDA_MOVE LINE (1050.0, 1070.0, 0.0) (1150.0, 1070.0, 0.0)\n"
                       "SONDA_TURN LINE (1000.0, 1000.0, 0.0) (1000.0, 1100.0, 0.0)\n"
                       "SONDA_BOTH LINE (1100.0, 1000.0, 0.0) (1100.0, 1100.0, 0.0)\n"
                       "['SONDA_BB', 'SONDA_BH', 'SONDA_BW', 'SONDA_TB', 'VORNEX_LAYER_KEYS', "
                       "'VORNEX_STORED_SETTINGS']\n");

    // The event log's record, the profile's key file, the library's lock file.
    fs::path logFile;
    for (auto& e : fs::recursive_directory_iterator(root.path()))
        if (e.path().filename() == "eventlog.bin")
            logFile = e.path();
    auto log = readEventLog(logFile);
    ASSERT_TRUE(log);
    bool logged = false;
    for (const auto& entry : *log)
        logged = logged || (entry.category == 77 && entry.code == 4711 && entry.severity == 1 &&
                            !entry.args.empty() && std::get_if<std::string>(&entry.args[0]) &&
                            *std::get_if<std::string>(&entry.args[0]) == "sonda");
    EXPECT_TRUE(logged);
    std::ifstream keys(plat::fs::resolve("C:\\Sonda\\LayerMap.cfg"));
    std::string keyText((std::istreambuf_iterator<char>(keys)), std::istreambuf_iterator<char>());
    EXPECT_NE(keyText.find("SONDA_KLIC"), std::string::npos) << keyText;
}

} // namespace

namespace {

// The drawing version check on a host of the CAD release before the 2013
// format (2010) and on the first that reads it (2011): the release comes
// from the CAD's registry installation, through the table's slot 73.
TEST(SlotProbe, DxfVersionsOnA2010AndA2011Host) {
    struct Host {
        int release;
        const char* regPath;
        const char* v2013; // the 2013 format supported
    };
    for (const Host& h : {Host{2010, "Software\\Autodesk\\AutoCAD LT\\R15\\ACLT-5001:409", "0"},
                          Host{2011, "Software\\Autodesk\\AutoCAD LT\\R16\\ACLT-6001:409", "1"}}) {
        const std::string product = "AutoCAD LT " + std::to_string(h.release);
        SCOPED_TRACE(product);
        vxtest::TempRuntimeRoot root;
        const fs::path results = root.path() / "probe.txt";
        outside::Options o;
        o.modules = {"VxSlotProbe.vrx"};
        o.acadRegPath = h.regPath;
        o.productName = product;
        o.cadSettings = {{"RegPath", h.regPath}, {"Title", product}};
        o.before = [] { probeFiles(); };
        o.environment = {"VX_PROBE_RESULTS=" + results.string()};
        auto run = outside::run({"module VxSlotProbe.vrx", "call ProbeDxfVersions"}, "", o);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        auto lines = probeLines(results);
        EXPECT_EQ(lines["73"], std::to_string(h.release));
        for (const char* slot : {"124", "125"}) {
            EXPECT_EQ(lines[std::string(slot) + " C:\\Sonda\\v2010.dwg"], "1") << slot;
            EXPECT_EQ(lines[std::string(slot) + " C:\\Sonda\\v2013.dxf"], h.v2013) << slot;
            EXPECT_EQ(lines[std::string(slot) + " C:\\Sonda\\nic.dxf"], "0") << slot;
            EXPECT_EQ(lines[std::string(slot) + " C:\\Sonda\\smeti.dxf"], "0") << slot;
        }
    }
}

} // namespace

namespace {

// Settings kept in the drawing, over three sessions of the stand-in CAD: two
// stored; in the next session the CAD's export of the drawing's settings
// fails once, so the first set cannot read what the drawing holds: it saves
// nothing and says so, and the drawing keeps its earlier settings; the next
// read and set succeed; a third session finds all three.
TEST(SlotProbe, StoredSettingsSurviveAnExportThatFailsOnce) {
    vxtest::TempRuntimeRoot root;
    const fs::path results = root.path() / "probe.txt";
    fs::path drawing;
    auto session = [&](const char* step, bool failOnce) {
        SCOPED_TRACE(step);
        outside::Options o;
        o.modules = {"VxSlotProbe.vrx"};
        o.environment = {"VX_PROBE_RESULTS=" + results.string(), std::string("VX_PROBE_STEP=") + step};
        if (failOnce)
            o.cadSettings = {{"FailDxfOutOnce", "VORNEX_STORED_SETTINGS.DXF"}};
        // The drawing the previous session saved.
        if (!drawing.empty()) {
            o.drawing = root.path() / (std::string(step) + ".dxf");
            fs::copy_file(drawing, o.drawing, fs::copy_options::overwrite_existing);
        }
        auto run = outside::run({"module VxSlotProbe.vrx", "call ProbeStoredSettings"}, "", o);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.results, (std::vector<std::string>{"ProbeStoredSettings 0", "done"}));
        drawing = run.drawing;
        return run;
    };
    session("store", false);
    auto again = session("again", true);
    session("check", false);
    // The export that failed is the first set's read of the drawing.
    EXPECT_EQ(again.journal("error").size(), 1u);

    const auto lines = e2e::readLines(results);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "store-setA 1", "store-setB 1", "store-getA 1 prvni", "store-getB 1 druhe",
                         "store-getC 0 ", "again-setC 0", "again-getA 1 prvni", "again-setC2 1",
                         "again-getA 1 prvni", "again-getB 1 druhe", "again-getC 1 treti",
                         "check-getA 1 prvni", "check-getB 1 druhe", "check-getC 1 treti"}));
}

} // namespace
