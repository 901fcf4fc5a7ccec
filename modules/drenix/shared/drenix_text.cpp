#include "modules/drenix/shared/drenix_text.h"

#include "modules/drenix/shared/drenix_app.h"
#include "platform/fs/path.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace drenix {

namespace {

// The runtime's multibyte compare without case folds ASCII letters only in
// the "C" locale, which the system runs in.
int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(plat::text::asciiLower(*a));
        const unsigned char cb = static_cast<unsigned char>(plat::text::asciiLower(*b));
        if (ca != cb || !ca)
            return ca < cb ? -1 : ca > cb ? 1 : 0;
    }
}

bool containsNoCase(const char* text, const char* part) {
    return plat::text::asciiLower(text).find(part) != std::string::npos;
}

// Reads a number in the C locale (the system never parses in the user's).
// The number a text begins with, as the one number reader reads it (a
// point or a Czech comma, finite only); 0 without one. "12 mm" gives 12,
// "nan", "inf", "1e999" and hex floats give 0.
double readDouble(const char* text) {
    return text ? plat::text::parseLeadingNumber(text).value_or(0.0) : 0.0;
}

} // namespace

std::string formatNumber(const char* format, double x) {
    // Sized by the text itself: "%.0f" of a huge value runs to hundreds of digits.
    const int n = std::snprintf(nullptr, 0, format, x);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, x);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

bool hasText(const char* text) {
    return text && *text;
}

int compareNoCase(const char* a, const char* b) {
    if (!a || !b)
        return -1;
    return compareFolded(a, b);
}

int compareLeadingNumbers(const char* a, const char* b) {
    if (!a || !b)
        return 0;
    char* restA = nullptr;
    char* restB = nullptr;
    const long na = std::strtol(a, &restA, 10);
    const long nb = std::strtol(b, &restB, 10);
    if (na != nb)
        return na < nb ? -1 : 1;
    return compareFolded(restA, restB);
}

int compareNumericText(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    return compareLeadingNumbers(a, b);
}

int compareNatural(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    enum Kind { below, plain, above };
    auto kind = [](const char* t) {
        return containsNoCase(t, "pp") ? below : containsNoCase(t, "np") ? above : plain;
    };
    const Kind ka = kind(a), kb = kind(b);
    if (ka == below && kb == below)
        return -compareLeadingNumbers(a, b);
    if (ka == below)
        return -1;
    if (kb == below)
        return 1;
    if (ka == above && kb == above)
        return compareLeadingNumbers(a, b);
    if (ka == above)
        return 1;
    if (kb == above)
        return -1;
    return compareFolded(a, b);
}

namespace {

// Czech and Slovak letters of the code page and their letters without diacritics.
constexpr char accented[] = "áäčďéěëíĺľňóôöŕřšťúůüýžÁÄČĎÉĚËÍĹĽŇÓÔÖŔŘŠŤÚŮÜÝŽ";
constexpr char plain[] = "aacdeeeillnooorrstuuuyzaacdeeeillnooorrstuuuyz";
static_assert(sizeof accented == sizeof plain);

char foldedLetter(char c) {
    if (const char* at = std::strchr(accented, c); at && c)
        return plain[at - accented];
    return plat::text::asciiLower(c);
}

bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Blanks as the keyboard types them: space, tab, the non-breaking space.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\xA0';
}

// The token of a level mark: no name's token, which is a word, a number or one other character.
constexpr char levelToken[] = "~level";

// The length of the level mark at `p`, 0 for none: a sign ("+", "-", "–",
// "±"), then metres with a comma or a point and three decimals, as drawings
// write levels ("+6,300", "-3,000", "±0,000", "+3.150"). A sign right after
// a digit joins numbers ("1+2.NP", "NP 1-2"), so no mark begins there.
size_t levelMarkLength(const char* name, const char* p) {
    if ((*p != '+' && *p != '-' && *p != '\x96' && *p != '\xB1') || (p > name && isDigit(p[-1])))
        return 0;
    const char* q = p + 1;
    while (isDigit(*q))
        ++q;
    const size_t whole = static_cast<size_t>(q - p - 1);
    if (whole < 1 || whole > 3 || (*q != ',' && *q != '.'))
        return 0;
    const char* end = q + 1;
    while (isDigit(*end))
        ++end;
    if (end - q - 1 != 3 || ((*end == ',' || *end == '.') && isDigit(end[1])))
        return 0;
    // The metres themselves, by the one number reader.
    const std::string_view metres(p + 1, static_cast<size_t>(end - p - 1));
    return plat::text::parseNumber(metres) ? static_cast<size_t>(end - p) : 0;
}

