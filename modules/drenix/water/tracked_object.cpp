#include "modules/drenix/water/tracked_object.h"

#include "platform/dialog/afxwin.h"

#include <algorithm>
#include <vector>

namespace drenix {
namespace {

std::vector<TrackedObject*>& registry() {
    static std::vector<TrackedObject*> entries;
    return entries;
}

} // namespace

TrackedObject::TrackedObject(const char* className, const void* object)
    : className_(className ? className : ""), object_(object) {
    auto& r = registry();
    if (r.size() == r.capacity())
        r.reserve(r.size() + std::max<std::size_t>(8, std::min<std::size_t>(r.size(), 8192)));
    r.push_back(this);
}

TrackedObject::~TrackedObject() {
    auto& r = registry();
    auto it =
        std::find_if(r.begin(), r.end(), [this](const TrackedObject* e) { return e->object_ == object_; });
    if (it == r.end()) {
        plat::AfxMessageBox("shouldn't get here", plat::MB_OK);
        return;
    }
    r.erase(it);
}

std::size_t trackedObjectCount() {
    return registry().size();
}

const TrackedObject* trackedObjectAt(std::size_t i) {
    return i < registry().size() ? registry()[i] : nullptr;
}

bool isTrackedObject(const void* object) {
    const auto& r = registry();
    return std::any_of(r.begin(), r.end(),
                       [object](const TrackedObject* e) { return e->object() == object; });
}

void clearTrackedObjects() {
    registry().clear();
    registry().shrink_to_fit();
}

} // namespace drenix
