#include "modules/drenix/water/tracked_object.h"

#include "platform/dialog/afxwin.h"

#include <algorithm>
#include <vector>

namespace drenix {
namespace {

// Entries in registration order; a removed entry leaves a hole that the
// next compaction closes, so removal is constant-time (it searched and
// erased from the middle before: 17 % of a 10,000-pipe calculation).
struct Registry {
    std::vector<TrackedObject*> entries;
    std::size_t holes = 0;
    // Bumped by clearTrackedObjects: older entries are strangers.
    unsigned generation = 0;

    void compact() {
        if (holes == 0)
            return;
        std::erase(entries, nullptr);
        holes = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i]->setSlot(i);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

TrackedObject::TrackedObject(const char* className, const void* object)
    : className_(className ? className : ""), object_(object) {
    Registry& r = registry();
    slot_ = r.entries.size();
    generation_ = r.generation;
    r.entries.push_back(this);
}

TrackedObject::~TrackedObject() {
    Registry& r = registry();
    if (generation_ != r.generation || slot_ >= r.entries.size() || r.entries[slot_] != this) {
        plat::AfxMessageBox("shouldn't get here", plat::MB_OK);
        return;
    }
    r.entries[slot_] = nullptr;
    ++r.holes;
    // Closed once half the array is holes: amortised constant time.
    if (r.holes > 64 && r.holes * 2 > r.entries.size())
        r.compact();
}

std::size_t trackedObjectCount() {
    const Registry& r = registry();
    return r.entries.size() - r.holes;
}

const TrackedObject* trackedObjectAt(std::size_t i) {
    Registry& r = registry();
    r.compact();
    return i < r.entries.size() ? r.entries[i] : nullptr;
}

bool isTrackedObject(const void* object) {
    // A map per address cost a tenth of a large calculation to keep; the
    // question is rare.
    const Registry& r = registry();
    return std::any_of(r.entries.begin(), r.entries.end(),
                       [object](const TrackedObject* e) { return e && e->object() == object; });
}

void clearTrackedObjects() {
    Registry& r = registry();
    r.entries.clear();
    r.entries.shrink_to_fit();
    r.holes = 0;
    ++r.generation;
}

} // namespace drenix