// The token of a minus written as the sign of a count, first in the name,
// after a blank or a bracket ("Garáže -1.NP", "(-1.NP)"), not as a dash
// between two parts ("Sekce A - 2.NP") or two numbers ("1-2", "1.-2.NP").
constexpr char signToken[] = "~minus";

// The folded name in words, numbers, level marks and single other
// characters; blanks only part words ("1 NP" and "1NP" read alike). A word
// with a letter that lost its diacritics is written with a '~' first when
// its letters are those of roman numbers: "č." (the Czech "number") is no
// roman hundred.
std::vector<std::string> storeyTokens(const char* name) {
    std::vector<std::string> tokens;
    char kind = 0;       // 'a' a word, '0' a number, 0 anything else
    bool folded = false; // the word has a letter that lost its diacritics
    auto endWord = [&] {
        if (kind == 'a' && folded && tokens.back().find_first_not_of("ivxlcdm") == std::string::npos)
            tokens.back().insert(0, "~");
        folded = false;
    };
    for (const char* p = name ? name : ""; *p; ++p) {
        // A level is no count: "NP 2 +6,300" is 2.NP, not the storeys 2 and 6.
        if (const size_t mark = levelMarkLength(name, p)) {
            endWord();
            tokens.emplace_back(levelToken);
            p += mark - 1, kind = 0;
            continue;
        }
        const char c = foldedLetter(*p);
        const char k = isLetter(c) ? 'a' : isDigit(c) ? '0' : 0;
        if (isBlank(c)) {
            endWord();
            kind = 0;
            continue;
        }
        if (k && k == kind) {
            tokens.back() += c;
        } else {
            endWord();
            const bool sign = (c == '-' || c == '\x96') && isDigit(p[1]) &&
                              (p == name || isBlank(p[-1]) || p[-1] == '(' || p[-1] == '[');
            tokens.emplace_back(sign ? std::string(signToken) : std::string(1, c));
        }
        folded = folded || (k == 'a' && c != plat::text::asciiLower(*p));
        kind = k;
    }
    endWord();
    return tokens;
}

bool startsWith(const std::string& word, const char* stem) {
    return word.rfind(stem, 0) == 0;
}

// A roman number written the one usual way ("iv", not "iiii"), 1 to 999;
// 0 for anything else.
int romanNumber(const std::string& word) {
    static const struct {
        const char* text;
        int value;
    } digits[] = {{"cm", 900}, {"d", 500}, {"cd", 400}, {"c", 100}, {"xc", 90}, {"l", 50},
                  {"xl", 40},  {"x", 10},  {"ix", 9},   {"v", 5},   {"iv", 4},  {"i", 1}};
    if (word.empty() || word.size() > 15 || word.find_first_not_of("ivxlcdm") != std::string::npos)
        return 0;
    auto value = [](char c) {
        return c == 'i'   ? 1
               : c == 'v' ? 5
               : c == 'x' ? 10
               : c == 'l' ? 50
               : c == 'c' ? 100
               : c == 'd' ? 500
                          : 1000;
    };
    int number = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        const int here = value(word[i]);
        number += i + 1 < word.size() && here < value(word[i + 1]) ? -here : here;
    }
    if (number < 1 || number > 999)
        return 0;
    // Written back the usual way, the number must give the word again.
    std::string usual;
    for (int left = number; const auto& d : digits)
        for (; left >= d.value; left -= d.value)
            usual += d.text;
    return usual == word ? number : 0;
}

