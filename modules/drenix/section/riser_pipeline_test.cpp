// The riser section from picked objects to the host's output on the sample
// catalogue: the three-floor plan drawn (every picked object made again,
// the plan's pipes with their DN, the flow under the stack as the formulas
// give it, the plan's stand labels), the module's old labels dropped, and
// every way the run is abandoned closing the session in cancel mode with
// its message.
#include "dxf/dxf_read.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_settings.h"
#include "modules/drenix/riser/sample_document_testing.h"
#include "modules/drenix/section/riser_command.h"
#include "modules/drenix/section/riser_pipeline.h"
#include "modules/drenix/section/section_drawing.h"
#include "modules/drenix/shared/drenix_text.h"
#include "modules/drenix/shared/tzb_element.h"
#include "platform/fs/files.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace drenix {
namespace {

namespace fs = std::filesystem;

std::string textOf(const resbuf_16* list, int code) {
    const resbuf_16* g = findGroup(list, code);
    return g && g->value.text ? g->value.text : "";
}

// The list as "code=value" lines (texts and reals), to compare what was made with what was picked.
std::string describe(const resbuf_16* list) {
    std::string out;
    for (const resbuf_16* g = list; g; g = g->next) {
        out += std::to_string(g->code) + "=";
        const int kind = dxfGroupKind(g->code);
        if (kind == kindText)
            out += g->value.text ? g->value.text : "";
        else if (kind == kindReal)
            out += std::to_string(g->value.real);
        else if (kind == kindPoint)
            out += std::to_string(g->value.point[0]) + "," + std::to_string(g->value.point[1]);
        else
            out += std::to_string(g->value.i32);
        out += "\n";
    }
    return out;
}

class RiserPipeline : public SampleCatalogue {
  public:
    std::vector<std::unique_ptr<dxfDBase>> drawings;
    std::vector<const resbuf_16*> picked;
    std::vector<resbuf_16*> extra;
    RiserSectionInput input;

    void SetUp() override {
        SampleCatalogue::SetUp();
        if (HasFatalFailure())
            return;
        const fs::path dat = fake_host::Installed::dataFolder();
        fs::create_directories(dat);
        for (const char* file : {"TZB_LIN.DAT", "TZB_SET.DAT", "TZB.INI"})
            fs::copy_file(vxtest::buildDir() / "data" / "tzb" / "DAT" / file, dat / file);
        input.basePoint = {40000, 0};
        input.handOver = [](const std::vector<const resbuf_16*>&) { return true; };
        // The CAD shows its next handle, by which the host sees whether it read the output.
        export2d::setSlot<export2d::slotGetVarStr>(fake_host::table.slots, [](const char* name) {
            return std::strcmp(name, "HANDSEED") == 0 ? "2A" : fake_host::getVarStr(name);
        });
    }
    void TearDown() override {
        for (resbuf_16* l : extra)
            freeResbufList(l);
        SampleCatalogue::TearDown();
    }
    void read(const char* name) {
        const std::string path = (vxtest::sourceDir() / "data" / "drawings" / name).string();
        dxfDBase& drawing = *drawings.emplace_back(std::make_unique<dxfDBase>());
        ASSERT_EQ(readDxf(&drawing, path.c_str()), 0) << path;
        sectionDxf* ents = drawing.section("ENTITIES", false);
        ASSERT_NE(ents, nullptr);
        for (int64_t i = 0; i < ents->count(); ++i)
            picked.push_back(ents->recordAt(i));
    }
    const resbuf_16* add(resbuf_16* list) {
        extra.push_back(list);
        picked.push_back(list);
        return list;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& r : plat::readMessageBoxRecords())
            out.push_back(r.text);
        return out;
    }
};

