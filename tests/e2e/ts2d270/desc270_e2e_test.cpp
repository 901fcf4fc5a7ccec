// Multi-row descriptions end to end: the outside test host loads Ts2D270.vrx
// beside it and calls its export `desc270` by name while the stand-in CAD
// plays the user; the drawing the CAD saves is read back by ezdxf.

#include "platform/dialog/dialog.h"
#include "platform/fs/files.h"
#include "platform/gdi/gdi.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"
#include "tests/outside_host/outside_host_session_testing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What ezdxf reads of a drawing's model space: each entity's type and layer, in order.
const char* entitySummary = "print(sorted((e.dxftype(), e.dxf.layer) for e in msp))\n";

std::string summaryOf(const fs::path& drawing) {
    return outside::ezdxf(drawing, entitySummary);
}

// The export ends without a box and without touching the drawing when it
// lacks its resource module, or its host lacks the main-window service.
TEST(DescriptionEndToEnd, WithoutResourcesOrHostServiceNothingIsShownOrDrawn) {
    struct Case {
        const char* name;
        std::vector<std::string> modules;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no resource module", {"Ts2D270.vrx"}, {"module Ts2D270.vrx", "call desc270"}},
        {"no main window service",
         {"Ts2D270.vrx", "Ts2D270.vxr"},
         {"module Ts2D270.vrx", "clearslot 20", "call desc270"}},
    };
    const fs::path plan = vxtest::sourceDir() / "data" / "drawings" / "plan.dxf";
    const std::string before = summaryOf(plan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        outside::Options o;
        o.modules = c.modules;
        auto run = outside::run(c.calls, "", o);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
        EXPECT_TRUE(plat::readMessageBoxRecords().empty());
        EXPECT_EQ(summaryOf(run.drawing), before);
    }
}

} // namespace

namespace {

// Runs desc270 once with a script for its dialogs and the CAD's user; gives the run.
outside::Run runDescription(const fs::path& folder, const std::string& dialogs, const std::string& user) {
    const fs::path script = folder / "desc_dialogs.txt";
    // Our literals are CP1250; the scripts and ezdxf speak UTF-8.
    e2e::writeFile(script, plat::text::cp1250ToUtf8(dialogs));
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string()};
    return outside::run({"module Ts2D270.vrx", "call desc270"}, user, o);
}

// ezdxf's answer to a snippet with Czech letters, back in CP1250.
std::string ask(const fs::path& drawing, const std::string& snippet) {
    return plat::text::utf8ToCp1250(outside::ezdxf(drawing, plat::text::cp1250ToUtf8(snippet)));
}