// A storey number as one token: arabic of at most three digits (leading
// zeros aside) or roman; 1 to 999, else 0.
int storeyNumber(const std::string& token) {
    if (isDigit(token[0])) {
        // Leading zeros aside, so "0001" reads as 1 and a long run of digits as none.
        const size_t from = std::min(token.find_first_not_of('0'), token.size());
        return static_cast<int>(
            plat::text::parseInteger(std::string_view(token).substr(from), 1, 999).value_or(0));
    }
    return romanNumber(token);
}

// The storey number next to token k: the number before it or after it, a
// point between allowed ("1.NP", "NP1", "1. patro", "IV. NP", "NP IV");
// 1 to 999, else 0; `at` gets the number's token. A roman number right
// before the word without a point counts only where `bareRoman` says so. A
// bare "v" beside the word is the Czech "in", never the fifth: before it
// ("Garáže v PP") and after it ("Podlaží v přístavbě"); "V. NP" is the fifth.
// A single L, C, D or M names a wing or a building ("Podlaží C", "Objekt D
// NP 1"), a count only as an ordinal before the word ("C. NP"); a bare
// roman number before the word gives way to a number after it ("Blok I NP 2").
int numberBeside(const std::vector<std::string>& t, size_t k, bool after, bool bareRoman = false,
                 long* at = nullptr) {
    auto number = [&](long i, bool roman, bool letter) {
        if (i < 0 || i >= static_cast<long>(t.size()) || (!roman && !isDigit(t[i][0])))
            return 0;
        if (t[i] == "v" && (i + 1 == static_cast<long>(k) || i > static_cast<long>(k)))
            return 0;
        if (!letter && t[i].size() == 1 && std::strchr("lcdm", t[i][0]))
            return 0;
        const int n = storeyNumber(t[i]);
        if (n && at)
            *at = i;
        return n;
    };
    const long i = static_cast<long>(k);
    long bareAt = -1;
    int n = number(i - 1, bareRoman, false);
    if (n && !isDigit(t[i - 1][0]) && after) {
        bareAt = i - 1;
        n = 0;
    }
    if (!n && i >= 1 && t[i - 1] == ".")
        n = number(i - 2, true, true);
    if (!n && after) {
        n = number(i + 1, true, false);
        if (!n && i + 1 < static_cast<long>(t.size()) && t[i + 1] == ".")
            n = number(i + 2, true, false);
    }
    if (!n && bareAt >= 0)
        n = number(bareAt, true, false);
    return n;
}

// The number at token `at` is one end of a range or list of storeys
// ("1.-2.NP", "1. až 3. NP", "I./II. NP", "NP 1-2"): a connector, then
// another number written alike. Before the word a comma joins ordinals
// only ("1., 2. NP"), so "Byt 3, 2.NP" is the second storey.
bool joinsAnother(const std::vector<std::string>& t, long at, bool before) {
    const long size = static_cast<long>(t.size());
    auto connector = [&](long i, bool comma) {
        if (i < 0 || i >= size)
            return false;
        const std::string& w = t[i];
        // Ranges also by the division sign, an em dash or "od ... do" ("1.÷3.NP", "od 1. do 3. NP").
        return w == "-" || w == "\x96" || w == "\x97" || w == "\xF7" || w == "/" || w == "+" || w == "&" ||
               w == "a" || w == "az" || w == "do" || (comma && w == ",");
    };
    // Of the same kind: "Podlaží 1 - C" is wing C of the first storey. A
    // bare "v" is the Czech "in" only before what it is in: "NP I a V" is
    // the first and the fifth.
    auto number = [&](long i) {
        if (i < 0 || i >= size ||
            (t[i] == "v" && i + 1 < size && (isLetter(t[i + 1][0]) || isDigit(t[i + 1][0]))))
            return false;
        // A building object's number ("SO 01 - 2.NP") counts no storey.
        if (i >= 1 && t[i - 1] == "so")
            return false;
        // Nor is "Sekce 2 - 2.NP" a range from a storey to itself.
        return isDigit(t[i][0]) == isDigit(t[at][0]) && storeyNumber(t[i]) &&
               storeyNumber(t[i]) != storeyNumber(t[at]);
    };
    if (before) {
        const bool ordinal = at + 1 < size && t[at + 1] == ".";
        long i = at - 1;
        if (!connector(i, ordinal))
            return false;
        const bool point = i >= 1 && t[i - 1] == ".";
        // A number with a point inside ("Byt 3.2 - 3.NP", a flat's number)
        // is no count of a storey.
        if (!point && i >= 3 && t[i - 2] == "." && isDigit(t[i - 3][0]) && isDigit(t[i - 1][0]))
            return false;
        return number(point ? i - 2 : i - 1) && (point || t[i] != ",");
    }
    long i = at + 1;
    if (i < size && t[i] == ".")
        ++i;
    if (!connector(i, true))
        return false;
    return number(i + 1 < size && t[i + 1] == "." ? i + 2 : i + 1);
}

