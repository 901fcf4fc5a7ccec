#pragma once
// The stand-in CAD's "$M=" menu expressions: the text after "$M=" with every
// complete "$(...)" expression replaced by its value, computed by the
// project's menu-string evaluator (menu_eval/menu_eval.h) with the CAD's own
// system variables and environment values; the text between expressions,
// quotes included, passes as it is, and a "^Z" at the end (no Enter) is dropped.
//
// Expressions come from menus and from the companion: nothing here fails; a
// bad expression becomes the evaluator's error text.

#include <functional>
#include <string>
#include <string_view>

namespace vxcad {

struct MenuValues {
    // A system variable or environment value; empty when there is none.
    std::function<std::string(const std::string&name)> getVar, getEnv;
};

std::string evaluateMenuExpression(std::string_view text, const MenuValues& values);

// A piece of a menu item between its pauses as the command line takes it:
// "^C" cancels, "^P" (menu echo) is dropped, ";" is Enter, and each "$M="
// gives way to the value of the complete "$(...)" expression after it
// (evaluated when the piece is reached); other text passes as it is.
std::string menuItemPieceInput(std::string_view piece, const MenuValues& values);

} // namespace vxcad