TEST_F(RiserPipeline, StackPlanDrawn) {
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    ASSERT_EQ(drawRiserSection(picked, input), RiserOutcome::drawn) << ::testing::PrintToString(messages());
    EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
    EXPECT_EQ(fake_host::headers, 1);
    EXPECT_TRUE(messages().empty());
    ASSERT_GE(fake_host::made.size(), picked.size());
    // The picked objects first, in order: elements as they were, pipes with their DN in TZB_DATA.
    int sizedPipes = 0;
    for (size_t i = 0; i < picked.size(); ++i) {
        const resbuf_16* made = fake_host::made[i];
        const std::string type = textOf(picked[i], 0);
        ASSERT_EQ(textOf(made, 0), type);
        if (type == "INSERT") {
            EXPECT_EQ(describe(made), describe(picked[i]));
            continue;
        }
        std::string code;
        const resbuf_16* pairs = findTzbData(made, &code);
        ASSERT_NE(pairs, nullptr) << describe(made);
        EXPECT_EQ(code, "Z-HT-TR-110") << "the first product line's element";
        const char* dn = tzbDataValue("DN", pairs);
        ASSERT_NE(dn, nullptr) << describe(made);
        EXPECT_NE(std::string(dn), "");
        ++sizedPipes;
    }
    EXPECT_EQ(sizedPipes, 9) << "three runs a floor: collector, washbasin, shower";
    // Under the stack the design flow of the plan's nine fixtures: 3 x (2.0 + 0.5 + 0.6) DU, the
    // largest 2.0; K = 0.5, Qc = 2, Qp = 1.
    const double sum = 3 * (2.0 + 0.5 + 0.6), qww = std::max(0.5 * std::sqrt(sum), 2.0);
    char flow[64];
    std::snprintf(flow, sizeof flow, "Q = %.3f l/s", qww + 2.0 + 1.0);
    int flows = 0, planLabels = 0, inserts = 0;
    for (size_t i = picked.size(); i < fake_host::made.size(); ++i) {
        const resbuf_16* l = fake_host::made[i];
        flows += textOf(l, 0) == "TEXT" && textOf(l, 1) == flow;
        if (const resbuf_16* x = findGroup(l, 1001); x && textOf(x, 1001) == "DRENIX") {
            ++planLabels;
            EXPECT_EQ(textOf(x, 1000), "S1");
        }
        inserts += textOf(l, 0) == "INSERT" && findTzbData(l, nullptr);
    }
    std::string texts;
    for (const resbuf_16* l : fake_host::made)
        if (textOf(l, 0) == "TEXT")
            texts += textOf(l, 1) + "\n";
    EXPECT_EQ(flows, 1) << flow << "\n" << texts;
    EXPECT_EQ(planLabels, 3) << "a stand label by each stand mark of the plan";
    EXPECT_GT(inserts, 9);
}

// The plan whose stack moves aside on 2.NP and the plan of two stacks joined
// under the lowest floor are drawn too, without a message.
TEST_F(RiserPipeline, OffsetAndTwoStackPlansDrawn) {
    for (const char* plan : {"riser_offset.dxf", "riser_two_stacks.dxf"}) {
        SCOPED_TRACE(plan);
        picked.clear();
        fake_host::eofs.clear();
        ASSERT_NO_FATAL_FAILURE(read(plan));
        EXPECT_EQ(drawRiserSection(picked, input), RiserOutcome::drawn);
        EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
        EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
    }
}

