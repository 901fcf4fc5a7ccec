/*
 * Checks the evaluator through its public calls, with a fake host in place of the CAD. Most
 * expectations sit in one table of inputs and results, which a single test runs through evaluate
 * or compileMacro on one shared object. State left behind by one case, such as the repeat flag or
 * the EVAL depth, would therefore show up in a later one. A second test calls expand directly to
 * pin down its flags, its returned position and its size limit.
 */
#include "menu_eval/menu_eval.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Answers system variables and environment values from maps, as the CAD would.
class FakeCadCompiler : public dieselCompiler {
  public:
    // Filled by the test before the first call; both maps are matched by exact, case-sensitive
    // name.
    std::map<std::string, std::string> vars, envs;
    std::string getVar(const std::string& name) override { return lookup(vars, name); }
    std::string getEnv(const std::string& name) override { return lookup(envs, name); }

  private:
    static std::string lookup(const std::map<std::string, std::string>& m, const std::string& name) {
        auto it = m.find(name);
        // An unknown name gives an empty text, so $(getvar,NOSUCH) is expected to yield nothing
        // and not an error.
        return it == m.end() ? std::string() : it->second;
    }
};

enum class Kind { Eval, Compile };

// One row of the table. Rows that leave out the last field expect the macro not to repeat.
struct Case {
    Kind kind;
    std::string input;
    std::string expected;
    bool repeat = false; // Compile only
};