bool isMezzanineWord(const std::string& w) {
    return startsWith(w, "mezipat") || startsWith(w, "mezanin");
}

// A word that qualifies the noun after it: a Czech adjective of its kind
// ends in -é or -í (folded: e, i), a roman number does not count.
bool qualifies(const std::string& word) {
    return isLetter(word[0]) && (word.back() == 'e' || word.back() == 'i') && !romanNumber(word);
}

// The storey token k gives with the number beside it; nothing without one.
// `mark` gets how the name writes it: the kind of word, the side and the
// kind of the number, and its value ("1.NP" and "1 np" alike; "NP 1",
// "I. NP" and "1. nadzemní podlaží" each its own way).
constexpr int signedCount = INT_MIN; // a count with a minus: no storey, nor does the name give one

std::optional<int> storeyAt(const std::vector<std::string>& t, size_t k, std::string* mark = nullptr) {
    const std::string& w = t[k];
    const bool podlazi = k + 1 < t.size() && startsWith(t[k + 1], "podlaz");
    int n = 0;
    long at = -1;
    auto found = [&](const char* kind, int storey) -> std::optional<int> {
        if (joinsAnother(t, at, at < static_cast<long>(k)))
            return std::nullopt;
        // A minus before the count of a storey above ground ("-1.NP"): the
        // rule cannot tell which storey is meant, never the one without it.
        // So is a minus written as the count's sign anywhere ("Garáže -1.NP").
        if (((at == 1 && (t[0] == "-" || t[0] == "\x96")) || (at >= 1 && t[at - 1] == signToken)) &&
            storey >= 0)
            return signedCount;
        if (mark)
            *mark += std::string(kind) + (at < static_cast<long>(k) ? "<" : ">") +
                     (isDigit(t[at][0]) ? "" : "r") + std::to_string(n) + ";";
        return storey;
    };
    if ((w == "np" || w == "pp") && (n = numberBeside(t, k, true, true, &at)))
        return found(w.c_str(), w == "np" ? n - 1 : -n);
    // The count before the adjective ("2. nadzemní podlaží") or after the
    // noun ("Nadzemní podlaží 2").
    auto countOf = [&]() {
        const int before = numberBeside(t, k, false, false, &at);
        return before ? before : numberBeside(t, k + 1, true, false, &at);
    };
    if (podlazi && startsWith(w, "nadzemn") && (n = countOf()))
        return found("nadzemni", n - 1);
    if (podlazi && startsWith(w, "podzemn") && (n = countOf()))
        return found("podzemni", -n);
    // "2. podlaží" and "Podlaží 2" count above ground as "2. nadzemní
    // podlaží" does; an adjective before it (-é, -í: "Technické podlaží
    // 2") makes it a kind of storey, not a count.
    if (startsWith(w, "podlaz") && (k == 0 || !qualifies(t[k - 1])) &&
        (n = numberBeside(t, k, true, false, &at)))
        return found("podlazi", n - 1);
    // So for "patro": "Technické patro 7" is a technical floor, not the seventh.
    if (startsWith(w, "patr") && (k == 0 || !qualifies(t[k - 1])) &&
        (n = numberBeside(t, k, true, false, &at)))
        return found("patro", n);
    return std::nullopt;
}

