// The calculation: size lists from TZB_LIN.DAT, the nominal size for a
// diameter, the settings file (never written before its path is known), the
// three dimensioning passes, and the command against the fake host: the
// picked objects made anew with their sizes, or given back.
#include "modules/drenix/water/conduit_calc.h"
#include "modules/drenix/water/water_testing.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace drenix {
namespace {

using namespace water_testing;
namespace fs = std::filesystem;

struct Calc : WaterNet {
    const std::string settings = fake_host::profile + "\\DAT\\TzbPlumbingCalc.DAT";
    const std::string lines = fake_host::profile + "\\DAT\\TZB_LIN.DAT";
    void SetUp() override { fs::create_directories(fake_host::Installed::dataFolder()); }
    // TZB_LIN.DAT with these MJ names and DIM rows.
    void writeLines(const std::vector<std::string>& names, const std::vector<std::string>& rows) {
        std::ofstream f(fake_host::Installed::dataFolder() / "TZB_LIN.DAT",
                        std::ios::binary | std::ios::trunc);
        f << "[MODULE_Z]\r\n0=Z-HT-TR-110;HT;HT\r\n";
        for (size_t i = 0; i < names.size(); ++i)
            f << "MJ" << i << "=" << names[i] << "\r\n";
        for (size_t i = 0; i < rows.size(); ++i)
            f << "DIM" << i << "=" << rows[i] << "\r\n";
    }
};

TEST_F(Calc, SizeListsAreColumnsOfTheRowsByMaterialNumber) {
    ConduitCalc names;
    const std::string m0 = names.materials[0].name, m1 = names.materials[1].name,
                      m2 = names.materials[2].name, m3 = names.materials[3].name;
    struct Case {
        const char* name;
        std::vector<std::string> mj, dim;
        std::vector<std::vector<std::string>> expected; // per material
    };
    const Case cases[] = {
        {"MJ0 names material 2, MJ1 material 3",
         {m2, m3},
         {"15;18;22", "28;35"},
         {{}, {}, {"15", "28"}, {"18", "35"}}},
        {"a row without a separator gives nothing to MJ1; an empty field neither",
         {m0, m1, m2},
         {"16", "16;;20"},
         {{"16", "16"}, {}, {"20"}, {}}},
        {"an unknown name is passed over; the list ends at the first missing MJ",
         {"Olovo", m1},
         {"10;12", "14;16"},
         {{}, {"12", "16"}, {}, {}}},
        {"one name twice takes both columns", {m3, m3}, {"20;25"}, {{}, {}, {}, {"20", "25"}}},
        {"no file: empty lists", {}, {}, {{}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(fake_host::Installed::dataFolder() / "TZB_LIN.DAT");
        if (!c.mj.empty())
            writeLines(c.mj, c.dim);
        ConduitCalc calc;
        ASSERT_TRUE(calc.load());
        for (int i = 0; i < materialCount; ++i)
            EXPECT_EQ(calc.materials[i].dimensions, c.expected[static_cast<size_t>(i)]) << "material " << i;
    }
}

TEST_F(Calc, NominalSizeIsTheFirstNotBelowTheDiameter) {
    ConduitCalc calc;
    calc.materials[3].dimensions = {"abc", "0", "15", "20", "25"};
    struct Case {
        double d;
        const char* size;
    };
    for (const Case& c : {Case{17.3, "20"}, Case{20.0, "20"}, Case{31.0, ""}, Case{0, "15"}, Case{12.4, "15"},
                          Case{25.01, ""}}) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(calc.pickDimension(3, c.d), c.size);
    }
    // Never a size the material does not have: no size at all.
    EXPECT_EQ(calc.pickDimension(0, 17.3), "") << "a material without sizes";
    EXPECT_EQ(calc.pickDimension(7, 17.3), "") << "an index outside takes the first material";
    calc.materials[0].dimensions = {"15", "20"};
    EXPECT_EQ(calc.pickDimension(7, 17.3), "20") << "an index outside takes the first material";
}

TEST_F(Calc, SettingsAreReadAndWrittenWithTheirDefaults) {
    {
        ConduitCalc calc;
        EXPECT_EQ(calc.previewSettings.previewMode, 1);
        ASSERT_TRUE(calc.load());
        EXPECT_EQ(calc.settingsPath, settings);
        EXPECT_TRUE(calc.useParallelDim);
        EXPECT_DOUBLE_EQ(calc.previewSettings.dimHeight, 100.0);
    }
    EXPECT_EQ(plat::ini::readValue(settings, "Preview", "DimHeight"), "100");
    EXPECT_EQ(plat::ini::readValue(settings, "Preview", "ShowRiserConnection"), "1");
    EXPECT_EQ(plat::ini::readValue(settings, "Calc", "ParallelFromEnd"), "1");
    plat::ini::writeString(settings, "Preview", "DimHeight", "2,4");
    plat::ini::writeString(settings, "Preview", "ShowSection", "7");
    plat::ini::writeString(settings, "Calc", "UseParallelDim", "0");
    {
        ConduitCalc calc;
        ASSERT_TRUE(calc.load());
        EXPECT_DOUBLE_EQ(calc.previewSettings.dimHeight, 2.4);
        EXPECT_TRUE(calc.previewSettings.showSection);
        EXPECT_FALSE(calc.useParallelDim);
    }
    EXPECT_EQ(plat::ini::readValue(settings, "Preview", "DimHeight"), "2");
    EXPECT_EQ(plat::ini::readValue(settings, "Preview", "ShowSection"), "1");
}

// A damaged text height keeps the default and is written back as the default.
TEST_F(Calc, DamagedTextHeightFallsBackToTheDefault) {
    for (const char* damaged : {"nan", "inf", "1e999", "-5", "0", "abc"}) {
        SCOPED_TRACE(damaged);
        plat::ini::writeString(settings, "Preview", "DimHeight", damaged);
        {
            ConduitCalc calc;
            ASSERT_TRUE(calc.load());
            EXPECT_DOUBLE_EQ(calc.previewSettings.dimHeight, 100.0);
        }
        EXPECT_EQ(plat::ini::readValue(settings, "Preview", "DimHeight"), "100");
    }
}

// A run that fails before the profile is known writes no settings anywhere.
TEST_F(Calc, NoSettingsWrittenBeforeThePathIsKnown) {
    fake_host::profile.clear(); // the host names no profile folder
    struct Restore {
        ~Restore() { fake_host::profile = "C:\\Users\\user\\Profile"; }
    } restore;
    auto files = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(root.path()))
            out.push_back(e.path());
        return out;
    };
    const auto before = files();
    {
        ConduitCalc calc;
        EXPECT_FALSE(calc.load());
        EXPECT_TRUE(calc.settingsPath.empty());
        calc.previewSettings.showSection = true;
    }
    EXPECT_EQ(files(), before);
}