std::string rep(std::size_t n, char c) {
    return std::string(n, c);
}
// String literals such as ")" select this overload and character literals the one above, so the
// quotes in a call decide which runs.
std::string rep(std::size_t n, const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Bytes outside ASCII are written as escapes, so the expectations do not depend on the encoding of
// the source. The limit cases count one place less than the buffer size: 1022 letters plus Enter
// fill the 1023 usable places of the work area, while 1023 letters leave no room for Enter.
// Likewise "1." and 2045 zeros make the 2047 characters that a result of 2048 can hold.
std::vector<Case> cases() {
    // Short names keep each row of the table on one line.
    const Kind E = Kind::Eval, C = Kind::Compile;
    return {
        // Arithmetic and number reading.
        {E, "$(+,1,2)", "3"},
        {E, "$(/,1,3)", "0.33333333"},
        {E, "$(-,5)", "5"},
        {E, "$(-,10,3,2)", "5"},
        {E, "$(*,2,2.5)", "5"},
        {E, "$(+,2.5)", "2.5"},
        {E, "$(*,0.1,3)", "0.3"},
        {E, "$(-,0,0.000000001)", "-0"},
        {E, "$(+,1e3,0.5)", "1000.5"},
        {E, "$(/,1,0)", "inf"},
        {E, "$(/,-1,0)", "-inf"},
        {E, "$(+,1x,2)", "3"},
        {E, "$(+, 1,2)", "3"},
        {E, "$(+,abc,2)", "2"},
        {E, "$(+,0x10,1)", "1"}, // decimal only
        {E, "$(+,1 ,2)", "$(+)??"},
        {E, "$(+,1\t,2)", "$(+)??"},
        {E, "$(+,a b,2)", "$(+)??"},
        {E, "$(+)", "$(+)??"},
        {E, "$(+,)", "$(+)??"}, // a trailing empty argument is not counted
        // Comparisons, with the absolute tolerance.
        {E, "$(=,0.1,0.1)", "1"},
        {E, "$(=,1,1.0000000000000002)", "1"},
        {E, "$(=,1,1.000001)", "0"},
        {E, "$(<,1,2)", "1"},
        {E, "$(<,2,1)", "0"},
        {E, "$(>,2,1)", "1"},
        {E, "$(<=,2,2)", "1"},
        {E, "$(>=,1,2)", "0"},
        {E, "$(!=,1,2)", "1"},
        {E, "$(!=,1,1)", "0"},
        {E, "$(=,1)", "$(=)??"},
        {E, "$(<,1,2,3)", "$(<)??"},
        // Bitwise.
        {E, "$(AND,12,10)", "8"},
        {E, "$(and,7)", "7"},
        {E, "$(OR,12,3)", "15"},
        {E, "$(or,1.9,2)", "3"},
        {E, "$(XOR,12,10)", "6"},
        {E, "$(AND,-1)", "-1"},
        {E, "$(and)", "$(AND)??"},
        {E, "$(xor,1,2 )", "$(XOR)??"},
        // Texts.
        {E, "$(EQ,abc,ABC)", "1"},
        {E, "$(eq,a,b)", "0"},
        {E, "$(eq,\xE8\x9E,\xC8\x8E)", "1"}, // Czech letters in code page 1250
        {E, "$(eq,a)", "$(EQ)??"},
        {E, "$(IF,1,yes,no)", "yes"},
        {E, "$(IF,0,yes,no)", "no"},
        {E, "$(IF,0,a)", ""},
        {E, "$(if,2,a)", "a"},
        {E, "$(IF,1 ,a)", "$(IF)??"},
        {E, "$(if,1)", "$(IF)??"},
        {E, "$(IF,1,,b)", ""},
        {E, "$(NTH,1,a,b,c)", "b"},
        {E, "$(NTH,3,a,b,c)", ""},
        {E, "$(NTH,-1,a)", ""},
        {E, "$(nth,2,a,,c)", "c"},
        {E, "$(INDEX,1,$(GETVAR,LIST))", "y"},
        {E, "$(index,2,a,$(getvar,LIST))", "y"},
        {E, "$(index,3,$(getvar,LIST))", ""},
        {E, "$(index,-1,a)", ""},
        {E, "$(STRLEN,abc)", "3"},
        {E, "$(strlen,$(getvar,EMPTY))", "0"},
        {E, "$(strlen,a,b)", "$(STRLEN)??"},
        {E, "$(UPPER,abc\xE8\x9E\xDF)", "ABC\xC8\x8E\xDF"},
        {E, "$(SUBSTR,abcdef,2,3)", "cde"},
        {E, "$(SUBSTR,abc,5)", "abc"},
        {E, "$(SUBSTR,abc,3)", ""},
        {E, "$(SUBSTR,abcdef,4,10)", "ef"},
        {E, "$(SUBSTR,abc,-1,2)", "ab"},
        {E, "$(SUBSTR,abc,1,-1)", ""},
        {E, "$(SUBSTR,abc)", "$(SUBSTR)??"},
        {E, "$(SUBSTR,abc,1 )", "$(SUBSTR)??"},
        // RTOS: decimals only, mode checked.
        {E, "$(RTOS,1.5,2,3)", "1.500"},
        {E, "$(RTOS,2)", "2.00000000"},
        {E, "$(rtos,3.14159,,2)", "3.14"},
        {E, "$(RTOS,1,2,0)", "1"},
        {E, "$(RTOS,1,6)", "$(RTOS)??"},
        {E, "$(RTOS,1,-1)", "$(RTOS)??"},
        {E, "$(RTOS,1,2,-1)", "$(RTOS)??"},
        {E, "$(RTOS,1,2,3,4)", "$(RTOS)??"},
        // ANGTOS, every mode.
        {E, "$(ANGTOS,3.141592653589793,0,2)", "180"},
        {E, "$(ANGTOS,1)", "57.29577951"},
        {E, "$(ANGTOS,0.5,0,0)", "29"},
        {E, "$(ANGTOS,-1,0,2)", "-57.3"},
        {E, "$(ANGTOS,7,0,2)", "41.07"}, // reduced by 2 pi first
        {E, "$(ANGTOS,1,1,2)", "57d17'"},
        {E, "$(ANGTOS,1,1,4)", "57d17'45\""},
        {E, "$(ANGTOS,1,1,6)", "57d17'44.81\""},
        {E, "$(ANGTOS,1,1,8)", "57d17'44.8062\""},
        {E, "$(ANGTOS,0.18340501556373745,1,8)", "10d30'30\""},
        {E, "$(ANGTOS,3.141592653589793,2,2)", "200.00g"},
        {E, "$(ANGTOS,7,3,2)", "0.72r"},
        {E, "$(ANGTOS,1,3,0)", "1r"},
        {E, "$(ANGTOS,1.5707963267948966,4)", "N"},
        {E, "$(ANGTOS,0,4)", "E"},
        {E, "$(ANGTOS,3.141592653589793,4)", "W"},
        {E, "$(ANGTOS,0.5,4,4)", "N 61d21'8\" E"},
        {E, "$(ANGTOS,4,4,4)", "S 40d49'1\" W"},
        {E, "$(ANGTOS,inf,1,2)", "-2147483648d-2147483648'"}, // no number: truncation as x86 does it
        {E, "$(ANGTOS,1,5)", "$(ANGTOS)??"},
        {E, "$(ANGTOS,1,0,-1)", "$(ANGTOS)??"},
        {E, "$(ANGTOS,1 )", "$(ANGTOS)??"},
        // Values of the CAD, EVAL, computed names, nesting.
        {E, "$(GETVAR,CLAYER)", "0-ZDI"},
        {E, "$(GETENV,BUSY)", "0"},
        {E, "$(getvar,NOSUCH)", ""},
        {E, "$(EVAL,$(GETVAR,EXPR))", "3"},
        {E, "$(EVAL,$(GETVAR,SELF))", "$(EVAL)??"}, // a value that evaluates itself ends
        {E, "$($(GETVAR,FN),1,2)", "3"},
        {E, "$($(GETVAR,FN)xx,1,2)", "3"},
        {E, "$(+,$(+,1,2)zz,3)", "6"},
        {E, "$(FOO,1)", "$(FOO,?\?)"},
        {E, "$(foo)", "$(foo,?\?)"},
        {E, "$(eq,\"a)b\",x)", "$(EQ)??"}, // quotes hide ")" from the scan, not from the arguments
        {E, "not an expression", ""},
        // Macro conversion: caret codes, Enter, repeats, passes.
        {C, "*^C^C_LINE;", "\x03\x03_LINE\n", true},
        {C, "_LINE", "_LINE\n"},
        {C, "", "\n"},
        {C, "*", "\n", true},
        {C, "a;b;", "a\nb\n"},
        {C, "ab\\", "ab\\"},
        {C, "^[^\\^]^^^_", "\x1B\x1C\x1D\x1E\x1F"},
        {C, "^a^y^A^Y^c", "\x01\x19\x01\x19\x03"},
        {C, "x^Z", "x"},
        {C, "x^z;", "x\n"},
        {C, "a^@b", "a"},
        {C, "^0", "\xF0"}, // (48 - 65) % 25 + 1 = -16
        {C, "^'b", ""},    // the rule gives 0 here too: the text ends
        {C, "ab^", "ab^\n"},
        {C, "a\"\"b", "a\"b\n"},
        {C, "\"a b\"", "a b\n"},
        {C, "x$(+,1,2)y", "xy\n"},
        {C, "abc$M=$(+,1,2)", "abc3\n"},
        {C, "$m=$(*,2,3);", "6\n"},
        {C, "abc$M=x$M=y", "abcxy\n"},
        {C, "\"$M=\"$(+,1,2)", "\n"},  // "$M=" inside quotes does not start pass 2
        {C, "$M=\"$(+,1,2)\"", "3\n"}, // expressions are evaluated inside quotes
        {C, "a$P b", "ab\n"},
        {C, "a$(+,1 b", "ab\n"},
        {C, "*$M=$(if,$(=,$(getvar,CMDACTIVE),0),_LINE)", "_LINE\n", true},
        // Buffer limits: work area 1024, result 2048, EVAL 1024.
        {C, rep(1022, 'a'), rep(1022, 'a') + "\n"},
        {C, rep(1023, 'a'), rep(1023, 'a')},
        {C, rep(1500, 'a'), rep(1023, 'a')},
        {C, rep(1021, 'a') + ";b", rep(1021, 'a') + "\nb"},
        {C, "$M=$(RTOS,1,0,3000)", "1." + rep(2045, '0')},
        {C, rep(1000, 'a') + "$M=$(RTOS,1,0,1100)", rep(1000, 'a') + "1." + rep(1045, '0')},
        {E, "$(EVAL,$(RTOS,1,0,2000))", "1." + rep(1021, '0')},
        {E, "$(strlen,$(RTOS,1,0,2000))", "2002"},
        {C, "$M=" + rep(200, "$(+,") + "1" + rep(200, ")"), "1\n"}, // deep nesting within the work area
    };
}

// The order of the cases matters a little: the SELF case runs EVAL to its depth limit, and the
// later EVAL of a long number succeeds only if the counter has come back down.
TEST(MenuEval, TableOfCases) {
    FakeCadCompiler c;
    // Some values are themselves input for the evaluator: EXPR holds an expression, SELF one that
    // evaluates itself again, and FN the name of a function to call.
    c.vars = {{"CLAYER", "0-ZDI"},
              {"LIST", "x,y,z"},
              {"EMPTY", ""},
              {"EXPR", "$(+,1,2)"},
              {"SELF", "$(EVAL,$(GETVAR,SELF))"},
              {"FN", "+"},
              {"CMDACTIVE", "0"}};
    c.envs = {{"BUSY", "0"}};
    for (const Case& t : cases()) {
        // Names the failing input in the report; it is cut because some inputs run to more than a
        // thousand characters.
        SCOPED_TRACE(t.input.substr(0, 80));
        if (t.kind == Kind::Eval) {
            // EXPECT rather than ASSERT, so one failing row does not hide the results of the rows
            // after it.
            EXPECT_EQ(c.evaluate(t.input), t.expected);
        } else {
            EXPECT_EQ(c.compileMacro(t.input), t.expected);
            EXPECT_EQ(c.isRepeat(), t.repeat); // every compile sets or clears it
        }
    }
}

// Flags are given explicitly here, which the table cannot do, and the return value tells how far
// the input was read.
TEST(MenuEval, ExpandFlagsAndStopPosition) {
    FakeCadCompiler c;
    std::string out;
    // Starting inside quotes: the first quote closes, so "$M=" outside stops the copy.
    EXPECT_EQ(c.expand("a\"b$M=c", out, dieselCompiler::expandInQuotes | dieselCompiler::expandStopAtMenu),
              3u);
    // The quote is not copied. Position 3 is that of the "$", so a caller can go on from the
    // marker itself.
    EXPECT_EQ(out, "ab");
    // expand appends to its output, so the text of the first call has to go before the second.
    out.clear();
    // Without the start-in-quotes flag the same quote opens: "$M=" is dropped, not a stop.
    EXPECT_EQ(c.expand("a\"b$M=c", out, dieselCompiler::expandStopAtMenu), 7u);
    // Here the returned 7 is the length of the whole input: the marker was passed over and the
    // copy ran to the end.
    EXPECT_EQ(out, "abc");
    // Appending respects the whole buffer, what was there before included.
    out = "xyz";
    // A limit of 6 allows five characters. Three are already there, so the "345" that would follow
    // is cut to "34".
    c.expand("$(+,1,2)45", out, dieselCompiler::expandEvaluate, 6);
    EXPECT_EQ(out, "xyz34");
    out = "xy";
    // With a limit of 0 the text present already exceeds it; it must be neither extended nor
    // shortened.
    c.expand("abc", out, dieselCompiler::expandEvaluate, 0);
    EXPECT_EQ(out, "xy");
}

} // namespace