TEST(DescriptionEndToEnd, FreeTextRowsAsTyped) {
    vxtest::TempRuntimeRoot root;
    auto run = runDescription(root.path(),
                              "dialog 76\nset 208 \"Řádek jedna\\nDruhý řádek\"\nclick 110\ndialog 76\nok\n",
                              "point 100,100\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    EXPECT_EQ(ask(run.drawing, "print([(e.dxf.text, e.dxf.layer) for e in msp.query('TEXT') if "
                               "e.dxf.text.startswith(('Ř','D'))])"),
              "[('Řádek jedna', '0'), ('Druhý řádek', '0')]\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

} // namespace

namespace {

// One description of each type in one command: the type chosen in the type
// dialog, the rows typed, the points picked (the reference lines ended by a
// cancelled pick).
struct Described {
    int type;
    const char* rows;
    const char* picks;
};
const Described nineTypes[] = {
    {0, "Popis A\\nPopis B", "point 1000,1000\n"},
    {1, "Potrubí DN 100\\nTeplá voda",
     "point 1000,2000\npoint 3000,2000\npoint 500,1500\nwaitprompt\ncancel\n"},
    {2, "&-Řada 1\\nŘada 2", "point 4000,1000\npoint 4000,2000\npoint 3500,500\nwaitprompt\ncancel\n"},
    {3, "&N", "point 5000,1000\npoint 6000,1000\npoint 6500,500\nwaitprompt\ncancel\n"},
    {4, "&N", "point 5000,3000\n"},
    {5, "Č.&N\\nB", "point 6000,3000\npoint 7000,3000\npoint 6500,2500\npoint 6500,3500\n"},
    {6, "Pos. 1", "point 1000,4000\npoint 500,3000\nwaitprompt\ncancel\n"},
    {7, "Pos. 2", "point 2500,4000\n"},
    {8, "Podél čáry", "point 4000,4000\npoint 6000,4500\npoint 5000,4400\n"},
};

TEST(DescriptionEndToEnd, EachOfTheNineTypesLandsInTheDrawing) {
    vxtest::TempRuntimeRoot root;
    std::string dialogs, user;
    for (const Described& d : nineTypes) {
        dialogs += "dialog 76\nclick 207\nset 208 \"" + std::string(d.rows) + "\"\nclick 110\n";
        dialogs += "dialog 77\nclick " + std::to_string(113 + d.type) + "\n";
        user += d.picks;
    }
    dialogs += "dialog 76\nok\n";
    auto run = runDescription(root.path(), dialogs, user);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
    // The texts as typed (row markers left out), the bubble numbers, the box texts.
    EXPECT_EQ(
        ask(run.drawing, "print(sorted(e.dxf.text for e in msp.query('TEXT') if e.dxf.layer != 'POPISY'))"),
        "['1', '1', 'B', 'Podél čáry', 'Popis A', 'Popis B', 'Pos. 1', 'Pos. 2', 'Potrubí DN 100', "
        "'Teplá voda', 'Č.1', 'Řada 1', 'Řada 2']\n");
    EXPECT_EQ(ask(run.drawing,
                  "print(len(msp.query('CIRCLE')), sorted(e.dxf.name for e in msp.query('INSERT')), "
                  "'TS2D_270_CCL' in doc.blocks)"),
              "4 ['TS2D_270_CCL', 'TS2D_270_CCL', 'TS2D_270_CCL', 'TS2D_270_CCL'] True\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

} // namespace

namespace {

// A drawing with two TEXTs: one turned by 30 degrees in the style ISO, one level.
const char* textsDrawing = R"(import ezdxf,sys
doc=ezdxf.new('R2010')
doc.styles.add('ISO', font='isocp.shx')
msp=doc.modelspace()
msp.add_text('Vzor', dxfattribs={'insert':(1000,1000),'height':200,'rotation':30,'style':'ISO','color':3,'width':0.9})
msp.add_text('Druhý text', dxfattribs={'insert':(3000,1000),'height':100})
doc.saveas(sys.argv[1])
)";

outside::Run runOnTexts(const fs::path& folder, const std::string& dialogs, const std::string& user) {
    const fs::path drawing = folder / "texts.dxf";
    std::string out;
    EXPECT_EQ(vxtest::runProgram(
                  {"/usr/bin/python3", "-c", plat::text::cp1250ToUtf8(textsDrawing), drawing.string()}, &out),
              0)
        << out;
    const fs::path script = folder / "desc_dialogs.txt";
    e2e::writeFile(script, plat::text::cp1250ToUtf8(dialogs));
    outside::Options o;
    o.drawing = drawing;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string()};
    return outside::run({"module Ts2D270.vrx", "units 1000 50", "call desc270"}, user, o);
}

// The rows taken from the texts picked in the drawing, then drawn as a free text.
TEST(DescriptionEndToEnd, RowsTakenFromTextsInTheDrawing) {
    vxtest::TempRuntimeRoot root;
    auto run = runOnTexts(root.path(), "dialog 76\nclick 139\ndialog 76\nclick 110\ndialog 76\nok\n",
                          "point 1000,1000\npoint 3000,1000\nstring\npoint 100,5000\n");
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    EXPECT_EQ(ask(run.drawing, "print([(e.dxf.text, round(e.dxf.insert.y)) for e in msp.query('TEXT') "
                               "if e.dxf.insert.x < 500])"),
              "[('Vzor', 5000), ('Druhý text', 5000)]\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

// The matched text's height, width, style, colour and angle: the new text lies at 30 degrees.
TEST(DescriptionEndToEnd, MatchedTextGivesStyleAndAngle) {
    vxtest::TempRuntimeRoot root;
    auto run = runOnTexts(root.path(),
                          "dialog 76\nclick 86\ndialog 76\nset 208 \"Nový\"\nclick 110\ndialog 76\nok\n",
                          "point 1000,1000\nstring\npoint 100,5000\n");
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    EXPECT_EQ(ask(run.drawing,
                  "t=[e for e in msp.query('TEXT') if e.dxf.text=='Nový'][0]\n"
                  "print(round(t.dxf.rotation,6), round(t.dxf.height,6), t.dxf.style, t.dxf.color, "
                  "round(t.dxf.width,6))"),
              "30.0 200.0 ISO 3 0.9\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

// Cancel in the main dialog: nothing drawn, nothing stored.
TEST(DescriptionEndToEnd, CancelLeavesTheDrawingUnchanged) {
    vxtest::TempRuntimeRoot root;
    const fs::path plan = vxtest::sourceDir() / "data" / "drawings" / "plan.dxf";
    auto run = runDescription(root.path(), "dialog 76\nset 208 \"Nic\"\ncancel\n", "");
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    EXPECT_EQ(summaryOf(run.drawing), summaryOf(plan));
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
}

} // namespace

namespace {

// In a UCS turned by 90 degrees the picked point is converted to the world
// and the text is turned with the UCS.
TEST(DescriptionEndToEnd, RotatedUcsTurnsAndPlacesTheDescription) {
    vxtest::TempRuntimeRoot root;
    const fs::path script = root.path() / "desc_dialogs.txt";
    e2e::writeFile(script,
                   plat::text::cp1250ToUtf8("dialog 76\nset 208 \"Otočený\"\nclick 110\ndialog 76\nok\n"));
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string()};
    auto run = outside::run({"module Ts2D270.vrx", "setvar UCSXDIR 0,1,0", "setvar UCSYDIR -1,0,0",
                             "setvar UCSORG 100,0,0", "call desc270"},
                            "point 300,0\n", o);
    EXPECT_EQ(run.results,
              (std::vector<std::string>{"setvar 5100", "setvar 5100", "setvar 5100", "desc270 0", "done"}))
        << run.output;
    EXPECT_EQ(ask(run.drawing, "t=[e for e in msp.query('TEXT') if e.dxf.text=='Otočený'][0]\n"
                               "print(round(t.dxf.rotation,6), [round(v,6) for v in t.dxf.align_point][:2])"),
              "90.0 [100.0, 300.0]\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

} // namespace

namespace {

// The style dialog of the type, opened from the main dialog: a box with the
// dot marker at the end of its reference line; OK of the style dialog keeps
// the style for the drawing.
TEST(DescriptionEndToEnd, StyleChosenInTheStyleDialogIsDrawn) {
    vxtest::TempRuntimeRoot root;
    // Type 6; its style: the marker advanced from the tick (2) to the dot (6), the box by its text.
    auto run = runDescription(root.path(),
                              "dialog 76\nclick 207\nset 208 \"Skříň S1\"\nclick 75\ndialog 77\nclick 119\n"
                              "dialog 112\nclick 148\nclick 148\nclick 148\nclick 148\nclick 1\n"
                              "dialog 76\nclick 110\ndialog 76\nok\n",
                              "point 2000,2000\npoint 1000,1000\nwaitprompt\ncancel\n");
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    EXPECT_EQ(ask(run.drawing, "print(sorted(e.dxf.name for e in msp.query('INSERT')), "
                               "[e.dxftype() for e in doc.blocks['TS2D_270_CCB']], "
                               "[e.dxf.text for e in msp.query('TEXT') if e.dxf.layer != 'POPISY'])"),
              "['TS2D_270_CCB'] ['LWPOLYLINE'] ['Skříň S1']\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

} // namespace

namespace {

// A saved picture's pixels, or nothing when it cannot be read.
std::optional<std::vector<plat::COLORREF>> pixelsOf(const fs::path& png) {
    plat::CBitmap shot;
    if (!shot.LoadPngFile(png))
        return std::nullopt;
    std::vector<plat::COLORREF> out;
    for (int y = 0; y < shot.GetSize().cy; ++y)
        for (int x = 0; x < shot.GetSize().cx; ++x)
            out.push_back(shot.GetPixel(x, y));
    out.push_back(static_cast<plat::COLORREF>(shot.GetSize().cx));
    return out;
}

// desc270 run by the outside host with the dialog script given and the
// description library on its path holding the text given.
outside::Options withLibrary(const fs::path& script, const std::string& libraryFile,
                             const std::string& text) {
    outside::Options o;
    o.modules = {"Ts2D270.vrx", "Ts2D270.vxr"};
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + script.string()};
    o.before = [libraryFile, text] {
        const std::string data = "C:\\ProgramData\\Tessaro\\Vornex LT";
        ASSERT_TRUE(plat::fs::createDirectories(data + "\\DAT"));
        ASSERT_TRUE(plat::ini::writeString(data + "\\DAT\\Library.ini", "LIBRARY_PATHS", "DESC_GENERAL",
                                           "C:\\Knihovna\\Popisy"));
        ASSERT_TRUE(plat::fs::createDirectories("C:\\Knihovna\\Popisy"));
        ASSERT_TRUE(plat::fs::writeFileAtomic(libraryFile, text));
    };
    return o;
}

// "Uložit do knihovny" into a library that holds as many items as a read
// takes: the save is refused with the message in the save dialog, and the
// library file is the same bytes afterwards. The picture taken after the
// refusal must equal one taken after the test itself put the expected
// message into the dialog's message line, and differ from one with that
// line empty.
TEST(DescriptionEndToEnd, ASaveIntoAFullLibraryIsRefusedInTheDialog) {
    vxtest::TempRuntimeRoot root;
    const std::string message =
        "Knihovna popisů je plná (nejvýše 32\u00a0767 položek). Novou položku nelze přidat, "
        "nejdříve některou smažte.";
    const fs::path pictures = vxtest::buildDir() / "pictures";
    const std::string stem = "desc_library_full_e2e";
    for (const char* suffix : {"_shown.png", "_expected.png", "_empty.png"})
        fs::remove(pictures / (stem + suffix));
    std::string library = "[ITEM_HEADER]\r\nITEM_NUM=32767\r\n";
    for (int i = 0; i < 32767; ++i)
        library += "[ITEM_" + std::to_string(i) + "]\r\nNAME=Položka " + std::to_string(i) +
                   "\r\nTYPE=0\r\nTEXTROW_NUM=1\r\nTEXTROW_0=Řádek " + std::to_string(i) + "\r\n";
    const std::string libraryFile = "C:\\Knihovna\\Popisy\\CC270.LIB";
    const fs::path script = root.path() / "desc_dialogs.txt";
    e2e::writeFile(script, plat::text::cp1250ToUtf8("dialog 76\nset 208 \"Nový řádek\"\nclick 137\n"
                                                    "dialog 135\nset 205 \"Nová položka\"\nok\n"
                                                    "picture \"" +
                                                    stem +
                                                    "_shown.png\"\n"
                                                    "set 210 \"" +
                                                    message + "\"\npicture \"" + stem +
                                                    "_expected.png\"\n"
                                                    "set 210 \"\"\npicture \"" +
                                                    stem +
                                                    "_empty.png\"\ncancel\n"
                                                    "dialog 76\ncancel\n"));
    outside::Options o = withLibrary(script, libraryFile, library);
    o.environment.push_back("VORNEX_PICTURE_DIR=" + pictures.string());
    auto run = outside::run({"module Ts2D270.vrx", "call desc270"}, "", o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    // The library as it was, byte for byte (told by sizes and the first
    // difference: a line diff of two such libraries outgrows the machine's
    // memory); no message box instead of the line.
    const auto after = plat::fs::readFile(libraryFile);
    ASSERT_TRUE(after);
    const auto at = std::mismatch(after->begin(), after->end(), library.begin(), library.end());
    EXPECT_TRUE(*after == library) << after->size() << " bytes, were " << library.size()
                                   << "; first difference at byte " << (at.first - after->begin()) << ": \""
                                   << after->substr(at.first - after->begin(), 60) << "\"";
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());
    const auto shown = pixelsOf(pictures / (stem + "_shown.png"));
    const auto expected = pixelsOf(pictures / (stem + "_expected.png"));
    const auto empty = pixelsOf(pictures / (stem + "_empty.png"));
    ASSERT_TRUE(shown && expected && empty) << run.output;
    EXPECT_TRUE(*shown == *expected) << "the dialog shows another text than the refusal";
    EXPECT_FALSE(*shown == *empty) << "the dialog shows no message";
}

} // namespace

namespace {

// The items of an INI library as a reader by its count sees them: the
// sections "ITEM_0" to "ITEM_<n-1>" with n its count, a number without a
// section or a name skipped: "name:type|row|row;" each.
std::string libraryItems(const std::string& file) {
    auto value = [&](const std::string& section, const std::string& key) {
        return plat::ini::readValue(file, section, key).value_or("<none>");
    };
    std::string out;
    const long long count =
        plat::text::parseInteger(value("ITEM_HEADER", "ITEM_NUM"), 0, 1 << 20).value_or(-1);
    EXPECT_GE(count, 0) << "the library's count is no number";
    for (long long i = 0; i < count; ++i) {
        const std::string section = "ITEM_" + std::to_string(i);
        if (!plat::ini::readValue(file, section, "NAME"))
            continue;
        out += value(section, "NAME") + ":" + value(section, "TYPE");
        const long long rows =
            plat::text::parseInteger(value(section, "TEXTROW_NUM"), 0, 1 << 20).value_or(0);
        for (long long j = 0; j < rows; ++j)
            out += "|" + value(section, "TEXTROW_" + std::to_string(j));
        out += ";";
    }
    return out;
}

// desc270 with "Uložit do knihovny" of "Nová položka" (row "Nový řádek") and
// then the delete of `name` in the library dialog, on a library holding
// `text`. Refused, those two dialogs stay open after OK and are left with
// Cancel (the save dialog after `refusedSave`). The message boxes' texts.
std::vector<std::string> saveAndDelete(const fs::path& root, const std::string& libraryFile,
                                       const std::string& text, const std::string& name, bool refused,
                                       const std::string& refusedSave = "") {
    const fs::path script = root / "desc_dialogs.txt";
    const std::string cancel = refused ? "cancel\n" : "";
    e2e::writeFile(
        script, plat::text::cp1250ToUtf8("dialog 76\nset 208 \"Nový řádek\"\nclick 137\nclick 138\ncancel\n"
                                         "dialog 135\nset 205 \"Nová položka\"\nok\n" +
                                         (refused ? refusedSave : "") + cancel + "dialog 134\nchoose 202 \"" +
                                         name + "\"\nclick 115\nok\n" + cancel));
    const outside::Options o = withLibrary(script, libraryFile, text);
    auto run = outside::run({"module Ts2D270.vrx", "call desc270"}, "", o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"desc270 0", "done"})) << run.output;
    std::vector<std::string> boxes;
    for (const auto& r : plat::readMessageBoxRecords())
        boxes.push_back(plat::text::utf8ToCp1250(r.text));
    return boxes;
}

// "Uložit do knihovny" and then a delete in the library dialog, on a library
// of ten items whose header does not count them, or whose item section lost
// its "]". Every item the file held is kept: in the first cases the save and
// the delete are written with all ten read; in the last the library cannot be
// read whole, both are refused with the reason and the file stays as it was.
TEST(DescriptionEndToEnd, ALibraryWithADamagedHeaderLosesNoItem) {
    const std::string libraryFile = "C:\\Knihovna\\Popisy\\CC270.LIB";
    auto item = [](int i, bool broken = false) {
        const std::string n = std::to_string(i);
        return "[ITEM_" + n + (broken ? "" : "]") + "\r\nNAME=Položka " + n +
               "\r\nTYPE=0\r\nTEXTROW_NUM=2\r\nTEXTROW_0=Řádek " + n + "\r\nTEXTROW_1=Druhý " + n + "\r\n";
    };
    auto library = [&](const std::string& header, int broken = -1) {
        std::string text = header;
        for (int i = 0; i < 10; ++i)
            text += item(i, i == broken);
        return text;
    };
    // What the library holds after the save of "Nová položka" and the delete of item 3.
    std::string kept;
    for (int i = 0; i < 10; ++i)
        if (i != 3)
            kept += "Položka " + std::to_string(i) + ":0|Řádek " + std::to_string(i) + "|Druhý " +
                    std::to_string(i) + ";";
    kept += "Nová položka:0|Nový řádek;";
    // Item 6's header, after the header's two lines and six items of six lines, is the first line not read.
    const std::string damaged =
        "Knihovnu popisů " + libraryFile + " nelze přečíst celou: řádek " + std::to_string(2 + 6 * 6 + 1) +
        " není záhlaví oddílu, klíč=hodnota, komentář ani prázdný řádek. Knihovnu lze "
        "jen prohlížet, změny se do souboru nezapíší.";
    struct Case {
        const char* name;
        std::string text;
        bool whole;
    };
    const Case cases[] = {
        {"a count of 8 over 10 sections", library("[ITEM_HEADER]\r\nITEM_NUM=8\r\n"), true},
        {"a count that is no number", library("[ITEM_HEADER]\r\nITEM_NUM=osm\r\n"), true},
        {"no count", library("[ITEM_HEADER]\r\n"), true},
        {"an item section's header without its ]", library("[ITEM_HEADER]\r\nITEM_NUM=10\r\n", 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        const auto boxes = saveAndDelete(root.path(), libraryFile, c.text, "Položka 3", !c.whole);
        if (c.whole) {
            EXPECT_EQ(libraryItems(libraryFile), kept);
            EXPECT_EQ(boxes, std::vector<std::string>{});
        } else {
            EXPECT_EQ(plat::fs::readFile(libraryFile), c.text);
            // The save is refused in its dialog's message line, the delete in a box (the library
            // dialog also says so when it opens).
            EXPECT_EQ(boxes, (std::vector<std::string>{damaged, damaged}));
        }
    }
}

} // namespace

namespace {

// "Uložit do knihovny" of a new item and then the delete of "Položka 1" in the
// library dialog, on libraries damaged as users' hands and older versions do.
// What the reader does not take as items (a comment, a section of the user's
// own, a second [ITEM_3], [ITEM_03] and [ITEM 3], an item of type 9 and one
// without a name, a row key beyond TEXTROW_NUM, a row of 300 characters) is in
// the file afterwards as it stood, and the library dialog names it when it
// opens; a binary library whose item length is 3
// bytes short, with five items after it, is not written: the save is refused
// in its dialog's message line, the delete in a box, the file as it was.
TEST(DescriptionEndToEnd, ALibrarySaveKeepsWhatItDidNotRead) {
    const std::string libraryFile = "C:\\Knihovna\\Popisy\\CC270.LIB";
    auto item = [](int i, const std::string& extra = "") {
        const std::string n = std::to_string(i);
        return "[ITEM_" + n + "]\r\nNAME=Položka " + n + "\r\nTYPE=0\r\nTEXTROW_NUM=1\r\nTEXTROW_0=Řádek " +
               n + "\r\n" + extra;
    };
    const std::string longRow = "TEXTROW_0=" + std::string(300, 'd') + "\r\n";
    const std::vector<std::string> unread = {
        "; Knihovna oddělení statiky\r\n",
        "[Poznámky]\r\nautor=Novák\r\n",
        "[ITEM_3]\r\nNAME=Druhá trojka\r\nTYPE=1\r\n",
        "[ITEM_03]\r\nNAME=Nula tři\r\nTYPE=1\r\n",
        "[ITEM 3]\r\nNAME=Mezera tři\r\nTYPE=1\r\n",
        "[ITEM_5]\r\nNAME=Devítka\r\nTYPE=9\r\n",
        "[ITEM_6]\r\nNAME=\r\nTYPE=2\r\n",
        "TEXTROW_1=Za počtem\r\n",
        longRow,
    };
    const std::string ini =
        "; Knihovna oddělení statiky\r\n[ITEM_HEADER]\r\nITEM_NUM=8\r\n" + item(0) + item(1) +
        item(2, "TEXTROW_1=Za počtem\r\n") + item(3) + "[Poznámky]\r\nautor=Novák\r\n" +
        "[ITEM_3]\r\nNAME=Druhá trojka\r\nTYPE=1\r\n" + "[ITEM_03]\r\nNAME=Nula tři\r\nTYPE=1\r\n" +
        "[ITEM 3]\r\nNAME=Mezera tři\r\nTYPE=1\r\n" + item(4).substr(0, item(4).find("TEXTROW_0")) + longRow +
        "[ITEM_5]\r\nNAME=Devítka\r\nTYPE=9\r\n" + "[ITEM_6]\r\nNAME=\r\nTYPE=2\r\n";
    // Binary: seven items of one row each, the second's length 3 bytes short.
    std::string binary = std::string("CC270\x01\x00\xFF\xFF", 9) + std::string(100, ' ');
    for (int i = 0; i < 7; ++i) {
        const std::string name = "Položka " + std::to_string(i), row = "Řádek " + std::to_string(i);
        binary += static_cast<char>(name.size() + 1) + name + '\0' + '\0';
        const std::uint32_t length = static_cast<std::uint32_t>(row.size() + 3) - (i == 1 ? 3 : 0);
        for (int b = 0; b < 4; ++b)
            binary += static_cast<char>((length >> (8 * b)) & 0xFF);
        binary += static_cast<char>(row.size() + 1) + row + '\0' + '\0';
    }
    binary += '\0';
    // The second item's row (after the first item's 26 bytes and its own name, type and length) runs past it.
    const std::string refusedSave =
        "Knihovnu popisů " + libraryFile + " ve starším binárním tvaru nelze přečíst celou: od bajtu " +
        std::to_string(109 + 26 + 11 + 1 + 4) +
        " je poškozená nebo zkrácená. Knihovnu lze jen prohlížet, změny se do souboru "
        "nezapíší.";
    struct Case {
        const char* name;
        std::string text;
        bool kept;
    };
    const Case cases[] = {{"INI with what the reader does not take", ini, true},
                          {"binary with a length 3 bytes short", binary, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::TempRuntimeRoot root;
        const auto boxes =
            saveAndDelete(root.path(), libraryFile, c.text, "Položka 1", !c.kept, "read 210\n");
        const std::string after = plat::fs::readFile(libraryFile).value_or("");
        if (!c.kept) {
            EXPECT_EQ(after, c.text);
            EXPECT_EQ(boxes, (std::vector<std::string>{refusedSave, refusedSave}));
            std::vector<std::string> lines;
            for (const auto& r : plat::readDialogRecords())
                if (r.event == "read")
                    lines.push_back(plat::text::utf8ToCp1250(r.detail));
            EXPECT_EQ(lines, std::vector<std::string>{refusedSave});
            continue;
        }
        // What the list lacks is named when the library dialog opens (the save
        // dialog names it in its message line), the second [ITEM_3] among it.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].starts_with("V knihovně popisů " + libraryFile +
                                         " jsou části, které se v seznamu neukazují: "))
            << plat::text::cp1250ToUtf8(boxes[0]);
        for (const char* part : {"[ITEM_2] TEXTROW_1", "[ITEM_4] TEXTROW_0", "[ITEM_3]", "[ITEM_03]",
                                 "[ITEM 3]", "[ITEM_5]", "[ITEM_6]"})
            EXPECT_NE(boxes[0].find(part), std::string::npos) << part;
        for (const std::string& line : unread)
            EXPECT_NE(after.find(line), std::string::npos) << plat::text::cp1250ToUtf8(line);
        EXPECT_EQ(after.find("Položka 1\r\n"), std::string::npos);
        EXPECT_TRUE(libraryItems(libraryFile).ends_with("Nová položka:0|Nový řádek;"))
            << libraryItems(libraryFile);
    }
}

} // namespace