// The house dimensioned with plastic pipes at 1.5 m/s.
// The scheme's failures 2 to 5 name themselves; any other status the general text.
TEST_F(Calc, TheSchemesStatusPicksTheFailureText) {
    const std::pair<int, unsigned> cases[] = {{0, 301}, {1, 301}, {2, 302}, {3, 303},
                                              {4, 304}, {5, 305}, {6, 301}, {-1, 301}};
    for (const auto& [status, text] : cases) {
        ConduitCalc calc;
        calc.scheme.status = status;
        EXPECT_EQ(calc.loadFailureText(), moduleText(text)) << status;
        EXPECT_FALSE(moduleText(text).empty()) << text;
    }
}

TEST_F(Calc, DimensionsEverySectionOfTheHouse) {
    writeLines({ConduitCalc().materials[3].name}, {"16", "20", "25", "32", "40"});
    house(d);
    fake_host::input.assign(d.lists.begin(), d.lists.end());
    ConduitCalc calc;
    ASSERT_TRUE(calc.load() && calc.readNetwork() && calc.buildBranches());
    ASSERT_TRUE(calc.dimension(sumSquares, 3, 1.5));
    // The supply carries all three taps of 0.2 l/s and, through the heater,
    // the three sinks of 0.1 l/s: Q = 0.387, d = 18.14.
    BranchNode* root = calc.scheme.branches[0][0]->root();
    EXPECT_NEAR(root->diameter(), 35.7 * std::sqrt(std::sqrt(3 * 0.04 + 3 * 0.01) / 1.5), 1e-9);
    EXPECT_EQ(root->dimension(), "20");
    // The top floor's cold pipe: one tap, d = 13.04.
    ConduitRiser* c3 = riserOn("3.NP", 0, &calc.scheme);
    ConduitPipe* top = c3->connectedPipes().front();
    ASSERT_FALSE(top->nodes().empty());
    EXPECT_NEAR(top->nodes().front()->diameter(), 35.7 * std::sqrt(0.2 / 1.5), 1e-9);
    EXPECT_EQ(top->nodes().front()->dimension(), "16");
    // Every node of every section has its size; the circulation is half its hot pipe.
    for (int kind = 0; kind < 3; ++kind)
        for (ConduitBranch* b : calc.scheme.branches[kind])
            for (const NodePath* s : b->sectionList())
                for (const BranchNode* n : *s)
                    EXPECT_FALSE(n->dimension().empty()) << n->sectionLabel();
    auto* input = dynamic_cast<ConduitCiruclationInput*>(calc.scheme.items.back());
    ASSERT_NE(input, nullptr);
    const BranchNode* inputNode = input->nodes().front();
    EXPECT_DOUBLE_EQ(inputNode->parent()->diameter(), 0.5 * input->pipes()[0]->nodes().front()->diameter());
    // Method 3: flow times factor times count, Q = 0.3 + 0.15, d = 19.55.
    ASSERT_TRUE(calc.dimension(sumFactor, 3, 1.5));
    EXPECT_NEAR(root->diameter(), 35.7 * std::sqrt(0.45 / 1.5), 1e-9);
    EXPECT_EQ(root->dimension(), "20");
}

