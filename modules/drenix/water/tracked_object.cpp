#include "modules/drenix/water/tracked_object.h"

#include "platform/dialog/afxwin.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace drenix {
namespace {

// Entries in registration order; a removed entry leaves a hole that the
// next compaction closes, so removal is constant-time (it searched and
// erased from the middle before: 17 % of a 10,000-pipe calculation).
struct Registry {
    std::vector<TrackedObject*> entries;
    std::size_t holes = 0;
    // Live entries per object address.
    std::unordered_map<const void*, std::size_t> live;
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
    ++r.live[object_];
}

TrackedObject::~TrackedObject() {
    Registry& r = registry();
    if (generation_ != r.generation || slot_ >= r.entries.size() || r.entries[slot_] != this) {
        plat::AfxMessageBox("shouldn't get here", plat::MB_OK);
        return;
    }
    r.entries[slot_] = nullptr;
    ++r.holes;
    if (auto it = r.live.find(object_); it != r.live.end() && --it->second == 0)
        r.live.erase(it);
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
    return registry().live.count(object) != 0;
}

void clearTrackedObjects() {
    Registry& r = registry();
    r.entries.clear();
    r.entries.shrink_to_fit();
    r.live.clear();
    r.holes = 0;
    ++r.generation;
}

} // namespace drenix
