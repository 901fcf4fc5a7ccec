#include "modules/drenix/riser/pcut_records.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cctype>

namespace drenix {

bool namedByStorey(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded.find("np") != std::string::npos || folded.find("pp") != std::string::npos;
}

void orderFloors(std::vector<PCutFloor>& floors) {
    auto byName = [](const PCutFloor& a, const PCutFloor& b) {
        return compareNatural(a.name.c_str(), b.name.c_str()) < 0;
    };
    std::vector<PCutFloor> numbered, plain;
    for (PCutFloor& f : floors) {
        f.placedByName = false;
        (namedByStorey(f.name) ? numbered : plain).push_back(std::move(f));
    }
    std::stable_sort(numbered.begin(), numbered.end(), byName);
    // Unnumbered floors bottom up as drawn; those the plan does not place, by name after them.
    std::stable_sort(plain.begin(), plain.end(), [&](const PCutFloor& a, const PCutFloor& b) {
        if (a.planned != b.planned)
            return a.planned;
        if (a.planned && a.planLevel != b.planLevel)
            return a.planLevel < b.planLevel;
        return byName(a, b);
    });
    for (size_t i = 0; i < plain.size(); ++i) {
        const bool tied = (i > 0 && plain[i - 1].planned && plain[i].planned &&
                           plain[i - 1].planLevel == plain[i].planLevel) ||
                          (i + 1 < plain.size() && plain[i + 1].planned && plain[i].planned &&
                           plain[i + 1].planLevel == plain[i].planLevel);
        plain[i].placedByName = !plain[i].planned || tied;
    }
    floors.clear();
    size_t a = 0, b = 0;
    while (a < plain.size() || b < numbered.size()) {
        bool takePlain = b >= numbered.size();
        if (!takePlain && a < plain.size()) {
            PCutFloor& u = plain[a];
            const PCutFloor& n = numbered[b];
            if (u.planned && n.planned && u.planLevel != n.planLevel) {
                takePlain = u.planLevel < n.planLevel;
            } else {
                takePlain = byName(u, n);
                u.placedByName = true;
            }
        }
        floors.push_back(std::move(takePlain ? plain[a++] : numbered[b++]));
    }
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
