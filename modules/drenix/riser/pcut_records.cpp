#include "modules/drenix/riser/pcut_records.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/fs/path.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace drenix {

namespace {

// The plan draws floor a clearly below floor b: more than `clearance` of
// clear space between a's highest and b's lowest stand mark or fixture.
bool drawnBelow(const PCutFloor& a, const PCutFloor& b, double clearance) {
    return a.planned && b.planned && b.planLow - a.planHigh > clearance;
}

// Where a floor's name may put it, as (storey, rank) from lowest to
// highest; none for a name that says no place.
struct NamedPlace {
    bool named = false;
    std::pair<int, int> low, high;
};

std::vector<NamedPlace> namedPlaces(const std::vector<PCutFloor>& floors) {
    std::vector<NamedPlace> places;
    for (const PCutFloor& f : floors) {
        // A place the rule only guesses ("Mezipatro" alone) is none the name gives.
        const std::optional<FloorStorey> s = floorStorey(f.name.c_str());
        NamedPlace p;
        if (s && !s->guess) {
            p.named = true;
            p.low = p.high = {s->storey, s->rank};
            // A basement word may be the first basement. An attic word is
            // not the top storey: it stands over every numbered one.
            if (!s->numbered && s->storey == -1 && s->rank == rankBasementWord)
                p.low = {-1, 0};
        }
        places.push_back(p);
    }
    return places;
}

// The names put a under b: both say a place and a's highest lies under b's lowest.
bool namedBelow(const NamedPlace& a, const NamedPlace& b) {
    return a.named && b.named && a.high < b.low;
}

// Both names say a place, and neither puts its floor under the other:
// "Sklep" and "Suterén", "1.NP" and "Přízemí", "Suterén" and "1.PP".
bool namesLeaveOpen(const NamedPlace& a, const NamedPlace& b) {
    return a.named && b.named && !namedBelow(a, b) && !namedBelow(b, a);
}

} // namespace

void markGuessedFloors(std::vector<PCutFloor>& floors) {
    const std::vector<NamedPlace> places = namedPlaces(floors);
    for (size_t i = 0; i < floors.size(); ++i) {
        const PCutFloor& f = floors[i];
        bool guessed = false;
        for (size_t j = 0; j < floors.size(); ++j) {
            if (j == i)
                continue;
            // Typed levels order two floors the names leave open only when they differ.
            if (!f.levelTyped)
                guessed = guessed || !places[i].named || namesLeaveOpen(places[i], places[j]);
            else
                guessed = guessed || (floors[j].levelTyped && floors[j].level == f.level &&
                                      namesLeaveOpen(places[i], places[j]));
        }
        floors[i].placedByName = guessed;
    }
}

void markLevelsAgainstNames(std::vector<PCutFloor>& floors) {
    const std::vector<NamedPlace> places = namedPlaces(floors);
    for (PCutFloor& f : floors)
        f.levelAgainstNames = false;
    for (size_t i = 0; i < floors.size(); ++i)
        for (size_t j = i + 1; j < floors.size(); ++j)
            if (namedBelow(places[j], places[i]) && (floors[i].levelTyped || floors[j].levelTyped))
                floors[i].levelAgainstNames = floors[j].levelAgainstNames = true;
}

void orderFloors(std::vector<PCutFloor>& floors, double clearance) {
    const size_t n = floors.size();
    const std::vector<NamedPlace> places = namedPlaces(floors);
    auto byRule = [&](size_t a, size_t b) {
        return compareStoreys(floors[a].name.c_str(), floors[b].name.c_str()) < 0;
    };

    // below[i][j]: floor i goes below floor j. The names order the floors
    // they place at different places; the plan, where it agrees with them,
    // proposes the rest.
    std::vector<std::vector<char>> below(n, std::vector<char>(n, 0));
    bool planAgrees = true, namesLeaveSome = false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            // Two names of one place ("Podkroví", "Mansarda") say nothing of each other.
            below[i][j] = namedBelow(places[i], places[j]);
            if (below[i][j] && drawnBelow(floors[j], floors[i], clearance))
                planAgrees = false;
            namesLeaveSome = namesLeaveSome || !places[i].named || namesLeaveOpen(places[i], places[j]);
        }
    auto closure = [&](std::vector<std::vector<char>> r) {
        for (size_t k = 0; k < n; ++k)
            for (size_t i = 0; i < n; ++i)
                if (r[i][k])
                    for (size_t j = 0; j < n; ++j)
                        if (r[k][j])
                            r[i][j] = 1;
        return r;
    };
    std::vector<std::vector<char>> reach = closure(below);
    if (planAgrees && namesLeaveSome) {
        std::vector<std::vector<char>> withPlan = below;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (i != j && !namedBelow(places[i], places[j]) && !namedBelow(places[j], places[i]) &&
                    drawnBelow(floors[i], floors[j], clearance))
                    withPlan[i][j] = 1;
        withPlan = closure(withPlan);
        // Through the floors the names leave open the plan may still put one
        // named floor under another against their names: then it proposes nothing.
        bool cycle = false;
        for (size_t i = 0; i < n; ++i)
            cycle = cycle || withPlan[i][i];
        if (!cycle)
            reach = std::move(withPlan);
    }

    // Bottom up: next the floor first by the name rule of those with
    // nothing left below them.
    std::vector<size_t> byName(n);
    for (size_t i = 0; i < n; ++i)
        byName[i] = i;
    std::stable_sort(byName.begin(), byName.end(), byRule);
    std::vector<char> placed(n, 0);
    std::vector<size_t> order;
    while (order.size() < n) {
        size_t pick = n;
        for (size_t k : byName) {
            bool ready = !placed[k];
            for (size_t j = 0; j < n && ready; ++j)
                ready = placed[j] || !reach[j][k];
            if (ready) {
                pick = k;
                break;
            }
        }
        // (The relation has no cycle; were one left, the rule alone goes on.)
        for (size_t k : byName)
            if (pick == n && !placed[k])
                pick = k;
        placed[pick] = 1;
        order.push_back(pick);
    }
    std::vector<PCutFloor> sorted;
    for (size_t i : order)
        sorted.push_back(std::move(floors[i]));
    floors = std::move(sorted);
    for (size_t i = 0; i < floors.size(); ++i)
        floors[i].order = static_cast<int>(i) + 1;
    markGuessedFloors(floors);
}