// Levels typed on the floor page out of the floors' order: the run starts
// again from the picked objects with the typed levels saved, without the
// sheet and without a second warning, and draws the floors in their order;
// the picked objects are made once, in one session. Where Drenix.DAT
// refuses the save, the run again still places the floors by the levels
// typed, not by the old ones the file holds.
TEST_F(RiserPipeline, TypedLevelsReorderTheSection) {
    const std::string dat = fake_host::profile + "\\DAT\\Drenix.DAT";
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "the file refuses the save" : "the file takes the save");
        picked.clear();
        fake_host::eofs.clear();
        fake_host::headers = 0;
        ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
        const std::string before = plat::fs::readFile(dat).value_or("");
        if (refused)
            plat::ini::setReplaceHook([](const std::filesystem::path&) { return false; });
        struct Refusing {
            ~Refusing() { plat::ini::setReplaceHook(nullptr); }
        } refusing;
        int sheets = 0, draws = 0;
        std::vector<std::string> drawn;
        input.sheet = [&](PCutDocument& doc, double, double) {
            ++sheets;
            EXPECT_EQ(doc.floors.size(), 3u);
            // The user puts the lowest floor above the second: 1.NP at 4000, 2.NP at 0.
            doc.floors[0].level = 4000, doc.floors[0].levelTyped = true;
            doc.floors[1].level = 0, doc.floors[1].levelTyped = true;
            doc.floors[1].height = 4000;
            return plat::IDOK;
        };
        input.draw = [&](PCutDocument& doc, const std::vector<std::unique_ptr<PCutNetwork>>& networks,
                         void** api) {
            ++draws;
            for (const PCutFloor& f : doc.floors)
                drawn.push_back(f.name + " " + millimetresText(f.level));
            return drawSection(doc, networks, api);
        };
        ASSERT_EQ(drawRiserSection(picked, input), RiserOutcome::drawn)
            << ::testing::PrintToString(messages());
        EXPECT_EQ(sheets, 1);
        EXPECT_EQ(draws, 1);
        EXPECT_EQ(drawn, (std::vector<std::string>{"2.NP 0", "1.NP 4000", "3.NP 7600"}));
        EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
        EXPECT_EQ(fake_host::headers, 1);
        EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
        if (refused)
            EXPECT_EQ(plat::fs::readFile(dat).value_or(""), before);
        else
            EXPECT_EQ(plat::ini::readValue(dat, "FLOOR_INFO", "1.NP_LEVEL").value_or(""), "4000");
    }
}

// Stored floor values outside the floor rule do not stop the section: each
// is named with its key, its text and the reason in the one warning before
// the sheet, the section is drawn with the defaults in their place, and
// those are what the run saves.
TEST_F(RiserPipeline, StoredFloorValuesOutsideTheRuleAreSaid) {
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    const std::string dat = fake_host::profile + "\\DAT\\Drenix.DAT";
    ASSERT_TRUE(plat::ini::writeString(dat, "FLOOR_INFO", "1.NP_HEIGHT", "400"));
    ASSERT_TRUE(plat::ini::writeString(dat, "FLOOR_INFO", "2.NP_CEILING", "-5000"));
    std::vector<std::string> drawn;
    input.draw = [&](PCutDocument& doc, const std::vector<std::unique_ptr<PCutNetwork>>& networks,
                     void** api) {
        for (const PCutFloor& f : doc.floors)
            drawn.push_back(f.name + " " + millimetresText(f.level) + " " + millimetresText(f.ceiling));
        return drawSection(doc, networks, api);
    };
    ASSERT_EQ(drawRiserSection(picked, input), RiserOutcome::drawn) << ::testing::PrintToString(messages());
    EXPECT_EQ(drawn, (std::vector<std::string>{"1.NP 0 150", "2.NP 3600 150", "3.NP 7200 150"}));
    const auto boxes = plat::readMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, "WARNING");
    for (const char* named : {"FLOOR_INFO 1.NP_HEIGHT = 400: ", "FLOOR_INFO 2.NP_CEILING = -5000: "})
        EXPECT_NE(boxes[0].text.find(named), std::string::npos) << boxes[0].text;
    EXPECT_EQ(plat::ini::readValue(dat, "FLOOR_INFO", "1.NP_HEIGHT").value_or(""), "3600");
    EXPECT_EQ(plat::ini::readValue(dat, "FLOOR_INFO", "2.NP_CEILING").value_or(""), "150");
}

