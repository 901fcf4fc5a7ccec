/*
 * Types text into the command interpreter and checks what comes out at its two ends: the calls
 * that reach the CAD services and the texts that reach the journal. The interpreter tests get
 * their input through feed or execute, and a recording fake turns the resulting calls into short
 * strings, so expectations are plain text comparisons. The interpreter keeps unfinished tokens,
 * the running command, the last point and the open undo groups between calls, so the order of the
 * fed texts matters within a test, and tests share no interpreter. The script parser, the menu
 * macro translation and the journal's escaping are tested directly, without an interpreter.
 */
#include "cad/cad_interpreter.h"

#include "cad/cad_journal.h"
#include "cad/cad_script.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace vxcad {
namespace {

// Records the calls as text for later comparison. Beyond the pure virtual methods it overrides
// only readScript and hasDimStyle, so everything else keeps the CadServices defaults, for instance
// undoMark answering -1 and refusesCommand answering false.
struct FakeServices : CadServices {
    std::map<std::string, std::string> env;
    std::vector<std::string> opened, dxf;
    void setEnv(const std::string& n, const std::string& v) override { env[n] = v; }
    // Looks before indexing, because operator[] would add the name and a later count() on env
    // would then find a variable nobody set.
    std::string getEnv(const std::string& n) override { return env.count(n) ? env[n] : ""; }
    void openDrawing(const std::string& p) override { opened.push_back(p); }
    // The record is the path, " B" or " T" for binary or text, then each selection as its mode
    // with the arguments behind colons: a window gives "C:/w/DXFIN.DXF B W:0,0:10,10". A null
    // `objects` and an empty list give the same record.
    bool dxfOut(const std::string& p, bool binary, const std::vector<SelectionOp>* objects) override {
        std::string sel;
        // The conditional yields a temporary vector in both branches, a copy when `objects` is
        // given; the range-for keeps it alive until the loop ends.
        for (const auto& op : objects ? *objects : std::vector<SelectionOp>{}) {
            sel += " " + op.mode;
            for (const auto& a : op.args)
                sel += ":" + a;
        }
        dxf.push_back(p + (binary ? " B" : " T") + sel);
        return true;
    }
    std::vector<std::string> erased;
    // Uses the same mode and argument form as dxfOut, but without a leading blank, so erasing the
    // previous selection records just "P".
    void erase(const std::vector<SelectionOp>& objects) override {
        std::string sel;
        for (const auto& op : objects) {
            sel += (sel.empty() ? "" : " ") + op.mode;
            for (const auto& a : op.args)
                sel += ":" + a;
        }
        erased.push_back(sel);
    }
    std::vector<std::string> inserts;
    bool insertDrawing(const std::string& p, const double at[3], bool exploded) override {
        char buf[256];
        // %g drops trailing zeros, so whole coordinates print as "@1,2,3". A text longer than the
        // buffer would be cut, not overrun it.
        std::snprintf(buf, sizeof buf, "%s%s @%g,%g,%g", exploded ? "*" : "", p.c_str(), at[0], at[1], at[2]);
        inserts.push_back(buf);
        return true;
    }
    std::map<std::string, std::string> scripts;
    bool readScript(const std::string& p, std::string& text) override {
        if (!scripts.count(p))
            return false;
        text = scripts[p];
        return true;
    }
    std::vector<std::string> dimStyles;
    // Compares the exact spelling, so a test has to list a style in the case in which the
    // interpreter asks for it.
    bool hasDimStyle(const std::string& name) override {
        return std::find(dimStyles.begin(), dimStyles.end(), name) != dimStyles.end();
    }
    std::vector<std::string> lines;
    // One record for each segment, the layer last: "0,0,0-10,0,0 STENY".
    void addLine(const double a[3], const double b[3], const std::string& layer) override {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%g,%g,%g-%g,%g,%g %s", a[0], a[1], a[2], b[0], b[1], b[2],
                      layer.c_str());
        lines.push_back(buf);
    }
};

// The interpreter is given references to the services and the journal, so both must stay declared
// before `cli`: members are built in this order and destroyed in reverse.
struct InterpreterFixture {
    FakeServices services;
    Journal journal{""};
    CommandInterpreter cli{services, journal};
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const char* k : {"cmd", "unknown", "cancel", "open"})
            for (auto& t : journal.texts(k))
                out.push_back(std::string(k) + ":" + t);
        return out;
    }
};

