#include "modules/drenix/water/conduit_scheme.h"

#include <algorithm>

namespace drenix {

void ConduitAudit::addElementProblem(ConduitElement* element, int code) {
    bool known = std::any_of(elementProblems_.begin(), elementProblems_.end(),
                             [&](const ElementProblem& p) { return p.element == element && p.code == code; });
    if (!known)
        elementProblems_.push_back({element, code});
}

ConduitScheme::ConduitScheme() : tracked_("ConduitScheme", this) {
    exactTol.setEqualPoint(1e-6);
    exactTol.setEqualVector(1e-6);
}

ConduitScheme::~ConduitScheme() {
    audit.clear();
    for (ConduitItem* item : items)
        delete item;
    for (ConduitPipe* pipe : pipes)
        delete pipe;
}

} // namespace drenix