// A cold and a hot pipe 100 mm apart are sized together when the pass is on.
TEST_F(Calc, ParallelPipesTakeTheLargerSize) {
    d.supply({0, 0});
    d.line({0, 0}, {2000, 0}, 'S');
    d.item(tapId, {2000, 0}, "1.NP", "0.6", "0.5");
    d.item(passThroughItemId, {0, 100}, "1.NP", nullptr, nullptr, {{0, 0}, {-300, 0}, {-300, 0}});
    d.line({0, 100}, {2000, 100}, 'T');
    d.item(sinkId, {2000, 100}, "1.NP", "0.1", "0.5");
    d.line({0, 0}, {-300, 0}, 'S');
    d.line({-300, 0}, {-300, 100}, 'S');
    fake_host::input.assign(d.lists.begin(), d.lists.end());
    ConduitCalc calc;
    ASSERT_TRUE(calc.load() && calc.readNetwork() && calc.buildBranches());
    ConduitPipe* cold = calc.scheme.pipes[0];
    ConduitPipe* hot = nullptr;
    for (ConduitPipe* p : calc.scheme.pipes)
        if (p->kind() == 1)
            hot = p;
    ASSERT_TRUE(hot && !hot->nodes().empty() && !cold->nodes().empty());
    ASSERT_EQ(cold->parallelPipes(), std::vector<ConduitPipe*>{hot});
    const double coldD = 35.7 * std::sqrt(0.6 / 1.5), hotD = 35.7 * std::sqrt(0.1 / 1.5);
    calc.useParallelDim = false;
    calc.dimension(sumSquares, 0, 1.5);
    EXPECT_NEAR(hot->nodes().front()->diameter(), hotD, 1e-9);
    calc.useParallelDim = true;
    calc.dimension(sumSquares, 0, 1.5);
    EXPECT_NEAR(hot->nodes().front()->diameter(), coldD, 1e-9);
    EXPECT_NEAR(cold->nodes().front()->diameter(), coldD, 1e-9);
}

// The command against the fake host.
struct Command : Calc {
    static std::uint64_t window() { return 0x1234; }
    void SetUp() override {
        Calc::SetUp();
        export2d::setSlot<export2d::slotGetAcadWindow>(fake_host::table.slots, window);
        bindHost();
    }
    void TearDown() override { setCalcSheetRunner(nullptr); }
    int run() {
        fake_host::input.assign(d.lists.begin(), d.lists.end());
        return runPlumbingCalc();
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& r : plat::readMessageBoxRecords())
            out.push_back(r.text);
        return out;
    }
};

TEST_F(Command, RefusedSelectionLeavesEverything) {
    house(d);
    fake_host::selectResult = resultCancel;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake_host::selections, std::vector<std::string>{"2 0"});
    EXPECT_EQ(fake_host::headers, 0);
    EXPECT_TRUE(fake_host::eofs.empty());
    // No CAD window: nothing asked at all.
    fake_host::selectResult = resultOk;
    fake_host::selections.clear();
    fake_host::table.slots[export2d::slotGetAcadWindow] = nullptr;
    bindHost();
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(fake_host::selections.empty());
}

