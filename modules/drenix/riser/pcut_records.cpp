#include "modules/drenix/riser/pcut_records.h"

#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/drenix_text.h"
#include "platform/text/number.h"

#include <cctype>

namespace drenix {

bool namedByStorey(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded.find("np") != std::string::npos || folded.find("pp") != std::string::npos;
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