// The storey a name gives by number ("Přízemí" 0) and how it writes it;
// nothing without one, nor for a name of two storeys ("2.NP/3.NP",
// "1.-2.NP", "Přízemí / 2.NP").
std::optional<int> numberedStorey(const std::vector<std::string>& t, std::string* mark = nullptr) {
    std::optional<int> found;
    for (size_t k = 0; k < t.size(); ++k) {
        const std::optional<int> here = storeyAt(t, k, mark);
        if (here == signedCount)
            return std::nullopt;
        if (here && found && *here != *found)
            return std::nullopt;
        if (here)
            found = here;
    }
    const bool groundWord =
        std::any_of(t.begin(), t.end(), [](const std::string& w) { return startsWith(w, "prizem"); });
    // "Přízemí / 2.NP" names two storeys.
    if (found)
        return groundWord && *found != 0 ? std::nullopt : found;
    if (groundWord) {
        if (mark)
            *mark = "prizemi";
        return 0;
    }
    return std::nullopt;
}

// Ranks within a storey, bottom up: the numbered storey, its mezzanine, the
// basement words (just under the ground floor), names no storey holds.
constexpr int rankMezzanine = 1, rankUnplaced = 3;

bool isBasementWord(const std::string& w) {
    return startsWith(w, "suter") || startsWith(w, "sklep") || startsWith(w, "podzem");
}
// The rank of an attic or roof word, -1 for any other word.
int atticRank(const std::string& w) {
    if (startsWith(w, "podkrov") || startsWith(w, "mansard"))
        return 0;
    if (w == "puda" || w == "pudy" || w == "pude" || w == "pudu" || w == "pudou")
        return 1;
    if (startsWith(w, "strech") || startsWith(w, "stres"))
        return 2;
    return -1;
}

} // namespace

std::string foldedFloorName(const char* name) {
    std::string out;
    bool blank = false;
    for (const char* p = name ? name : ""; *p; ++p) {
        if (isBlank(*p)) {
            blank = true;
            continue;
        }
        const char c = plat::fs::foldCase(std::string_view(p, 1))[0];
        const char f = foldedLetter(c);
        if (blank && !out.empty() &&
            ((isLetter(f) && isLetter(out.back())) || (isDigit(f) && isDigit(out.back()))))
            out += ' ';
        out += f, blank = false;
    }
    return out;
}

namespace {

// Two names as floors, their numbers compared as numbers ("Sklad 10" above "Sklad 9").
int compareFoldedNames(const char* a, const char* b) {
    const std::string x = foldedFloorName(a), y = foldedFloorName(b);
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (isDigit(x[i]) && isDigit(y[j])) {
            size_t ei = i, ej = j;
            while (ei < x.size() && isDigit(x[ei]))
                ++ei;
            while (ej < y.size() && isDigit(y[ej]))
                ++ej;
            size_t si = i, sj = j; // leading zeros aside
            while (si + 1 < ei && x[si] == '0')
                ++si;
            while (sj + 1 < ej && y[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = x.compare(si, ei - si, y, sj, ej - sj))
                return c < 0 ? -1 : 1;
            i = ei, j = ej;
            continue;
        }
        if (x[i] != y[j])
            return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[j]) ? -1 : 1;
        ++i, ++j;
    }
    const int c = (i < x.size()) - (j < y.size());
    // Equal as numbers but written apart ("01", "1"): still two names.
    return c ? c : x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
}

// The tokens as the rule reads them: the mezzanine written apart or with a
// dash ("Mezi patro", "Mezi-patro") is the one word, and so are the storey
// words with points between their letters ("2.N.P.", "1. P. P.").
std::vector<std::string> readTokens(const char* name) {
    std::vector<std::string> t = storeyTokens(name);
    // "č." before a number is the Czech "number": "Podlaží č. 2" is
    // "Podlaží 2"; so is "c." typed without diacritics.
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        const size_t next = t[k + 1] == "." ? k + 2 : k + 1;
        if ((t[k] == "~c" || (t[k] == "c" && next == k + 2)) && next < t.size() && isDigit(t[next][0]))
            t.erase(t.begin() + static_cast<long>(k), t.begin() + static_cast<long>(next));
    }
    // The usual abbreviations: "2. nadz. podlaží", "1. podz. podlaží".
    for (size_t k = 0; k + 2 < t.size(); ++k)
        if ((t[k] == "nadz" || t[k] == "podz") && t[k + 1] == "." && startsWith(t[k + 2], "podlaz")) {
            t[k] = t[k] == "nadz" ? "nadzemni" : "podzemni";
            t.erase(t.begin() + static_cast<long>(k) + 1);
        }
    for (size_t k = 0; k + 2 < t.size(); ++k)
        if ((t[k] == "n" || t[k] == "p") && t[k + 1] == "." && t[k + 2] == "p") {
            t[k] += "p";
            t.erase(t.begin() + static_cast<long>(k) + 1, t.begin() + static_cast<long>(k) + 3);
        }
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        const size_t next = t[k + 1] == "-" || t[k + 1] == "\x96" ? k + 2 : k + 1;
        if (t[k] == "mezi" && next < t.size() && startsWith(t[next], "patr")) {
            t[k] += t[next];
            t.erase(t.begin() + static_cast<long>(k) + 1, t.begin() + static_cast<long>(next) + 1);
        }
    }
    return t;
}