TEST_F(Command, OnlyPipesGiveTheObjectsBack) {
    d.line({0, 0}, {1000, 0});
    d.other({0, 0}, {5, 5});
    const size_t shown = boxes().size();
    EXPECT_EQ(run(), -2);
    EXPECT_EQ(fake_host::selections, (std::vector<std::string>{"2 0", "0 4"}));
    EXPECT_EQ(fake_host::eofs, std::vector<int>{}); // given back by the CAD's undo, nothing written
    EXPECT_EQ(fake_host::headers, 0);               // no output session for it either
    EXPECT_TRUE(fake_host::made.empty());
    ASSERT_EQ(boxes().size(), shown + 1);
    EXPECT_NE(boxes().back().find("vodovodu nelze"), std::string::npos) << boxes().back();
    // The settings are saved all the same.
    EXPECT_TRUE(plat::ini::readValue(settings, "Preview", "DimHeight"));
}

TEST_F(Command, CancelledSheetGivesTheObjectsBackAndKeepsTheSettings) {
    house(d);
    setCalcSheetRunner([](ConduitCalc& calc) {
        calc.previewSettings.showSection = true;
        return static_cast<int>(plat::IDCANCEL);
    });
    EXPECT_EQ(run(), -2);
    EXPECT_EQ(fake_host::eofs, std::vector<int>{}); // given back by the CAD's undo, nothing written
    EXPECT_TRUE(fake_host::made.empty());
    EXPECT_EQ(plat::ini::readValue(settings, "Preview", "ShowSection"), "1");
}

// DXFOUTB.DXF not written on a CAD that does not answer UNDOCTL: the undo
// was sent but not seen to take, so no message says the objects are back.
TEST_F(Command, UncheckedUndoClaimsNothingBack) {
    house(d);
    fake_host::recordSteps();
    fake_host::eofResult = -1;
    const size_t shown = boxes().size();
    EXPECT_EQ(run(), -2);
    EXPECT_EQ(fake_host::steps.back(), "send _u\n");
    const std::vector<std::string> said = boxes();
    ASSERT_EQ(said.size(), shown + 1);
    EXPECT_NE(said.back().find("DXFOUTB.DXF"), std::string::npos) << said.back();
    EXPECT_NE(said.back().find("neum\xC3\xAD \xC5\x99\xC3\xAD"
                               "ci"),
              std::string::npos)
        << said.back();
    EXPECT_EQ(said.back().find("byly do v\xC3\xBDkresu vr\xC3\xA1"
                               "ceny"),
              std::string::npos)
        << said.back();
}

TEST_F(Command, ConfirmedRunWritesSizeAndMaterialIntoEveryPipe) {
    writeLines({ConduitCalc().materials[3].name}, {"16", "20", "25", "32", "40"});
    house(d);
    d.other({-100, -100}, {-200, -100});
    d.polyline({{10, 10}, {20, 10}}, 'X', -1); // not a pipe, drawn along -Z
    const resbuf_16* mirrored = d.lists.back();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
    // The material the drawing's first pipe names.
    const std::string plastic = ConduitCalc().materials[3].name;
    int lines = 0, polylines = 0, unchanged = 0;
    for (const resbuf_16* l : fake_host::made) {
        const std::string type = findGroup(l, 0)->value.text;
        std::string code;
        if ((type == "LWPOLYLINE" || type == "LINE") && readPipeCode(l, &code, nullptr) == 0) {
            ++(type == "LINE" ? lines : polylines);
            std::vector<std::string> texts;
            for (const resbuf_16* n = findTzbGroup(const_cast<resbuf_16*>(l)); n; n = n->next)
                if (n->code == 1000)
                    texts.emplace_back(n->value.text);
            auto value = [&](const char* key) {
                for (size_t i = 1; i + 1 < texts.size(); ++i)
                    if (texts[i] == key)
                        return texts[i + 1];
                return std::string("<absent>");
            };
            EXPECT_NE(value("Dimenze"), "<absent>");
            EXPECT_FALSE(value("Dimenze").empty());
            EXPECT_EQ(value("Materi\xE1l"), plastic);
            EXPECT_EQ(value("_MJ"), plastic);
        }
        if (type == "LWPOLYLINE" && findGroup(l, 210) && findGroup(l, 210)->value.point[2] < 0) {
            // The non-pipe comes back exactly as it was picked.
            const resbuf_16* a = l;
            const resbuf_16* b = mirrored;
            bool same = true;
            for (; a && b; a = a->next, b = b->next)
                same = same && a->code == b->code &&
                       (a->code != 10 ||
                        (a->value.point[0] == b->value.point[0] && a->value.point[1] == b->value.point[1]));
            unchanged += same && !a && !b;
        }
    }
    EXPECT_EQ(unchanged, 1);
    // Every pipe once, as it was drawn: seven LINEs and four polylines, though
    // the calculation cut the top floor's hot pipe where the circulation meets it.
    EXPECT_EQ(lines, 7);
    EXPECT_EQ(polylines, 4);
}