// The module's old labels (a circle, a text, a labelled block with its
// attributes) are not made again; a line that is no connection's pipe
// comes back as it was.
TEST_F(RiserPipeline, OldLabelsDroppedOtherLinesKept) {
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    double a[3] = {-5000, -5000, 0}, b[3] = {-1000, -5000, 0};
    add(buildList(0, "CIRCLE", 8, "ZTI", 10, a, 40, 100.0, 1001, "DRENIX", 1000, "S9", LIST_END));
    add(buildList(0, "TEXT", 8, "ZTI", 10, a, 40, 100.0, 1, "S9", 1001, "drenix", 1000, "S9", LIST_END));
    add(buildList(0, "INSERT", 8, "ZTI", 66, 1, 2, "*U9", 10, a, 1001, "DRENIX", 1000, "S9", LIST_END));
    add(buildList(0, "ATTRIB", 8, "ZTI", 10, a, 40, 100.0, 1, "S9", 2, "OZN", LIST_END));
    add(buildList(0, "SEQEND", 8, "ZTI", LIST_END));
    const resbuf_16* wall = add(buildList(0, "LINE", 8, "STENY", 10, a, 11, b, LIST_END));
    const resbuf_16* circle = add(buildList(0, "CIRCLE", 8, "STENY", 10, b, 40, 50.0, LIST_END));
    ASSERT_EQ(drawRiserSection(picked, input), RiserOutcome::drawn);
    const size_t kept = picked.size() - 5;
    ASSERT_GT(fake_host::made.size(), kept);
    EXPECT_EQ(describe(fake_host::made[kept - 2]), describe(wall));
    EXPECT_EQ(describe(fake_host::made[kept - 1]), describe(circle));
    for (size_t i = 0; i < kept; ++i)
        EXPECT_NE(textOf(fake_host::made[i], 0), "SEQEND");
}

struct GiveBack {
    const char* name;
    const char* plan;
    std::function<void(RiserPipeline&, RiserSectionInput&)> arrange;
    RiserOutcome outcome;
    const char* message; // a piece of it (UTF-8); null: none
};
void PrintTo(const GiveBack& c, std::ostream* os) {
    *os << c.name;
}

class RiserGiveBack : public RiserPipeline, public ::testing::WithParamInterface<GiveBack> {};

int refuseBlocks(int, ...) {
    return resultFailed;
}

// The picked objects stay in the drawing through the run: one that ends
// before the output neither takes them out nor gives anything back; one that
// ends after takes them out once, right before the output opens, and has the
// CAD's undo give them back. Either way the session is cancelled with its message.
TEST_P(RiserGiveBack, TakesThePickedObjectsOnlyForTheOutput) {
    const GiveBack& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(read(c.plan));
    // The run's hand-over stands in for the selection's: one an earlier test left is forgotten, as a
    // pick that ends forgets it.
    export2d::setSlot<export2d::slotSelectObjects>(
        fake_host::table.slots, +[](const void*, int, int, double*) -> int { return resultCancel; });
    ASSERT_FALSE(loadSelection("Vyberte"));
    fake_host::recordSteps();
    if (c.arrange)
        c.arrange(*this, input);
    input.handOver = [](const std::vector<const resbuf_16*>&) {
        fake_host::steps.push_back("hand over");
        return true;
    };
    EXPECT_EQ(drawRiserSection(picked, input), c.outcome);
    EXPECT_EQ(fake_host::eofs, std::vector<int>{}) << "the picked objects written back";
    const bool afterOutput = c.outcome == RiserOutcome::drawingFailed || c.outcome == RiserOutcome::noOutput;
    std::vector<std::string> expected;
    if (afterOutput) {
        expected = {"hand over"};
        if (fake_host::table.slots[export2d::slotDxfHeaderBin])
            expected.push_back("header");
        expected.push_back("send _u\n");
    }
    EXPECT_EQ(fake_host::steps, expected);
    const std::vector<plat::MessageBoxRecord> boxes = plat::readMessageBoxRecords();
    if (c.message) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.message), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].icon, "ERROR");
    } else {
        EXPECT_TRUE(boxes.empty());
    }
}

