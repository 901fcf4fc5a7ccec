#include "modules/drenix/riser/pcut_records.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/fs/path.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace drenix {

bool namedByStorey(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded.find("np") != std::string::npos || folded.find("pp") != std::string::npos;
}

namespace {

// The words Czech plans name the storeys above the numbered floors with
// (attic, loft, roof: lowest first) and those below them (basement, cellar,
// underground), as stems of the folded name.
struct StoreyWord {
    const char* stem;
    int rank;
};
constexpr StoreyWord wordsAbove[] = {{"podkrov", 0}, {"mansard", 0}, {"půd", 1}, {"střech", 2}, {"střeš", 2}};
constexpr StoreyWord wordsBelow[] = {{"suter", 0}, {"sklep", 0}, {"podzem", 0}};

enum StoreyClass { belowNumbered, belowWord, plainName, aboveNumbered, aboveWord };

StoreyClass storeyClass(const std::string& name, int& rank) {
    rank = 0;
    const std::string folded = plat::fs::foldCase(name);
    // As the name rule classes them: "PP" anywhere is below ground, even beside "NP".
    if (namedByStorey(name))
        return folded.find("pp") != std::string::npos ? belowNumbered : aboveNumbered;
    for (const StoreyWord& w : wordsAbove)
        if (folded.find(w.stem) != std::string::npos)
            return rank = w.rank, aboveWord;
    for (const StoreyWord& w : wordsBelow)
        if (folded.find(w.stem) != std::string::npos)
            return rank = w.rank, belowWord;
    return plainName;
}

// Whether the plan draws two floors clearly apart along the y axis: their
// lowest stand marks more than a storey apart, or their drawings (stand
// marks and fixtures) with more than `clearance` of clear space between them.
bool drawnApart(const PCutFloor& a, const PCutFloor& b, double storey, double clearance) {
    if (!a.planned || !b.planned)
        return false;
    return std::fabs(a.planLevel - b.planLevel) > storey || b.planLow - a.planHigh > clearance ||
           a.planLow - b.planHigh > clearance;
}

} // namespace

int compareStoreyNames(const std::string& a, const std::string& b) {
    int ra = 0, rb = 0;
    const StoreyClass ca = storeyClass(a, ra), cb = storeyClass(b, rb);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    if (ra != rb)
        return ra < rb ? -1 : 1;
    return compareNatural(a.c_str(), b.c_str());
}

void orderFloors(std::vector<PCutFloor>& floors, double storey, double clearance) {
    const size_t n = floors.size();
    std::vector<size_t> byName(n);
    for (size_t i = 0; i < n; ++i)
        byName[i] = i;
    std::stable_sort(byName.begin(), byName.end(), [&](size_t a, size_t b) {
        return compareStoreyNames(floors[a].name, floors[b].name) < 0;
    });
    std::vector<size_t> rank(n);
    for (size_t k = 0; k < n; ++k)
        rank[byName[k]] = k;
    std::vector<char> numbered(n);
    for (size_t i = 0; i < n; ++i)
        numbered[i] = namedByStorey(floors[i].name);

    // below[i][j]: floor i goes below floor j. Numbered floors by their
    // numbers; a floor without a number against any other where the plan
    // draws the two clearly apart, the one drawn lower below.
    std::vector<std::vector<char>> below(n, std::vector<char>(n, 0));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            if (numbered[i] && numbered[j])
                below[i][j] = rank[i] < rank[j];
            else if (drawnApart(floors[i], floors[j], storey, clearance))
                below[i][j] = floors[i].planLevel < floors[j].planLevel;
        }

    // Bottom up: next the floor first by name of those with nothing left
    // below them; a plan drawing numbered floors against their numbers
    // leaves none, and then only the numbers hold.
    std::vector<char> placed(n, 0);
    std::vector<size_t> order, at(n);
    auto ready = [&](size_t i, bool planToo) {
        for (size_t k = 0; k < n; ++k)
            if (!placed[k] && below[k][i] && (planToo || (numbered[k] && numbered[i])))
                return false;
        return true;
    };
    while (order.size() < n) {
        size_t pick = n;
        for (bool planToo : {true, false}) {
            for (size_t k : byName)
                if (!placed[k] && ready(k, planToo)) {
                    pick = k;
                    break;
                }
            if (pick < n)
                break;
        }
        placed[pick] = 1;
        at[pick] = order.size();
        order.push_back(pick);
    }

    // A floor without a number was placed by its name unless the plan (with
    // the numbers) puts it below or above every other floor, and puts it
    // where it stands.
    std::vector<std::vector<char>> reach = below;
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
            if (reach[i][k])
                for (size_t j = 0; j < n; ++j)
                    if (reach[k][j])
                        reach[i][j] = 1;
    for (size_t i = 0; i < n; ++i) {
        bool byNameOnly = false;
        for (size_t j = 0; j < n && !numbered[i]; ++j)
            if (j != i && ((!reach[i][j] && !reach[j][i]) || (below[i][j] && at[i] > at[j]) ||
                           (below[j][i] && at[j] > at[i])))
                byNameOnly = true;
        floors[i].placedByName = byNameOnly;
    }
    std::vector<PCutFloor> sorted;
    for (size_t i : order)
        sorted.push_back(std::move(floors[i]));
    floors = std::move(sorted);
    for (size_t i = 0; i < floors.size(); ++i)
        floors[i].order = static_cast<int>(i) + 1;
}

bool floorKey(const char* name, std::string& key) {
    key.clear();
    for (const char* c = name ? name : ""; *c; ++c)
        if (*c != ' ' && *c != '\\')
            key += *c;
    return !key.empty();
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