// The TZB_DATA texts of a made entity, in order.
std::vector<std::string> tzbTexts(const resbuf_16* list) {
    std::vector<std::string> texts;
    for (const resbuf_16* n = findTzbGroup(const_cast<resbuf_16*>(list)); n; n = n->next)
        if (n->code == 1000)
            texts.emplace_back(n->value.text);
    return texts;
}

// The value after `key` in TZB_DATA texts; "<absent>" without one.
std::string tzbValue(const std::vector<std::string>& texts, const char* key) {
    for (size_t i = 1; i + 1 < texts.size(); ++i)
        if (texts[i] == key)
            return texts[i + 1];
    return "<absent>";
}

// What the audit names as left without a size, "pipe" or "riser <floor>", noted by the sheet runner.
std::vector<std::string> unsizedInAudit;

// Twelve floors with a tap of 3.5 l/s each, plastic pipes, the sum of
// squares at 1.5 m/s: the main (twelve taps) and every riser that carries
// five taps or more need more than 110x15.1 (bore 79.8). Every element OK
// writes without a size was named by the audit before OK, risers and the
// supply as well as pipes, and nothing else was.
TEST_F(Command, EveryElementWrittenWithoutASizeIsInTheAudit) {
    const std::vector<std::string> plastic = {"16x2.2", "20x2.8", "25x3.5",  "32x4.4",  "40x5.5",
                                              "50x6.9", "63x8.6", "75x10.3", "90x12.3", "110x15.1"};
    writeLines({ConduitCalc().materials[3].name}, plastic);
    tower(d, 12, "3.5");
    // The main, and the supply that is written with the main's size.
    std::vector<std::string> expected{"pipe", std::string("item ") + mainSupplyItemId};
    for (int f = 1; f <= 12; ++f)
        if (35.7 * std::sqrt(std::sqrt(13.0 - f) * 3.5 / 1.5) > 110 - 2 * 15.1)
            expected.push_back("riser " + std::to_string(f) + ".NP");
    ASSERT_EQ(expected.size(), 10u);
    unsizedInAudit.clear();
    setCalcSheetRunner([](ConduitCalc& calc) {
        calc.dimension(sumSquares, 3, 1.5);
        for (const ConduitAuditNode* n : calc.scheme.audit.nodeProblems())
            if (n->code() == problemNoSize && n->node() && n->node()->element()) {
                const ConduitElement* e = n->node()->element();
                const auto* item = dynamic_cast<const ConduitItem*>(e);
                unsizedInAudit.push_back(!item                           ? "pipe"
                                         : item->itemType() == itemRiser ? "riser " + e->floorLabel()
                                                                         : "item " + item->elementId());
            }
        return static_cast<int>(plat::IDOK);
    });
    EXPECT_EQ(run(), 0);
    std::vector<std::string> written;
    for (const resbuf_16* l : fake_host::made) {
        const std::vector<std::string> texts = tzbTexts(l);
        if (texts.empty() || tzbValue(texts, "Dimenze") != "")
            continue;
        const std::string type = tzbValue(texts, "_TYPE");
        written.push_back(type == "<absent>" ? "pipe"
                          : type == "197"    ? "riser " + tzbValue(texts, "PD")
                                             : "item " + texts[0]);
    }
    std::sort(written.begin(), written.end());
    std::sort(unsizedInAudit.begin(), unsizedInAudit.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(unsizedInAudit, expected);
}

} // namespace
} // namespace drenix
