// Construction lines and the tolerance frame end to end: the outside test
// host calls the module's exports by name inside a companion session against
// the stand-in CAD, which plays the user; the drawing it saves is read back
// by ezdxf.

#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "tests/outside_host/outside_host_session_testing.h"
#include "tests/support/picture_text.h"

namespace {

TEST(OutsideHost, RunsTheSessionCallsByNameAndReportsWhatIsMissing) {
    vxtest::TempRuntimeRoot root;
    auto run = outside::run({"call NoSuchExport", "module NoSuch.vrx", "call CLineFAng 45"}, "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.results.size(), 3u) << run.output;
    EXPECT_EQ(run.results[0], "NoSuchExport -1000");
    EXPECT_EQ(run.results[1].rfind("CLineFAng no module", 0), 0u) << run.results[1];
    EXPECT_EQ(run.results[2], "done");
    // The CAD saved the drawing it opened, and an independent reader accepts it.
    EXPECT_EQ(outside::ezdxf(run.drawing, "print(len(msp.query('LINE')))"), "5\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
}

// Each construction line of a drawing as "centre angle length colour", angle modulo 180.
const char* const linesOnVxkCary =
    "import math\n"
    "for e in msp.query('LINE[layer==\"VXK_CARY\"]'):\n"
    "  s,t=e.dxf.start,e.dxf.end\n"
    "  a=round(math.degrees(math.atan2(t.y-s.y,t.x-s.x))%180,6)%180\n"
    "  print('%g,%g %g %g "
    "%d'%(round((s.x+t.x)/2,6),round((s.y+t.y)/2,6),a,round(math.dist(s,t),6),e.dxf.color))\n";

TEST(ConstructionLinesEndToEnd, LinesPlacedByPicksLandOnTheirLayer) {
    vxtest::TempRuntimeRoot root;
    auto run = outside::run({"units 1000 50", "call CLMidAng", "call CLMidAng", "call CLPerp2pMid",
                             "units 1 1", "call CLPerp2pMid"},
                            // Escape at the first point; the bisector of the right angle at (100,100); the
                            // perpendicular at the midpoint of (200,100)-(204,100); a line in metres.
                            "waitprompt\ncancel\n"
                            "point 100,100\npoint 110,100\npoint 100,105\n"
                            "point 200,100\npoint 204,100\n"
                            "point 0,7000\npoint 4,7004\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"CLMidAng 0", "CLMidAng 1", "CLPerp2pMid 1",
                                                     "CLPerp2pMid 1", "done"}));
    // The length is the units code times 10 (USERR2 unset); colour by layer.
    EXPECT_EQ(outside::ezdxf(run.drawing, linesOnVxkCary),
              "100,100 45 10000 256\n202,100 90 10000 256\n2,7002 135 10 256\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
}

// A host that answers a variable in another type than asked: the value is
// not read, as if the host had none. USERR2 (the length factor) is 2.5 in
// the drawing: read, a line 2.5 units long; answered as a short or as a
// point, the default 10.
TEST(ConstructionLinesEndToEnd, VariablesAnsweredInAnotherTypeAreNotRead) {
    vxtest::TempRuntimeRoot root;
    auto run = outside::run({"units 1000 50", "call CLMidAng", "vartype USERR2 5003", "call CLMidAng",
                             "vartype USERR2 5009", "call CLMidAng"},
                            "waitlink\ntype _USERR2\\n2.5\\n\n"
                            "point 100,100\npoint 110,100\npoint 100,105\n"
                            "point 200,100\npoint 210,100\npoint 200,105\n"
                            "point 300,100\npoint 310,100\npoint 300,105\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"CLMidAng 1", "CLMidAng 1", "CLMidAng 1", "done"}));
    EXPECT_EQ(outside::ezdxf(run.drawing, linesOnVxkCary),
              "100,100 45 2500 256\n200,100 45 10000 256\n300,100 45 10000 256\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
}

// Lines dragged into place by the user (Escape ends the commands that repeat
// and erases the line being dragged).
TEST(ConstructionLinesEndToEnd, DraggedLinesLandWhereTheUserPutThem) {
    vxtest::TempRuntimeRoot root;
    auto run = outside::run({"units 1000 50", "call CLineFAng 30", "call CLPerp2p", "call CLineAng"},
                            // CLineFAng: placed twice, then Escape.
                            "point 100,100\npoint 300,300\nwaitprompt\ncancel\n"
                            // CLPerp2p: across (10,10)-(20,10), put at (700,100), then Escape.
                            "point 10,10\npoint 20,10\npoint 700,100\nwaitprompt\ncancel\n"
                            // CLineAng: from (10,10) to (0,0), put at (900,100); Escape at the next pass.
                            "point 0,0\npoint 10,10\npoint 900,100\nwaitprompt\ncancel\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"CLineFAng 1", "CLPerp2p 1", "CLineAng 0", "done"}));
    EXPECT_EQ(outside::ezdxf(run.drawing, linesOnVxkCary),
              "100,100 30 10000 256\n300,300 30 10000 256\n700,100 90 10000 256\n900,100 45 10000 256\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
}

// Lines moved and then turned about their new place by the user.
TEST(ConstructionLinesEndToEnd, DraggedLinesTurnedWhereTheyWerePut) {
    vxtest::TempRuntimeRoot root;
    auto run = outside::run({"units 1000 50", "call CLinePointAng", "call CMLineAng"},
                            // CLinePointAng: put at (500,500), turned by 45 degrees, then Escape.
                            "point 500,500\npoint 600,600\nwaitprompt\ncancel\n"
                            // CMLineAng: held by its first end, put at (0,1000) and turned upright.
                            "point 0,1000\npoint 0,2000\nwaitprompt\ncancel\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"CLinePointAng 1", "CMLineAng 1", "done"}));
    EXPECT_EQ(outside::ezdxf(run.drawing, linesOnVxkCary), "500,500 45 10000 256\n0,6000 90 10000 256\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    EXPECT_EQ(run.journal("error"), std::vector<std::string>{});
}

// Lines across and at an angle to a LINE of the drawing: the bottom wall
// (0,0)-(8000,0) and the top wall (8000,6000)-(0,6000); a CIRCLE is refused.
TEST(ConstructionLinesEndToEnd, LinesToAPickedLine) {
    vxtest::TempRuntimeRoot root;
    auto run =
        outside::run({"units 1000 50", "call CLPerpLine", "call CLPerpLine", "call CLineLine"},
                     // CLPerpLine: across the bottom wall, put at (6000,3000), then Escape.
                     "point 6000,0\npoint 6000,3000\nwaitprompt\ncancel\n"
                     // CLPerpLine on the circle of the plan.
                     "point 2300,3000\n"
                     // CLineLine: 30 degrees to the top wall (a decimal comma first, refused and
                     // asked again), put at (3000,-2000); Escape at the next pick.
                     "point 2000,6000\nstring 12,5\nstring 30\npoint 3000,-2000\nwaitprompt\ncancel\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results,
              (std::vector<std::string>{"CLPerpLine 1", "CLPerpLine 0", "filter LINE", "filter none",
                                        "realinput -5001 0.000000", "realinput 5100 30.000000", "filter LINE",
                                        "filter none", "CLineLine 0", "done"}));
    EXPECT_EQ(outside::ezdxf(run.drawing, linesOnVxkCary),
              "6000,3000 90 10000 256\n3000,-2000 30 10000 256\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    // The typed angle is kept in USERR3; the quiet variables come back.
    std::string commands;
    for (const auto& c : run.journal("cmd"))
        commands += c + "\n";
    EXPECT_NE(commands.find("_userr3 30\n"), std::string::npos) << commands;
    EXPECT_NE(commands.find("_cmdecho 1\n"), std::string::npos) << commands;
    // The angle asked again after the comma says why before it asks.
    std::vector<std::string> angles;
    for (const auto& p : run.journal("prompt"))
        if (p.find("otočení") != std::string::npos)
            angles.push_back(p);
    const std::string asked = "\nZadejte úhel otočení <0>: ";
    EXPECT_EQ(angles, (std::vector<std::string>{"string " + asked,
                                                "string \nNesprávné zadání: úhel musí být číslo, desetinnou "
                                                "část oddělte tečkou (například 22.5)." +
                                                    asked}));
}

// A line the companion cannot write into the drawing (a folder holds the
// output file's name in its work folder): the module tells the user, the
// command fails and the drawing gets nothing.
TEST(ConstructionLinesEndToEnd, ALineTheCompanionCannotWriteFailsTheCommandAndTheUserIsTold) {
    vxtest::TempRuntimeRoot root;
    outside::Options o;
    o.before = [] {
        const std::filesystem::path work =
            plat::fs::resolve(plat::fs::shellFolderPath(plat::fs::ShellFolder::Temp) + "\\VXTMP");
        std::filesystem::create_directories(work / "DXFOUTB.DXF" / "taken");
        std::filesystem::permissions(work, std::filesystem::perms::owner_all);
    };
    auto run =
        outside::run({"units 1000 50", "call CLMidAng"}, "point 100,100\npoint 110,100\npoint 100,105\n", o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.results, (std::vector<std::string>{"CLMidAng 0", "done"}));
    auto shown = plat::readMessageBoxRecords();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              plat::text::cp1250ToUtf8("Výkres se nepodařilo zapsat; objekty nebyly vloženy."));
    EXPECT_EQ(outside::ezdxf(run.drawing, linesOnVxkCary), "");
}

TEST(ToleranceFrameEndToEnd, FrameFromTheGridLandsForTheFrameHostOnly) {
    // A picture a previous run left proves nothing.
    std::filesystem::remove(vxtest::buildDir() / "pictures" / "tolerance_e2e.png");
    vxtest::TempRuntimeRoot root;
    // The grid of an earlier run in the module's settings file of the profile.
    const std::string settings = "C:\\ProgramData\\Tessaro\\Vornex LT\\DAT\\Zovov.dat";
    outside::Options o;
    o.files = {
        {"outside/dialogs.txt", plat::text::cp1250ToUtf8("dialog 141\npicture \"tolerance_e2e.png\"\nok\n")}};
    o.environment = {"VORNEX_DIALOG_SCRIPT=" + (root.path() / "outside" / "dialogs.txt").string(),
                     "VORNEX_PICTURE_DIR=" + (vxtest::buildDir() / "pictures").string()};
    auto prepare = [&] {
        plat::ini::writeString(settings, "TOLTEXT0", "TEXT.0", "A");
        plat::ini::writeString(settings, "TOLTEXT0", "TEXT.1", "0.1");
        plat::ini::writeString(settings, "TOLTEXT3", "TEXT.4", "B");
    };
    o.before = prepare;
    auto run = outside::run({"units 1000 50", "call SetToleranceIC KOTY 100,200,0", "hostkind 3",
                             "call SetToleranceIC KOTY 150,250,0"},
                            "", o);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The companion's own host kind is not served: nothing shown, nothing drawn.
    EXPECT_EQ(run.results, (std::vector<std::string>{"SetToleranceIC 0", "SetToleranceIC 1", "done"}));
    EXPECT_EQ(outside::ezdxf(run.drawing, "for e in msp.query('TOLERANCE'): print(e.dxf.layer, e.dxf.insert, "
                                          "repr(e.dxf.content), e.dxf.dimstyle)"),
              // The file keeps the line ends of the text as "^J".
              "KOTY (150.0, 250.0, 0.0) '%%vA%%v0.1^J%%vB^J' VORNEX\n");
    EXPECT_EQ(outside::ezdxfAudit(run.drawing), "");
    // The grid shown as the earlier run left it: each cell's text under its column's header, beside its
    // row's label.
    vxtest::pictures::expectCellsInPlace(
        vxtest::pictures::load(vxtest::buildDir() / "pictures" / "tolerance_e2e.png"), "10", "1",
        {{"A", "1", "1"}, {"0.1", "2", "1"}, {"B", "5", "4"}});
}

} // namespace
