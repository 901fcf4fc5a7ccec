#include "cad/cad_menu_macro.h"

#include <cctype>
#include <gtest/gtest.h>
#include <map>

namespace {

using vxcad::evaluateMenuExpression;

// The CAD's values: CMDACTIVE and DWGNAME as variables, MS_CMD as an environment value.
vxcad::MenuValues cadValues() {
    static const std::map<std::string, std::string> vars{{"CMDACTIVE", "1"}, {"DWGNAME", "plan.dxf"}};
    static const std::map<std::string, std::string> env{{"MS_CMD", "_LINE\n0,0\n"}};
    vxcad::MenuValues v;
    v.getVar = [](const std::string& name) {
        std::string upper = name; // the CAD's variable names in any case
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        auto it = vars.find(upper);
        return it == vars.end() ? std::string() : it->second;
    };
    v.getEnv = [](const std::string& name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    return v;
}

TEST(CadMenuExpression, EvaluatedByTheMenuStringEvaluator) {
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        // What the companion's paused macros send.
        {"$(GETENV,MS_CMD)^Z", "_LINE\n0,0\n"},
        {"$(getvar,dwgname)", "plan.dxf"},
        // Functions beyond the two lookups, nested.
        {"$(if,$(eq,$(getvar,CMDACTIVE),1),busy,idle)", "busy"},
        {"$(upper,$(substr,$(getvar,DWGNAME),0,4))", "PLAN"},
        {"$(+,2,3)", "5"},
        // Text around and between expressions, quotes included, passes as it is.
        {"_-insert \"*a b.dxf\" $(getvar,CMDACTIVE)\n", "_-insert \"*a b.dxf\" 1\n"},
        // An expression that never closes is text.
        {"$(getvar,DWGNAME", "$(getvar,DWGNAME"},
    };
    const vxcad::MenuValues values = cadValues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(evaluateMenuExpression(c.text, values), c.result);
    }
}

// A menu item's piece between pauses as the command line takes it.
TEST(CadMenuExpression, MenuItemPieces) {
    const vxcad::MenuValues values = cadValues();
    EXPECT_EQ(
        vxcad::menuItemPieceInput("^C^C^P_-insert;$M=$(getvar,DWGNAME);_X;$M=$(getvar,CMDACTIVE);", values),
        "\x03\x03_-insert\nplan.dxf\n_X\n1\n");
    // Only what "$M=" introduces is evaluated; an unclosed expression stays text.
    EXPECT_EQ(vxcad::menuItemPieceInput("_y $(getvar,DWGNAME);$M=$(getvar,DWGNAME", values),
              "_y $(getvar,DWGNAME)\n$M=$(getvar,DWGNAME");
    EXPECT_EQ(vxcad::menuItemPieceInput("", values), "");
}

} // namespace