// A basement or attic word listed with a numbered storey ("4.NP +
// podkroví", "Suterén a přízemí", "Podkroví / 4.NP"): two storeys.
bool wordListedWithStorey(const std::vector<std::string>& t) {
    auto connector = [](const std::string& w) { return w == "a" || w == "+" || w == "&" || w == "/"; };
    auto storeyPart = [](const std::string& w) {
        return isDigit(w[0]) || w == "." || w == "np" || w == "pp" || romanNumber(w) ||
               startsWith(w, "podlaz") || startsWith(w, "patr") || startsWith(w, "prizem");
    };
    for (size_t k = 0; k < t.size(); ++k) {
        if (!isBasementWord(t[k]) && atticRank(t[k]) < 0)
            continue;
        if (k >= 2 && connector(t[k - 1]) && storeyPart(t[k - 2]))
            return true;
        if (k + 2 < t.size() && connector(t[k + 1]) && storeyPart(t[k + 2]))
            return true;
    }
    return false;
}

} // namespace

namespace {

std::optional<FloorStorey> readFloorStorey(const char* name) {
    const std::vector<std::string> t = readTokens(name);
    const bool mezzanine = std::any_of(t.begin(), t.end(), isMezzanineWord);
    std::string mark;
    const std::optional<int> numbered = numberedStorey(t, &mark);
    if (mezzanine) {
        // Just above the storey it names ("pod 2.NP": under it, so above the
        // one below), else above the ground floor; a number or a word that
        // reads as no storey leaves it unplaced.
        if (numbered) {
            bool under = false;
            for (size_t k = 0; k + 1 < t.size(); ++k) {
                // The plus of "pod +6.NP" is the storey's own.
                const size_t at = t[k + 1] == "+" && k + 2 < t.size() ? k + 2 : k + 1;
                const std::string& next = t[at];
                under = under || (t[k] == "pod" && (isDigit(next[0]) || romanNumber(next) ||
                                                    storeyAt(t, at) || startsWith(next, "prizem")));
            }
            return FloorStorey{*numbered - (under ? 1 : 0), rankMezzanine, false, {}};
        }
        // A level beside it ("Mezipatro +4,500") may put it over any storey,
        // whose levels the rule does not know.
        for (const std::string& w : t)
            if (isDigit(w[0]) || w == levelToken || isBasementWord(w) || atticRank(w) >= 0)
                return std::nullopt;
        return FloorStorey{0, rankMezzanine, false, {}, true};
    }
    // A place over or under a storey ("Strojovna nad 5.NP", "Suterén pod
    // 1.NP") is not that storey: a basement word under the ground floor and
    // an attic word over a storey keep the word's own place, which the
    // storey does not contradict; any other such name says none.
    const bool over = std::find(t.begin(), t.end(), "nad") != t.end(),
               under = std::find(t.begin(), t.end(), "pod") != t.end();
    if (numbered && (over || under)) {
        const bool basement = std::any_of(t.begin(), t.end(), isBasementWord),
                   attic =
                       std::any_of(t.begin(), t.end(), [](const std::string&w) { return atticRank(w) >= 0; });
        if (basement == attic || over == under || wordListedWithStorey(t))
            return std::nullopt;
        if (basement && under && *numbered == 0)
            return FloorStorey{-1, rankBasementWord, false, {}};
        std::optional<int> rank;
        for (const std::string& w : t)
            if (const int r = atticRank(w); r >= 0) {
                if (rank && *rank != r)
                    return std::nullopt;
                rank = r;
            }
        // "Podkroví nad 3.NP": the attic over 3.NP, which may not be the top storey.
        if (attic && over && *numbered >= 0 && *rank > 0)
            return FloorStorey{storeyAttic, *rank, false, {}};
        return std::nullopt;
    }
    if (numbered)
        return wordListedWithStorey(t) ? std::nullopt : std::optional(FloorStorey{*numbered, 0, true, mark});
    // A basement or attic word with a count ("2. suterén", "II. suterén"):
    // which one, the rule cannot read. A bare "v" or "i" is the Czech "in", "and".
    for (size_t k = 0; k < t.size(); ++k)
        if (isDigit(t[k][0]) ||
            (romanNumber(t[k]) && ((t[k] != "v" && t[k] != "i") || (k + 1 < t.size() && t[k + 1] == "."))))
            return std::nullopt;
    // Words of two places ("Suterén a podkroví", "Půda a střecha") name two storeys.
    std::optional<FloorStorey> place;
    for (const std::string& w : t) {
        const int rank = atticRank(w);
        if (!isBasementWord(w) && rank < 0)
            continue;
        const FloorStorey here = isBasementWord(w) ? FloorStorey{-1, rankBasementWord, false, {}}
                                                   : FloorStorey{storeyAttic, rank, false, {}};
        if (place && (place->storey != here.storey || place->rank != here.rank))
            return std::nullopt;
        place = here;
    }
    return place;
}

} // namespace

