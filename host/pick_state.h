#pragma once
// Set while a point request or an object selection waits for the user: the
// WATCH poller then drops status numbers instead of showing them.

#include <atomic>

extern std::atomic<unsigned char> pickInProgress;

// Sets pickInProgress for the lifetime of the scope.
class PickInProgressScope {
  public:
    PickInProgressScope() { pickInProgress = 1; }
    ~PickInProgressScope() { pickInProgress = 0; }
    PickInProgressScope(const PickInProgressScope&) = delete;
    PickInProgressScope& operator=(const PickInProgressScope&) = delete;
};
