#pragma once
// The modules that commands have loaded, and the binding step every module
// command runs before it calls its export. A module once bound stays loaded
// until the process ends; only a missing export frees the load that found it
// missing. Used by the command executor alone (its busy flag keeps it single),
// so the list has no lock.

#include "platform/module/module.h"

#include <string>
#include <vector>

class moduleList {
  public:
    // Position of the new entry; -1 for a null handle (nothing added).
    int add(plat::ModuleHandle handle);
    // The handle at that position; null past the tail or for a negative position.
    plat::ModuleHandle get(int index) const;
    // Unlinks the entry and frees its library (text 121 when that fails; the
    // entry goes all the same). A position past the tail or negative changes nothing.
    // Later entries move one position forward.
    void remove(int index);
    // Forgets every entry without freeing the libraries (at exit: modules stay
    // mapped until the process ends).
    void clear();
    // Position of the tail (0 for an empty list).
    int lastIndex() const { return handles_.empty() ? 0 : static_cast<int>(handles_.size()) - 1; }
    int count() const { return static_cast<int>(handles_.size()); }

  private:
    std::vector<plat::ModuleHandle> handles_;
};

// The companion's one list.
moduleList& theModuleList();

// Binds `exportName` of `moduleName` for one command body: nothing when
// `cachedIndex` is not -1; else loads the module by its bare name (the
// program's folder first), adds it to `list` and looks the export up. A module
// that cannot be loaded shows the module-load box (text 108); an export that
// cannot be found (or a failed load) shows text 123, removes the entry again
// and leaves `cachedIndex` -1, so the next run tries anew. True when bound.
// With `later`, the boxes wait for tellBindFailure: a command that holds
// something of the user's settles it first, so a CAD closed at the box
// keeps the drawing whole.
struct BindFailure {
    bool failed = false;
    bool moduleMissing = false;
    std::string module;
    int error = 0; // errno of the failed load
};
bool bindExport(moduleList& list, const char* moduleName, const char* exportName, int& cachedIndex,
                void*& cachedExport, BindFailure* later = nullptr);
void tellBindFailure(const BindFailure& failure);
