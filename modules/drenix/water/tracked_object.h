#pragma once
// The registry of live calculation objects: every scheme, element, node,
// branch, audit entry and end-item list of the water-supply calculation
// holds one entry for its lifetime, so that a stale pointer can be told
// from a live one. One module-wide array; registering and removing take
// constant time (amortised), the rare question whether an address is live a
// scan. Main thread only.

#include <cstddef>
#include <string_view>

namespace drenix {

class TrackedObject {
  public:
    // `className` is a literal: it is kept, not copied.
    TrackedObject(const char* className, const void* object);
    ~TrackedObject();
    TrackedObject(const TrackedObject&) = delete;
    TrackedObject& operator=(const TrackedObject&) = delete;

    std::string_view className() const { return className_; }
    const void* object() const { return object_; }
    // The entry's place in the registry (the registry's business).
    void setSlot(std::size_t slot) { slot_ = slot; }

  private:
    const char* className_;
    const void* object_;
    std::size_t slot_ = 0;
    unsigned generation_ = 0;
};

// The live entries, oldest first.
std::size_t trackedObjectCount();
const TrackedObject* trackedObjectAt(std::size_t i);
// True while an object with that address is registered.
bool isTrackedObject(const void* object);
// Forgets every entry (module unload).
void clearTrackedObjects();

} // namespace drenix