TEST(CadInterpreter, CommandsTheCompanionSends) {
    InterpreterFixture f;
    // The NUL is added as a char because a string literal passed alone would end at it; this way
    // it is part of the text that execute sees, and it must not disturb the commands that follow.
    f.cli.execute(std::string("_setenv\nBUSY\n0\n") + '\0');
    f.cli.execute("'_.SETENV\nMS_MNBS\n0\n");
    f.cli.execute("_setvar\nCLAYER\nStena\n'_.SETVAR\nPICKFIRST\n0\n");
    // Two groups are begun, under the short and the long option name, and one is ended: 1 + 1 - 1
    // leaves the depth of 1 checked below.
    f.cli.execute("_UNDO\n_BE\n_UNDO\n_BEGIN\n_UNDO\n_E\n");
    f.cli.execute("_FILEDIA\n0\n");
    f.cli.execute("_-TOOLBAR\nFLYOUTS2D.TB_COPY\n_HIDE\n");
    f.cli.execute("_ucs\n_W\n_ucs\n_P\n");
    f.cli.execute("_FOO\n");
    // In the bracketed form the blank inside the quoted path does not split it.
    f.cli.execute("[open(\"C:\\Výkresy\\plan 1.dxf\")]");
    EXPECT_EQ(f.services.env["BUSY"], "0");
    EXPECT_EQ(f.services.env["MS_MNBS"], "0");
    std::string v;
    // The variable was set as CLAYER; reading it in lower case must find the same one.
    ASSERT_TRUE(f.cli.getVar("clayer", v));
    EXPECT_EQ(v, "Stena");
    ASSERT_TRUE(f.cli.getVar("PICKFIRST", v));
    EXPECT_EQ(v, "0");
    ASSERT_TRUE(f.cli.getVar("FILEDIA", v));
    EXPECT_EQ(v, "0");
    EXPECT_FALSE(f.cli.getVar("NOSUCHVAR", v));
    EXPECT_EQ(f.cli.undoDepth(), 1);
    EXPECT_EQ(f.cli.toolbarsHidden(), std::vector<std::string>{"FLYOUTS2D.TB_COPY"});
    EXPECT_EQ(f.services.opened, std::vector<std::string>{"C:\\Výkresy\\plan 1.dxf"});
    EXPECT_EQ(f.journal.texts("unknown"), std::vector<std::string>{"_FOO"});
    EXPECT_TRUE(f.cli.idle());
}

// What the companion sets after a command of its own (the busy flag, the
// menu state) is no step of the user's, nor is a command the CAD refused as
// unknown: U takes back the drawn line; a system variable's setting stays a
// step.
TEST(CadInterpreter, TheCompanionsSettingsAreNoUndoSteps) {
    InterpreterFixture f;
    // The blank ends the point 1,1 and the line end behind it is the empty answer that completes
    // LINE.
    f.cli.feed("_line 0,0 1,1 \n");
    ASSERT_EQ(f.cli.undoSteps(), 1u);
    f.cli.execute(std::string("_setenv\nBUSY\n0\n") + '\0');
    f.cli.execute("'_.SETENV\nMS_MNBS\n0\n");
    f.cli.execute("_NOSUCHCOMMAND\n");
    EXPECT_EQ(f.journal.texts("unknown"), std::vector<std::string>{"_NOSUCHCOMMAND"});
    EXPECT_EQ(f.cli.undoSteps(), 1u);
    EXPECT_EQ(f.services.env["MS_MNBS"], "0");
    f.cli.feed("_setvar CLAYER K1 ");
    EXPECT_EQ(f.cli.undoSteps(), 2u);
}