// The picked objects could not be taken out (the hand-over gave them back
// itself): nothing is drawn and nothing more is undone.
TEST_F(RiserPipeline, NothingDrawnWhenThePickedObjectsStay) {
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    fake_host::recordSteps();
    input.handOver = [](const std::vector<const resbuf_16*>&) {
        fake_host::steps.push_back("hand over");
        return false;
    };
    EXPECT_EQ(drawRiserSection(picked, input), RiserOutcome::notHandedOver);
    EXPECT_EQ(fake_host::steps, std::vector<std::string>{"hand over"});
    EXPECT_TRUE(fake_host::made.empty());
    EXPECT_TRUE(messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RiserGiveBack,
    ::testing::Values(GiveBack{"Loop", "riser_loop.dxf", nullptr, RiserOutcome::pipeLoop, "smy\xC4\x8Dku"},
                      // The first fixture once more at its place.
                      GiveBack{"StackedFixtures", "riser_stack.dxf",
                               [](RiserPipeline& t, RiserSectionInput&) {
                                   for (const resbuf_16* e : std::vector<const resbuf_16*>(t.picked))
                                       if (isTzbElement(e, 'Z', 129, true)) {
                                           t.add(copyResbufList(e));
                                           break;
                                       }
                               },
                               RiserOutcome::stackedFixtures,
                               "po\xC4\x8D"
                               "et: 2"},
                      GiveBack{"SheetCancelled", "riser_stack.dxf",
                               [](RiserPipeline&, RiserSectionInput& in) {
                                   in.sheet = [](PCutDocument&, double sumDu, double maxDu) {
                                       EXPECT_NEAR(sumDu, 9.3, 1e-9);
                                       EXPECT_EQ(maxDu, 2.0);
                                       return plat::IDCANCEL;
                                   };
                               },
                               RiserOutcome::sheetCancelled, nullptr},
                      // The KG route has pipe pieces only: the list names what it lacks, nothing is drawn.
                      GiveBack{"MissingParts", "riser_stack.dxf",
                               [](RiserPipeline&, RiserSectionInput& in) {
                                   in.sheet = [](PCutDocument& doc, double, double) {
                                       doc.settings->standPipeProduct = "KG Syst\xE9m";
                                       doc.settings->standPipeMaterial = "PVC";
                                       return plat::IDOK;
                                   };
                               },
                               RiserOutcome::missingParts, "chyb\xC3\xAD tvarovky trasy:\n"},
                      // A flow above every size's capacity.
                      GiveBack{"NoPipeSize", "riser_stack.dxf",
                               [](RiserPipeline&, RiserSectionInput& in) {
                                   in.sheet = [](PCutDocument& doc, double, double) {
                                       doc.settings->wasteFlowQc = 500;
                                       return plat::IDOK;
                                   };
                               },
                               RiserOutcome::noPipeSize, "503.000 l/s"},
                      // The host refuses the blocks of the section's parts.
                      GiveBack{"DrawingRefused", "riser_stack.dxf",
                               [](RiserPipeline&, RiserSectionInput&) {
                                   export2d::setSlot<export2d::slotAltBlkMakeBin>(fake_host::table.slots,
                                                                                  refuseBlocks);
                               },
                               RiserOutcome::drawingFailed, "nepoda\xC5\x99ilo nakreslit"},
                      // The session opened and the picked objects made again, but no section drawn.
                      GiveBack{"NothingDrawn", "riser_stack.dxf",
                               [](RiserPipeline&, RiserSectionInput& in) {
                                   in.draw = [](PCutDocument&, const auto&, void**) { return true; };
                               },
                               RiserOutcome::drawingFailed, "nepoda\xC5\x99ilo nakreslit"},
                      // Every pipe out of the pick, as a locked pipe layer leaves them: the stand
                      // marks give no stack, so no section of floors alone with every fixture unconnected.
                      GiveBack{"EveryPipeLeftOut", "riser_stack.dxf",
                               [](RiserPipeline& t, RiserSectionInput&) {
                                   std::erase_if(t.picked, [](const resbuf_16* e) {
                                       return textOf(e, 0) == "LINE" || textOf(e, 0) == "LWPOLYLINE";
                                   });
                               },
                               RiserOutcome::noTree,
                               "nelze sestavit \xC5\xBE\xC3\xA1"
                               "dnou stoupa\xC4\x8Dku"},
                      GiveBack{"NoOutputSession", "riser_stack.dxf",
                               [](RiserPipeline&, RiserSectionInput&) {
                                   fake_host::table.slots[export2d::slotDxfHeaderBin] = nullptr;
                               },
                               RiserOutcome::noOutput, "nepoda\xC5\x99ilo nakreslit"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a CAD that does not answer UNDOCTL the give-back's U is sent but not
// seen to take: the message says what failed and that the undo is unchecked,
// never that the drawing is unchanged or the objects are back.
TEST_F(RiserPipeline, UncheckedUndoClaimsNothing) {
    const std::string unchanged = "beze zm\xC4\x9Bny",
                      back = "vr\xC3\xA1"
                             "ceny krokem Zp\xC4\x9Bt",
                      unchecked = "neum\xC3\xAD \xC5\x99\xC3\xAD"
                                  "ci";
    struct Case {
        const char* name;
        std::function<void(RiserSectionInput&)> arrange;
        const char* failed; // what the message names as failed
    } cases[] = {
        {"NothingDrawn",
         [](RiserSectionInput& in) { in.draw = [](PCutDocument&, const auto&, void**) { return true; }; },
         "nepoda\xC5\x99ilo nakreslit"},
        {"OutputUnwritten", [](RiserSectionInput&) { fake_host::eofResult = -1; }, "DXFOUTB.DXF"},
    };
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t shown = messages().size();
        fake_host::recordSteps();
        RiserSectionInput in = input;
        c.arrange(in);
        EXPECT_EQ(drawRiserSection(picked, in), RiserOutcome::drawingFailed);
        fake_host::eofResult = 5100;
        EXPECT_EQ(fake_host::steps.back(), "send _u\n");
        const std::vector<std::string> boxes = messages();
        ASSERT_EQ(boxes.size(), shown + 1);
        const std::string& said = boxes.back();
        EXPECT_NE(said.find(c.failed), std::string::npos) << said;
        EXPECT_NE(said.find(unchecked), std::string::npos) << said;
        EXPECT_EQ(said.find(unchanged), std::string::npos) << said;
        EXPECT_EQ(said.find(back), std::string::npos) << said;
    }
}

// The command: the base point not given gives the picked objects back
// without a message; given, the section is drawn with the sheet's defaults.
TEST_F(RiserPipeline, CommandBasePoint) {
    CUseDrenixRes resources;
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    fake_host::input = picked;
    EXPECT_EQ(runRiserSection(), -2);
    EXPECT_EQ(fake_host::eofs, std::vector<int>{}); // given back by the CAD's undo
    EXPECT_TRUE(fake_host::made.empty());
    EXPECT_TRUE(messages().empty());

    fake_host::eofs.clear();
    fake_host::prompts.clear();
    fake_host::picks.push_back({{40000, 0, 0}});
    EXPECT_EQ(runRiserSection(), 0) << ::testing::PrintToString(messages());
    EXPECT_EQ(fake_host::eofs, std::vector<int>{1});
    ASSERT_EQ(fake_host::prompts.size(), 1u);
    EXPECT_NE(fake_host::prompts[0].find("Bod vlo"), std::string::npos);
}

// Every prompt of the command answered or cancelled, the sheet confirmed or
// cancelled: nothing leaves the drawing before the last prompt. The picked
// objects are loaded without an erase; the erase ("0 4") comes once, after
// every prompt and right before the output opens, and only in a run that
// draws. A run that ends before it takes nothing back (no U, no file).
TEST_F(RiserPipeline, CommandErasesOnlyAfterItsLastPrompt) {
    CUseDrenixRes resources;
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    const std::string sheet = "dialog \"\xC5\x98"
                              "ez kanalizac\xC3\xAD\"\n";
    const std::string rainArea = sheet + "choose 12320 2\nclick 1043\nclick 1083\n" + sheet;
    const fake_host::Pick base{{40000, 0, 0}}, cancel{{}, resultCancel}, enter{{}, 5000};
    const fake_host::Pick a{{0, 0, 0}}, b{{10000, 0, 0}}, c{{10000, 6000, 0}};
    struct Case {
        const char* name;
        std::deque<fake_host::Pick> picks;
        std::string script; // the sheet's (UTF-8); empty: its defaults
        size_t prompts;
        bool drawn;
    } cases[] = {
        {"BasePointCancelled", {cancel}, "", 1, false},
        {"BasePointGiven", {base}, "", 1, true},
        {"SheetCancelled", {base}, sheet + "cancel\n", 1, false},
        {"RainAreaFirstCornerCancelled", {base, cancel}, rainArea + "ok\n", 2, true},
        {"RainAreaGiven", {base, a, b, c, enter}, rainArea + "ok\n", 5, true},
        {"RainAreaGivenSheetCancelled", {base, a, b, c, enter}, rainArea + "cancel\n", 5, false},
        {"RainAreaThirdCornerCancelled", {base, a, b, cancel}, rainArea + "cancel\n", 4, false},
        {"RainAreaEnterTooSoon", {base, a, b, enter}, rainArea + "ok\n", 4, true},
    };
    const fs::path script = fs::path(root.path()) / "sheet.txt";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case from the sheet's defaults: a confirmed sheet saves its settings.
        fs::remove(fake_host::Installed::dataFolder() / "Drenix.DAT");
        fake_host::clearMade();
        fake_host::input = picked;
        fake_host::cursor = 0;
        fake_host::picks = k.picks;
        fake_host::recordSteps();
        if (k.script.empty()) {
            unsetenv("VORNEX_DIALOG_SCRIPT");
        } else {
            std::ofstream(script) << k.script;
            setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
        }
        const int result = runRiserSection();
        unsetenv("VORNEX_DIALOG_SCRIPT");
        messages();
        const std::vector<std::string>& steps = fake_host::steps;
        EXPECT_EQ(result, k.drawn ? 0 : -2);
        ASSERT_GE(steps.size(), 2u) << ::testing::PrintToString(steps);
        EXPECT_EQ(steps[0], "select 2 0");
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "prompt"), long(k.prompts))
            << ::testing::PrintToString(steps);
        const auto erase = std::find(steps.begin(), steps.end(), "select 0 4");
        const auto lastPrompt = std::find(steps.rbegin(), steps.rend(), "prompt").base();
        if (!k.drawn) {
            // Nothing erased, so nothing given back: neither a U nor the objects written again.
            EXPECT_TRUE(erase == steps.end()) << ::testing::PrintToString(steps);
            for (const std::string& s : steps)
                EXPECT_TRUE(s.rfind("send", 0) != 0 && s.rfind("eof", 0) != 0 && s != "header") << s;
            EXPECT_TRUE(fake_host::made.empty());
            continue;
        }
        ASSERT_TRUE(erase != steps.end()) << ::testing::PrintToString(steps);
        EXPECT_GE(erase - steps.begin(), lastPrompt - steps.begin()) << ::testing::PrintToString(steps);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "select 0 4"), 1);
        // The picked objects were loaded, left in the drawing, before any prompt.
        EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 2),
                  (std::vector<std::string>{"select 2 0", "select 0 5"}));
        EXPECT_EQ(std::vector<std::string>(erase, steps.end()),
                  (std::vector<std::string>{"select 0 4", "header", "eof 1"}));
        // The picked objects made once each, ahead of the section.
        ASSERT_GT(fake_host::made.size(), picked.size());
        for (size_t i = 0; i < picked.size(); ++i)
            EXPECT_EQ(textOf(fake_host::made[i], 0), textOf(picked[i], 0));
    }
}