std::optional<FloorStorey> floorStorey(const char* name) {
    // The rule reads a name again at every compare of the floors, of every
    // pipe's floor among them: remembered, per thread, by the name's bytes.
    thread_local std::unordered_map<std::string, std::optional<FloorStorey>> read;
    const std::string key = name ? name : "";
    if (const auto it = read.find(key); it != read.end())
        return it->second;
    if (read.size() > 4096)
        read.clear();
    return read.emplace(key, readFloorStorey(name)).first->second;
}

int compareStoreys(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    // Names no storey holds: under the ground floor, over the basement words.
    const FloorStorey unplaced{-1, rankUnplaced, false, {}};
    const FloorStorey sa = floorStorey(a).value_or(unplaced), sb = floorStorey(b).value_or(unplaced);
    if (sa.storey != sb.storey)
        return sa.storey < sb.storey ? -1 : 1;
    if (sa.rank != sb.rank)
        return sa.rank < sb.rank ? -1 : 1;
    // One storey written alike is one floor (wings: "1.NP - byt 1", "1.NP -
    // byt 2"); written two ways ("1.NP", "Přízemí") it is two, which the
    // names do not order: by how they write it, so that every name of one
    // floor sorts alike against a third.
    if (sa.numbered && sb.numbered)
        return sa.mark == sb.mark ? 0 : compareFoldedNames(sa.mark.c_str(), sb.mark.c_str());
    return compareFoldedNames(a, b);
}

int compareDn(const char* a, const char* b) {
    const bool ha = hasText(a), hb = hasText(b);
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? 1 : -1;
    if (compareFolded(a, b) == 0)
        return 0;
    const double va = readDouble(a), vb = readDouble(b);
    return va < vb ? -1 : va > vb ? 1 : 0;
}

int labelNumber(const char* label) {
    const std::string lower = plat::text::asciiLower(label ? label : "");
    size_t n = 0;
    while (n < lower.size() && (std::isdigit(static_cast<unsigned char>(lower[n])) || lower[n] == '-'))
        ++n;
    if (n == 0)
        return INT_MIN;
    const int value = static_cast<int>(
        plat::text::parseLeadingInteger(lower.substr(0, n), nullptr, INT_MIN + 1, INT_MAX).value_or(0));
    return lower.find("pp") != std::string::npos ? -value : value;
}