// UNDOCTL answers from the undo state as a CAD does: bit 8 while a group is
// open, whatever ended it (UNDO END, U); a refused UNDO BEGIN opens none and
// a refused U leaves the group open. It cannot be set.
TEST(CadInterpreter, UndoCtlShowsAnOpenGroup) {
    // Refuses one command by its exact typed spelling, prefix and case included, then forgets it,
    // so the same command typed again would run.
    struct Refusing : FakeServices {
        std::string refuse; // the command typed so that is refused once
        bool refusesCommand(const std::string& typed) override {
            if (typed != refuse)
                return false;
            refuse.clear();
            return true;
        }
    };
    struct Case {
        const char* input;
        const char* refuse;
        int expected;
    };
    // The expected value is 1, plus 8 while a group is open. Two BEGIN and one END leave one group
    // open, hence 9. In the LINE cases the second blank is the empty answer ending the command, so
    // "_u" is read as a new command; it takes back the whole group and gives 1, or is refused and
    // leaves 9. The last case tries to set UNDOCTL both through SETVAR and by its own name.
    const Case cases[] = {
        {"", "", 1},
        {"_UNDO _BEGIN ", "", 9},
        {"_UNDO _BEGIN _UNDO _BEGIN _UNDO _END ", "", 9},
        {"_UNDO _BEGIN _UNDO _END ", "", 1},
        {"_UNDO _BEGIN _line 0,0 1,1  _u ", "", 1},
        {"_UNDO _BEGIN ", "_UNDO", 1},
        {"_UNDO _BEGIN _line 0,0 1,1  _u ", "_u", 9},
        {"_UNDO _BEGIN _setvar UNDOCTL 0 UNDOCTL 0 ", "", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Each case gets its own services, journal and interpreter, since a group left open would
        // change the next case's result.
        Refusing services;
        services.refuse = c.refuse;
        Journal journal{""};
        CommandInterpreter cli{services, journal};
        cli.feed(c.input);
        std::string v;
        ASSERT_TRUE(cli.getVar("undoctl", v));
        EXPECT_EQ(v, std::to_string(c.expected));
    }
}

TEST(CadInterpreter, PiecesJoinAndCancelsEndTheCommand) {
    InterpreterFixture f;
    // A token cut between two executes waits for its rest.
    f.cli.execute(std::string("_setenv\nIDC") + '\0');
    EXPECT_FALSE(f.cli.idle());
    // The name must come out as IDCMD: the NUL that closed the first piece may neither end the
    // token nor become part of it.
    f.cli.execute(std::string("MD\n2001\n") + '\0');
    EXPECT_EQ(f.services.env["IDCMD"], "2001");
    // Two cancel characters end a command waiting for its value.
    f.cli.execute("_setenv\nX\n\x03\x03");
    EXPECT_TRUE(f.cli.idle());
    EXPECT_EQ(f.services.env.count("X"), 0u);
    // The first cancel journals the command it ended, as typed; the second finds nothing running
    // and journals an empty text.
    EXPECT_EQ(f.journal.texts("cancel"), (std::vector<std::string>{"_setenv", ""}));
    // A blank ends a token as Enter does; CR LF is one Enter.
    f.cli.feed("_setenv A 1 _setenv\r\nB\r\n2\r\n");
    EXPECT_EQ(f.services.env["A"], "1");
    EXPECT_EQ(f.services.env["B"], "2");
    // A transparent command runs inside a running one, which then goes on.
    f.cli.feed("_UNDO\n'_.SETENV\nMS_MNBS\n0\n_BE\n");
    EXPECT_EQ(f.services.env["MS_MNBS"], "0");
    EXPECT_EQ(f.cli.undoDepth(), 1);
    std::string active;
    // Left without its answers on purpose, so that a command is running when CMDACTIVE is read.
    f.cli.feed("_setenv\n");
    ASSERT_TRUE(f.cli.getVar("CMDACTIVE", active));
    EXPECT_EQ(active, "1");
}

TEST(CadInterpreter, DxfOutWithObjectsAndFormat) {
    InterpreterFixture f;
    // "_O" asks for objects, "_P" selects the previous ones, the empty line closes the selection
    // and only then is "_BINARY" read as the format. ERASE likewise needs the empty line to
    // finish.
    f.cli.feed("_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\nC:/tmp/"
               "DXFIN.DXF\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n");
    EXPECT_EQ(f.services.dxf, std::vector<std::string>{"C:/tmp/DXFIN.DXF B P"});
    EXPECT_EQ(f.services.erased, std::vector<std::string>{"P"});
    EXPECT_TRUE(f.cli.idle());
    auto cmds = f.journal.texts("cmd");
    ASSERT_EQ(cmds.size(), 5u);
    // An empty answer is journaled as an empty argument, which shows as the double blank before
    // "_BINARY" and as the trailing blank after "_erase _P".
    EXPECT_EQ(cmds[3], "_DXFOUT C:/tmp/DXFIN.DXF _O _P  _BINARY");
    EXPECT_EQ(cmds[4], "_erase _P ");
}

// The selection texts the input services send, each followed by the format answer;
// whatever comes after the format is a new command.
TEST(CadInterpreter, SelectionAnswersEndWhereTheCadEndsThem) {
    const struct {
        const char* selection;
        const char* ops;
    } cases[] = {
        {"_ALL\n", "ALL"},
        {"_L\n", "L"},
        {"_P\n", "P"},
        {"_W\n0,0\n10,10\n", "W:0,0:10,10"},
        {"_C\n0,0,1\n10,10,2\n", "C:0,0,1:10,10,2"},
        {"_WP\n0,0\n10,0\n5,5,1\n\n", "WP:0,0:10,0:5,5,1"},
        {"_CP\n0,0\n10,0\n5,5\n\n", "CP:0,0:10,0:5,5"},
        {"_F\n0,0\n10,0\n5,5\n\n", "F:0,0:10,0:5,5"},
        {"_SI\n2,3\n", "PICK:2,3"},          // single: the empty answer behind it is part of it
        {"_SI\n_G\nPlan\n", "G:Plan"},       // a group named at a pause
        {"1,1\n2,2\n", "PICK:1,1 PICK:2,2"}, // the user's picks
        {"_W\n0,0\n1,1\n_C\n2,2\n3,3\n", "W:0,0:1,1 C:2,2:3,3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        InterpreterFixture f;
        // The line end added behind the selection is the empty answer that closes it. Polygons and
        // fences already carry one of their own for their point list, so they need both. Were an
        // answer too many or too few consumed, "_B" would not be read as the format or AFTER would
        // not be set.
        f.cli.feed("_dxfout\nC:/w/DXFIN.DXF\n_O\n" + std::string(c.selection) + "\n_B\n_setenv\nAFTER\n1\n");
        EXPECT_EQ(f.services.dxf, std::vector<std::string>{"C:/w/DXFIN.DXF B " + std::string(c.ops)});
        EXPECT_EQ(f.services.env["AFTER"], "1");
        EXPECT_TRUE(f.cli.idle());
    }
}

TEST(CadInterpreter, CmdActiveCountsATransparentCommandInsideAnother) {
    InterpreterFixture f;
    std::string v;
    f.cli.feed("_line\n0,0\n");
    ASSERT_TRUE(f.cli.getVar("CMDACTIVE", v));
    EXPECT_EQ(v, "1");
    // LINE is still waiting for points and SETENV for its value, so the answer is 1 + 2 = 3.
    f.cli.feed("'_.SETENV\nMS_EXIT\n");
    f.cli.getVar("CMDACTIVE", v);
    EXPECT_EQ(v, "3"); // read by a paused macro's tail: the command did not end
    // "3" completes SETENV and returns to LINE; the second line end is LINE's empty answer, after
    // which nothing runs.
    f.cli.feed("3\n\n");
    f.cli.getVar("CMDACTIVE", v);
    EXPECT_EQ(v, "0");
    // A transparent command alone is an ordinary one.
    f.cli.feed("'_.SETENV\nX\n");
    f.cli.getVar("CMDACTIVE", v);
    EXPECT_EQ(v, "1");
}

TEST(CadInterpreter, LineTakesPointsUntilAnEmptyAnswer) {
    InterpreterFixture f;
    // Three points make two segments, each starting where the one before ended. A missing z is
    // taken as 0, and the layer is the CLAYER just set.
    f.cli.feed("_setvar CLAYER STENY _line 0,0 10,0 10,5,2 \n");
    EXPECT_EQ(f.services.lines, (std::vector<std::string>{"0,0,0-10,0,0 STENY", "10,0,0-10,5,2 STENY"}));
    f.cli.feed("_line 1,1 x \x03");
    EXPECT_EQ(f.services.lines.size(), 2u); // cancelled: nothing drawn
    EXPECT_TRUE(f.cli.idle());
}

TEST(CadInterpreter, ExplodedInsertOfAQuotedPathWithBlanks) {
    InterpreterFixture f;
    // The layer definitions script of the command text pipeline.
    f.cli.feed("_ucs\n_W\n_-insert\n\"*C:/Temp dir/DXFOUTDEF.DXF\"\n@\n\n\n_ucs\n_P\n");
    // LINE leaves 6,6 as the last point, so this "@" inserts at 6,6,0. The quotes keep the blank
    // in the path and are not passed on; the "*" arrives as the `exploded` flag.
    f.cli.feed("_line 5,5 6,6 \n_-insert \"*C:/a b.dxf\" @ 1 0 _-insert *x.dxf 1,2,3 \n\n");
    EXPECT_EQ(f.services.inserts, (std::vector<std::string>{"*C:/Temp dir/DXFOUTDEF.DXF @0,0,0",
                                                            "*C:/a b.dxf @6,6,0", "*x.dxf @1,2,3"}));
    EXPECT_TRUE(f.cli.idle());
    EXPECT_EQ(f.journal.texts("cmd").back(), "_-insert *x.dxf 1,2,3  ");
}

// What drawing initialisation sends: the template inserted as a block (also
// under "block=file"), scales, dimension styles restored and saved back (the
// answer to overwrite only for a style the drawing holds), and a script whose
// lines run after the text that started it, comments skipped.
TEST(CadInterpreter, DrawingInitialisationTexts) {
    InterpreterFixture f;
    f.services.dimStyles = {"VORNEX$2"};
    // The script mixes CR LF and LF. The empty line comes when SETVAR is already complete, so it
    // starts nothing and leaves no entry in the journal.
    f.services.scripts["C:\\V LT\\SCR\\INIT4M.SCR"] =
        "; komentář\r\n_SETVAR\r\nLUPREC\r\n3\r\n\r\n_USERI1 7\n";
    // An insert that is not exploded takes three answers after the point, one more than an
    // exploded one. For "block=file" the service receives only the file.
    f.cli.feed("_FILEDIA\n0\n_-INSERT\nC:\\V\\VORNEXLT.DWG\n0,0,0\n\n\n\n"
               "_-INSERT\nVER50LT=C:\\V\\VORNEXLT.DWG\n0,0,0\n\n\n\n");
    // _TEXTSIZE stands behind _SCRIPT in the same input, so it must be journaled before the
    // script's _SETVAR and _USERI1.
    f.cli.feed("_USERR1\n1511.200200\n_SCRIPT\n\"C:\\V LT\\SCR\\INIT4M.SCR\"\n_TEXTSIZE\n0.2\n");
    // The drawing holds VORNEX$2, so saving it takes "_y" as a third answer. NEW is not held, so
    // its save ends at the name and the next token starts a command.
    f.cli.feed("_-DIMSTYLE\n_r\nVORNEX$2\n_DIMLFAC\n1000\n_-DIMSTYLE\n_s\nVORNEX$2\n_y\n"
               "_-DIMSTYLE\n_s\nNEW\n_-DIMSTYLE\n_r\nMISSING\n_SCRIPT\nnone.scr\n");
    EXPECT_EQ(f.services.inserts,
              (std::vector<std::string>{"C:\\V\\VORNEXLT.DWG @0,0,0", "C:\\V\\VORNEXLT.DWG @0,0,0"}));
    EXPECT_EQ(f.journal.texts("cmd"),
              (std::vector<std::string>{
                  "_FILEDIA 0", "_-INSERT C:\\V\\VORNEXLT.DWG 0,0,0   ",
                  "_-INSERT VER50LT=C:\\V\\VORNEXLT.DWG 0,0,0   ", "_USERR1 1511.200200",
                  "_SCRIPT \"C:\\V LT\\SCR\\INIT4M.SCR\"", "_TEXTSIZE 0.2", "_SETVAR LUPREC 3", "_USERI1 7",
                  "_-DIMSTYLE _r VORNEX$2", "_DIMLFAC 1000", "_-DIMSTYLE _s VORNEX$2 _y", "_-DIMSTYLE _s NEW",
                  "_-DIMSTYLE _r MISSING", "_SCRIPT none.scr"}));
    // A failed command is still journaled under "cmd"; the error entry has the normalised name
    // without "_", but the arguments as typed.
    EXPECT_EQ(f.journal.texts("error"),
              (std::vector<std::string>{"-DIMSTYLE _r MISSING", "SCRIPT none.scr"}));
    EXPECT_TRUE(f.journal.texts("unknown").empty());
    std::string v;
    ASSERT_TRUE(f.cli.getVar("DIMSTYLE", v));
    // Saving made NEW the current style, and the failed restore of MISSING left it so.
    EXPECT_EQ(v, "NEW");
    ASSERT_TRUE(f.cli.getVar("USERR1", v));
    // The value is kept as the text typed; converting it to a number would lose the trailing
    // zeros.
    EXPECT_EQ(v, "1511.200200");
    EXPECT_TRUE(f.cli.idle());
}

TEST(CadScript, ParsesActionsAndRefusesUnknownOnes) {
    std::string error;
    auto s = parseScript(
        "# user\nwait 100\nwaitfor _setenv\ntype _line\\n0,0\\n\\n\nmenu ^C^C_setenv;IDCMD;1001;\n"
        "string Ano\npoint 1,2\ncancel\nminimize\nrestore\nclose\n\xC5\xBE\n",
        &error);
    EXPECT_FALSE(s);
    EXPECT_EQ(error.substr(0, 8), "line 12:");
    s = parseScript("wait 100\nwaitfor _setenv\ntype _line\\n0,0\\n\\n\nmenu ^C^C_setenv;IDCMD;1001;\n"
                    "string \xC5\xBDlut\xC3\xBD\npoint 1,2\ncancel\nclose\nwaitprompt\nvanish 10\n"
                    "waitenv MS_CMDS\nwaitenv IDCMD 0\nwaitpolled\nenter\nkill\nescapeall\n",
                    &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->size(), 16u);
    EXPECT_EQ((*s)[13].kind, ScriptAction::enter);
    EXPECT_EQ((*s)[14].kind, ScriptAction::kill);
    EXPECT_EQ((*s)[15].kind, ScriptAction::escapeAll);
    EXPECT_EQ((*s)[10].kind, ScriptAction::waitEnv);
    EXPECT_EQ((*s)[10].text, "MS_CMDS");
    EXPECT_EQ((*s)[11].text, "IDCMD 0");
    EXPECT_EQ((*s)[12].kind, ScriptAction::waitPolled);
    EXPECT_FALSE(parseScript("waitenv\n", &error));
    EXPECT_EQ((*s)[8].kind, ScriptAction::waitPrompt);
    EXPECT_EQ((*s)[9].number, 10);
    EXPECT_EQ((*s)[0].number, 100);
    // The script holds a backslash and an "n"; parsing "type" turns each such pair into a real
    // line end.
    EXPECT_EQ((*s)[2].text, "_line\n0,0\n\n");
    // menuMacroInput turns "^C" into character 3 and ";" into a line end.
    EXPECT_EQ(menuMacroInput((*s)[3].text), "\x03\x03_setenv\nIDCMD\n1001\n");
    // Script text is UTF-8 and typed text is CP1250, so the two bytes C5 BD become the single byte
    // 8E, and C3 BD becomes FD.
    EXPECT_EQ((*s)[4].text, "\x8Elut\xFD"); // CP1250
    EXPECT_EQ((*s)[7].kind, ScriptAction::close);
    EXPECT_FALSE(parseScript("wait soon\n", &error));
    EXPECT_FALSE(parseScript("point\n", &error));
    s = parseScript("giveup 45000\n", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ((*s)[0].kind, ScriptAction::giveUp);
    EXPECT_EQ((*s)[0].number, 45000);
    EXPECT_FALSE(parseScript("giveup\n", &error));
    s = parseScript("waitgroups 0\nwaitgroups 2\n", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ((*s)[0].kind, ScriptAction::waitGroups);
    EXPECT_EQ((*s)[0].number, 0);
    EXPECT_EQ((*s)[1].number, 2);
    // Exactly one whole number, zero or more, is accepted: a missing, negative, non-numeric or
    // second argument makes the parse fail.
    for (const char* bad : {"waitgroups\n", "waitgroups -1\n", "waitgroups one\n", "waitgroups 1 2\n"})
        EXPECT_FALSE(parseScript(bad, &error)) << bad;
    s = parseScript("waitvar VIEWTWIST\n", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ((*s)[0].kind, ScriptAction::waitVar);
    EXPECT_EQ((*s)[0].text, "VIEWTWIST");
    EXPECT_FALSE(parseScript("waitvar\n", &error));
}

TEST(CadJournal, EscapesRoundTrip) {
    std::string text = "a\\b\nc\rd\te\x03\xE8";
    // The backslash has to be doubled, or unescape could not tell a typed backslash from the start
    // of an escape. Character 3 becomes a hex escape, while the byte E8 passes unchanged.
    EXPECT_EQ(Journal::escape(text), "a\\\\b\\nc\\rd\\te\\x03\xE8");
    EXPECT_EQ(Journal::unescape(Journal::escape(text)), text);
}

} // namespace
} // namespace vxcad

namespace vxcad {
namespace {

TEST(CadInterpreter, DxfOutTakesAQuotedPath) {
    InterpreterFixture f;
    // The first command gets its format right after the path, so no objects are passed and "16"
    // gives a text file. In the second the blank ends "_ALL", the line end closes the selection
    // and "_B" selects binary.
    f.cli.feed("_DXFOUT\n\"C:/Temp dir/DXFOUTDEF.DXF\"\n16\n_DXFOUT \"C:/a b.dxf\" _O _ALL \n_B\n");
    EXPECT_EQ(f.services.dxf, (std::vector<std::string>{"C:/Temp dir/DXFOUTDEF.DXF T", "C:/a b.dxf B ALL"}));
}

TEST(CadInterpreter, UcsSavedRestoredWorldAndPrevious) {
    InterpreterFixture f;
    // Joins origin, both axes and name into one string, so a check also catches a UCS restored
    // only in part.
    auto ucs = [&] {
        std::string o, x, y, n;
        f.cli.getVar("UCSORG", o);
        f.cli.getVar("UCSXDIR", x);
        f.cli.getVar("UCSYDIR", y);
        f.cli.getVar("UCSNAME", n);
        return o + " " + x + " " + y + " " + n;
    };
    // The closing blank belongs to the value: it separates the name, which is empty for the world
    // UCS.
    const std::string world = "0.0000,0.0000,0.0000 1.0000,0.0000,0.0000 0.0000,1.0000,0.0000 ";
    EXPECT_EQ(ucs(), world);
    f.cli.setVar("UCSORG", "5,5,0");
    f.cli.setVar("UCSXDIR", "0,1,0");
    f.cli.setVar("UCSYDIR", "-1,0,0");
    f.cli.feed("_ucs _S plan _ucs _W ");
    EXPECT_EQ(ucs(), world);
    // UCS names ignore case: saved as "plan", found as "PLAN", and UCSNAME reports upper case.
    f.cli.feed("_ucs _R PLAN ");
    EXPECT_EQ(ucs(), "5,5,0 0,1,0 -1,0,0 PLAN");
    f.cli.feed("_ucs _W _ucs _P ");
    EXPECT_EQ(ucs(), "5,5,0 0,1,0 -1,0,0 PLAN");
    // A second _P goes one state further back, to the world UCS that was current before "_R PLAN".
    f.cli.feed("_ucs _P ");
    EXPECT_EQ(ucs(), world);
    // Restoring an unknown name leaves the current UCS as it was and journals the error checked at
    // the end.
    f.cli.feed("_ucs _R none ");
    EXPECT_EQ(ucs(), world);
    // Saving over a saved name asks to replace it (the exchanges answer _Y).
    f.cli.feed("_UCS _S PLAN\n_N _UCS _R plan ");
    EXPECT_EQ(ucs(), "5,5,0 0,1,0 -1,0,0 PLAN");
    // Now "_Y" replaces plan with the world UCS, so restoring it gives the world axes under the
    // name PLAN.
    f.cli.feed("_ucs _W _UCS _S plan\n_Y _UCS _W _UCS _R plan ");
    EXPECT_EQ(ucs(), world + "PLAN");
    EXPECT_EQ(f.journal.texts("error"), (std::vector<std::string>{"UCS none"}));
    EXPECT_TRUE(f.cli.idle());
}

} // namespace
} // namespace vxcad