bool oldFloorKey(const char* name, std::string& key) {
    key.clear();
    for (const char* c = name ? name : ""; *c; ++c)
        if (*c != ' ' && *c != '\\' && (*c != '\t' || !key.empty()))
            key += *c;
    return !key.empty();
}

bool floorKey(const char* name, std::string& key) {
    const std::string text = name ? name : "";
    // A name of blanks only has no key. One of backslashes (and blanks) had
    // none either, so the file holds nothing of it: its escaped key below
    // takes no one's values.
    if (!oldFloorKey(name, key) && text.find('\\') == std::string::npos)
        return false;
    // A letter or a digit as the document tells floors apart, 0 for anything else.
    auto kind = [](char c) {
        const std::string f = foldedFloorName(std::string(1, c).c_str());
        return f.size() == 1 && std::isalpha(static_cast<unsigned char>(f[0]))   ? 'a'
               : f.size() == 1 && std::isdigit(static_cast<unsigned char>(f[0])) ? '0'
                                                                                 : 0;
    };
    // Blanks that part two words or two numbers, and backslashes, tell
    // floors apart that the old key joined ("Mezi patro", "Mezipatro"):
    // such a name is written with '\' escapes, which no old key holds.
    // So is a character the file cannot keep in a key ("\x3D"): '=' ends
    // the key, a line break the line, and a '[' or ';' first makes the line
    // a section or a comment.
    std::string escaped;
    bool apart = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool first = escaped.find_first_not_of(" \t") == std::string::npos;
        if (c == '=' || c == '\r' || c == '\n' || (first && (c == '[' || c == ';'))) {
            static const char hex[] = "0123456789ABCDEF";
            const auto u = static_cast<unsigned char>(c);
            escaped += {'\\', 'x', hex[u >> 4], hex[u & 15]};
            apart = true;
        } else if (text[i] == '\\') {
            escaped += "\\\\", apart = true;
        } else if (text[i] == ' ') {
            size_t end = i;
            while (end < text.size() && text[end] == ' ')
                ++end;
            if (i > 0 && end < text.size() && kind(text[i - 1]) && kind(text[i - 1]) == kind(text[end]))
                escaped += "\\_", apart = true;
            i = end - 1;
        } else {
            escaped += text[i];
        }
    }
    if (apart)
        key = escaped;
    // The file drops tabs before a key, so a key read back has none.
    key.erase(0, key.find_first_not_of('\t'));
    return true;
}

void PCutPipeSize::setInnerDiameter() {
    static const struct {
        const char* dn;
        double inner;
    } table[] = {{"32", 0.0284},  {"40", 0.0364},  {"50", 0.0464}, {"75", 0.0712},
                 {"110", 0.1046}, {"125", 0.1188}, {"160", 0.1522}};
    for (const auto& row : table)
        if (compareDn(dn.c_str(), row.dn) == 0) {
            innerDiameter = row.inner;
            return;
        }
    // A DN text that starts with no finite number ("nan", "1e999") gives no diameter.
    innerDiameter = plat::text::parseLeadingNumber(dn).value_or(0) * 0.001;
}

bool PCutPipeSize::sameDn(const PCutPipeSize& other) const {
    return compareDn(dn.c_str(), other.dn.c_str()) == 0;
}

double PCutStandMark::cleaningHeightFor(const PCutDocument& doc) const {
    return cleaningHeight >= 0 ? cleaningHeight : doc.settings->cleanHeight;
}

} // namespace drenix