double unitsToMetresText(double x, std::string& text) {
    const double u = cachedDrawingUnits;
    const double v = u == 0 ? x : x / u;
    text = formatNumber("%.3f", v);
    return v;
}

double unitsToSquareMetresText(double x, std::string& text) {
    const double u = cachedDrawingUnits;
    const double v = u == 0 ? x : x / (u * u);
    text = formatNumber("%.3f", v);
    return v;
}

double unitsToMillimetresText(double x, std::string& text) {
    const double u = cachedDrawingUnits;
    const double v = u == 0 ? x : x / u * 1000.0;
    text = formatNumber("%.0f", v);
    return v;
}

std::string millimetresText(double units) {
    std::string text;
    unitsToMillimetresText(units, text);
    return text;
}

double ratioToPercentText(double x, std::string& text) {
    const double v = x * 100.0;
    text = formatNumber("%.0f", v);
    return v;
}

double valueText3(double x, std::string& text) {
    text = formatNumber("%.3f", x);
    return x;
}

double radiansToDegreesText(double x, std::string& text) {
    const double v = x * 57.29577951308232;
    text = formatNumber("%.1f", v) + '\xB0';
    return v;
}

double unitsToPaperMillimetresText(double x, std::string& text) {
    double v = x * 1000.0;
    if (cachedDrawingUnits != 0)
        v /= cachedDrawingUnits;
    if (cachedDrawingScale != 0)
        v /= cachedDrawingScale;
    text = formatNumber("%.1f", v);
    return v;
}

double metresTextToUnits(const char* text) {
    return readDouble(text) * cachedDrawingUnits;
}

double millimetresTextToUnits(const char* text) {
    return readDouble(text) * (cachedDrawingUnits / 1000.0);
}

double millimetresToUnits(double x) {
    return x * (cachedDrawingUnits / 1000.0);
}

GcGePoint2d millimetresPointToUnits(const GcGePoint2d& p) {
    return {millimetresToUnits(p.x), millimetresToUnits(p.y)};
}

double percentTextToRatio(const char* text) {
    return readDouble(text) * 0.01;
}

double textToNumber(const char* text) {
    return readDouble(text);
}

double millimetresTextToMetres(const char* text) {
    return readDouble(text) * 0.001;
}

double paperMillimetresToUnits(double x) {
    return x * 0.001 * cachedDrawingUnits * cachedDrawingScale;
}

double atofLocale(const char* text) {
    // The reader takes a point or a comma alike.
    return readDouble(text);
}

bool findPointIndex(const GcGePoint2dArray& points, const GcGePoint2d& p, const GcGeTol& tol, int& index) {
    for (int i = 0; i < points.length(); ++i)
        if (points[i].isEqualTo(p, tol)) {
            index = i;
            return true;
        }
    return false;
}

bool turnsOpposite(const GcGeVector2d& a, const GcGeVector2d& b, const GcGeVector2d& c,
                   const GcGeVector2d& d) {
    // Both cross products lie along Z: their dot product is the product of the z parts.
    return a.crossProduct(b) * c.crossProduct(d) < 0;
}

double signedAngle(const GcGeVector2d& a, const GcGeVector2d& b) {
    double angle = std::atan2(b.crossProduct(a), b.dotProduct(a));
    if (angle < 0)
        angle += 2 * M_PI;
    return angle >= 2 * M_PI ? 0.0 : angle;
}

double lineAngle(const GcGeVector2d& a, const GcGeVector2d& b) {
    const GcGeVector2d other = a.dotProduct(b) >= 0 ? b : -b;
    return std::fabs(std::atan2(a.crossProduct(other), a.dotProduct(other)));
}

GcGeVector2d rotateToward(const GcGeVector2d& v, double angle, const GcGeVector2d& target) {
    GcGeVector2d turned = v;
    turned.rotateBy(angle);
    if (turnsOpposite(v, target, v, turned)) {
        turned = v;
        turned.rotateBy(-angle);
    }
    return turned;
}

void clearCurveArray(GcGeVoidPointerArray& curves) {
    for (int i = 0; i < curves.length(); ++i)
        delete static_cast<GcGeCurve2d*>(curves[i]);
    curves.setLogicalLength(0);
}

} // namespace drenix
