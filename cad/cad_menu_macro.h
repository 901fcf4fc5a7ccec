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

} // namespace vxcad
