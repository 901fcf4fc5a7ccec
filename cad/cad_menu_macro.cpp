/*
 * Turns menu text into command line input. Both functions scan from left to right, hand complete
 * expressions to the menu evaluator through a small adapter over the caller's values, and copy
 * other text one character at a time. Values go straight to the output and are not scanned again.
 */
#include "cad/cad_menu_macro.h"

#include "menu_eval/menu_eval.h"

namespace vxcad {
namespace {

// Holds the values by reference, so they must outlive it. An unset lookup gives an empty text,
// since calling an empty std::function would throw.
class CadEvaluator : public dieselCompiler {
  public:
    explicit CadEvaluator(const MenuValues& values) : values_(values) {}
    std::string getVar(const std::string& name) override {
        return values_.getVar ? values_.getVar(name) : std::string();
    }
    std::string getEnv(const std::string& name) override {
        return values_.getEnv ? values_.getEnv(name) : std::string();
    }

  private:
    const MenuValues& values_;
};

} // namespace

std::string evaluateMenuExpression(std::string_view text, const MenuValues& values) {
    CadEvaluator evaluator(values);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (size_t n = dieselCompiler::completeExpressionLength(text.substr(i))) {
            out += evaluator.evaluate(text.substr(i, n));
            i += n;
        } else {
            out += text[i++];
        }
    }
    // Tested on the finished output, so a "^Z" that ends an expression's value is dropped too.
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "^Z") == 0)
        out.resize(out.size() - 2);
    return out;
}

std::string menuItemPieceInput(std::string_view piece, const MenuValues& values) {
    CadEvaluator evaluator(values);
    std::string out;
    for (size_t i = 0; i < piece.size();) {
        // Without a complete expression behind it, "$M=" falls through and is copied as text.
        if (piece.compare(i, 3, "$M=") == 0) {
            if (size_t n = dieselCompiler::completeExpressionLength(piece.substr(i + 3))) {
                out += evaluator.evaluate(piece.substr(i + 3, n));
                i += 3 + n;
                continue;
            }
        }
        if (piece[i] == '^' && i + 1 < piece.size() && (piece[i + 1] == 'C' || piece[i + 1] == 'c')) {
            out += '\x03';
            i += 2;
        } else if (piece[i] == '^' && i + 1 < piece.size() && (piece[i + 1] == 'P' || piece[i + 1] == 'p')) {
            i += 2;
        } else {
            out += piece[i] == ';' ? '\n' : piece[i];
            ++i;
        }
    }
    return out;
}

} // namespace vxcad