// The command takes out of the drawing only what its output writes anew. A
// pick with no pipe to size and no old label (the plan's stand marks and
// fixtures with a wall line, the pipe layer locked) leaves every picked
// object in the drawing under its handle and writes the section alone; where
// that write fails, the user hears that nothing was inserted, with no undo
// sent and no claim that one gave anything back.
TEST_F(RiserPipeline, CommandTakesOutOnlyWhatItWritesAnew) {
    CUseDrenixRes resources;
    ASSERT_NO_FATAL_FAILURE(read("riser_stack.dxf"));
    const std::vector<const resbuf_16*> plan = picked;
    std::vector<const resbuf_16*> elements;
    for (const resbuf_16* e : plan)
        if (textOf(e, 0) == "INSERT")
            elements.push_back(e);
    ASSERT_EQ(elements.size(), 12u);
    double a[3] = {-5000, -5000, 0}, b[3] = {-1000, -5000, 0};
    extra.push_back(buildList(0, "LINE", 8, "STENY", 10, a, 11, b, LIST_END));
    elements.push_back(extra.back());
    const std::string notInserted = "objekty nebyly vlo\xC5\xBE"
                                    "eny",
                      undone = "krokem Zp\xC4\x9Bt";
    struct Case {
        const char* name;
        std::vector<const resbuf_16*> pick;
        bool written;           // the output file goes in
        bool erased;            // picked objects taken out for the output
        size_t writtenAsPicked; // picked objects written again as they were
    } cases[] = {
        {"PlanPipesSized", plan, true, true, 12},
        {"NothingToWriteAnew", elements, true, false, 0},
        {"NothingToWriteAnewUnwritten", elements, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_host::clearMade();
        fake_host::input = c.pick;
        fake_host::cursor = 0;
        fake_host::picks = {{{40000, 0, 0}}};
        fake_host::recordSteps();
        if (!c.written)
            fake_host::eofResult = -1;
        messages();
        EXPECT_EQ(runRiserSection(), c.written ? 0 : -2);
        const std::vector<std::string>& steps = fake_host::steps;
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "select 0 4"), c.erased ? 1 : 0)
            << ::testing::PrintToString(steps);
        ASSERT_GE(steps.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
                  (std::vector<std::string>{"header", "eof 1"}));
        if (!c.erased)
            for (const std::string& s : steps)
                EXPECT_NE(s.rfind("send", 0), 0u) << s; // neither a crossing to erase by nor a U
        size_t asPicked = 0;
        for (const resbuf_16* e : c.pick)
            asPicked += std::any_of(fake_host::made.begin(), fake_host::made.end(),
                                    [&](const resbuf_16* m) { return describe(m) == describe(e); });
        EXPECT_EQ(asPicked, c.writtenAsPicked);
        EXPECT_GT(fake_host::made.size(), asPicked) << "the section";
        if (c.written)
            continue;
        const std::vector<std::string> said = messages();
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said.back().find(notInserted), std::string::npos) << said.back();
        EXPECT_EQ(said.back().find(undone), std::string::npos) << said.back();
    }
}

// The roof's corners: two points and Enter keep the area; three give the
// polygon's area in square metres; a cancel among them keeps it.
TEST_F(RiserPipeline, RainAreaPicks) {
    struct Case {
        std::deque<fake_host::Pick> picks;
        bool picked;
        double area;
    };
    const Case cases[] = {
        {{{{0, 0, 0}}, {{10000, 0, 0}}, {{0, 0, 0}, 5000}}, false, 0},
        {{{{0, 0, 0}}, {{10000, 0, 0}}, {{10000, 6000, 0}}, {{0, 0, 0}, 5000}}, true, 30},
        {{{{0, 0, 0}}, {{10000, 0, 0}}, {{10000, 6000, 0}}, {{0, 0, 0}, resultCancel}}, false, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        fake_host::picks = c.picks;
        double area = -1;
        EXPECT_EQ(pickRainArea(area), c.picked);
        EXPECT_NEAR(area, c.picked ? c.area : -1, 1e-9);
    }
}

} // namespace
} // namespace drenix
