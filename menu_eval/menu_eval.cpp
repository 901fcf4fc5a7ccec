// Menu macro conversion, copying with expansion and expression parsing.
#include "menu_eval/menu_eval.h"

#include <vector>

namespace {

// "$M=" with M in either case at `i`.
bool isMenuSwitch(std::string_view text, std::size_t i) {
    return i + 2 < text.size() && text[i] == '$' && (text[i + 1] == 'M' || text[i + 1] == 'm') &&
           text[i + 2] == '=';
}

// Byte of the caret pair "^d"; -1 when the pair gives nothing. A result of 0
// ends the text, as a zero byte ends the CAD's C string.
int caretByte(unsigned char d) {
    switch (d) {
    case '@':
        return 0;
    case 'Z':
    case 'z':
        return -1;
    case '[':
        return 27;
    case '\\':
        return 28;
    case ']':
        return 29;
    case '^':
        return 30;
    case '_':
        return 31;
    default:
        break;
    }
    if (d >= 'a' && d <= 'y')
        return d - 'a' + 1;
    // The CAD's rule for every other character; C's remainder keeps the sign
    // of the dividend, so characters below 'A' wrap into the high bytes.
    int r = (int(d) - 65) % 25 + 1;
    return static_cast<unsigned char>(r);
}

// Appends within a buffer of `size` bytes (one kept for the terminator).
void appendBounded(std::string& out, std::string_view s, std::size_t size) {
    if (size == 0 || out.size() >= size - 1)
        return;
    std::size_t room = size - 1 - out.size();
    out.append(s.substr(0, room));
}

// Index of the next ',' or ')' at or after `p`, or the end.
std::size_t nextSeparator(std::string_view s, std::size_t p) {
    while (p < s.size() && s[p] != ',' && s[p] != ')')
        ++p;
    return p;
}

} // namespace

std::size_t dieselCompiler::completeExpressionLength(std::string_view text) {
    if (text.size() < 2 || text[0] != '$' || text[1] != '(')
        return 0;
    int depth = 1;
    bool quoted = false;
    for (std::size_t i = 2; i < text.size() && text[i] != '\0'; ++i) {
        char c = text[i];
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i; // a doubled quote is a literal quote, not a toggle
                continue;
            }
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '(')
            ++depth;
        if (c == ')' && --depth == 0)
            return i + 1;
    }
    return 0;
}

std::string dieselCompiler::compileMacro(std::string_view macro) {
    std::size_t i = 0;
    repeat_ = !macro.empty() && macro[0] == '*';
    if (repeat_)
        i = 1;

    // Conversion into the work area.
    std::string work;
    const std::size_t workMax = workAreaSize - 1;
    bool noNewline = false; // the last item was a caret pair, ";" or "\"
    while (i < macro.size() && macro[i] != '\0' && work.size() < workMax) {
        unsigned char c = static_cast<unsigned char>(macro[i]);
        if (c == '^' && i + 1 < macro.size() && macro[i + 1] != '\0') {
            int b = caretByte(static_cast<unsigned char>(macro[i + 1]));
            i += 2;
            noNewline = true;
            if (b == 0)
                break;
            if (b > 0)
                work.push_back(static_cast<char>(b));
            continue;
        }
        // A caret that ends the macro stays as it is.
        if (c == ';') {
            work.push_back('\n');
            noNewline = true;
        } else {
            work.push_back(static_cast<char>(c));
            noNewline = c == '\\';
        }
        ++i;
    }
    if (!noNewline && work.size() < workMax)
        work.push_back('\n');

    // Pass 1 copies up to the first "$M=" and drops expressions before it;
    // pass 2 evaluates the rest.
    std::string out;
    std::size_t stop = expand(work, out, expandStopAtMenu, compiledSize);
    expand(std::string_view(work).substr(stop), out, expandEvaluate, compiledSize);
    return out;
}

std::size_t dieselCompiler::expand(std::string_view text, std::string& output, unsigned flags,
                                   std::size_t outputSize) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    bool quoted = (flags & expandInQuotes) != 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (!quoted && (flags & expandStopAtMenu) && isMenuSwitch(text, i))
            return i;
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                appendBounded(output, "\"", outputSize);
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (c == '$') {
            if (std::size_t len = completeExpressionLength(text.substr(i))) {
                if (flags & expandEvaluate)
                    appendBounded(output, evaluate(text.substr(i, len)), outputSize);
                i += len;
            } else if (isMenuSwitch(text, i)) {
                i += 3;
            } else {
                // "$P", an unbalanced "$(" and the like: dropped through the next blank.
                std::size_t end = text.find_first_of(" \n", i);
                i = end == std::string_view::npos ? text.size() : end + 1;
            }
            continue;
        }
        appendBounded(output, text.substr(i, 1), outputSize);
        ++i;
    }
    return i;
}

std::string dieselCompiler::evaluate(std::string_view expression) {
    std::size_t len = completeExpressionLength(expression);
    if (len == 0)
        return {};
    std::string_view e = expression.substr(0, len);

    // An item (name or argument): a leading complete expression is evaluated
    // and the text after it up to the next separator ignored; else the
    // literal text up to the next "," or ")".
    std::size_t p = 2;
    auto item = [&]() {
        std::string value;
        if (std::size_t inner = completeExpressionLength(e.substr(p))) {
            value = evaluate(e.substr(p, inner));
            p = nextSeparator(e, p + inner);
        } else {
            std::size_t end = nextSeparator(e, p);
            value.assign(e.substr(p, end - p));
            p = end;
        }
        return value;
    };

    std::string name = item();
    std::vector<std::string> args;
    if (p < e.size() && e[p] == ',') {
        ++p;
        while (p < e.size() && e[p] != ')') {
            args.push_back(item());
            if (p < e.size() && e[p] == ',')
                ++p;
        }
    }
    return callFunction(name, args);
}
