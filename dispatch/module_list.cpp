/*
 * Loads modules at run time, looks up one export in each, and keeps the handles in a list
 * addressed by index. bindExport drives the path: load, add, look up, and on failure remove the
 * entry again. Failures are either shown at once or handed back to the caller, who can pass them
 * to tellBindFailure later.
 */
#include "dispatch/module_list.h"

#include "host/errors.h"
#include "host/host_lookup.h"
#include "platform/msgbox/msgbox.h"

#include <cerrno>

namespace {

constexpr unsigned kFreeFailedText = 121;
constexpr unsigned kListExportMissingText = 123;

void informationBox(unsigned textId) {
    std::string text = LoadResCString(textId);
    std::string caption = QueryAppTitle();
    plat::messageBox(acadMainWindow, text.c_str(), caption.c_str(), plat::MB_OK | plat::MB_ICONINFORMATION);
}

} // namespace

int moduleList::add(plat::ModuleHandle handle) {
    if (!handle)
        return -1;
    handles_.push_back(handle);
    return static_cast<int>(handles_.size()) - 1;
}

plat::ModuleHandle moduleList::get(int index) const {
    if (index < 0 || index >= static_cast<int>(handles_.size()))
        return nullptr;
    return handles_[static_cast<std::size_t>(index)];
}

// Erasing moves later entries down: after remove(1) on three handles, old index 2 becomes 1.
void moduleList::remove(int index) {
    if (index < 0 || index >= static_cast<int>(handles_.size()))
        return;
    plat::ModuleHandle h = handles_[static_cast<std::size_t>(index)];
    handles_.erase(handles_.begin() + index);
    if (!plat::freeModule(h))
        informationBox(kFreeFailedText);
}

// Unlike remove, this drops the handles without calling freeModule.
void moduleList::clear() {
    handles_.clear();
}

moduleList& theModuleList() {
    static moduleList list;
    return list;
}

bool bindExport(moduleList& list, const char* moduleName, const char* exportName, int& cachedIndex,
                void*& cachedExport, BindFailure* later) {
    // Any value but -1 means already bound, so repeat calls skip the load.
    if (cachedIndex != -1)
        return true;
    BindFailure failure;
    plat::ModuleHandle h = plat::loadModule(moduleName ? moduleName : "");
    cachedIndex = list.add(h);
    if (cachedIndex >= 0) {
        cachedExport = plat::moduleSymbol(list.get(cachedIndex), exportName);
    } else {
        failure.moduleMissing = true;
        failure.module = moduleName ? moduleName : "";
        // Saved now because later calls may overwrite errno.
        failure.error = errno;
    }
    if (!cachedExport) {
        // After a failed load the index is -1 and remove ignores it; otherwise it is the entry
        // just appended, so no other index shifts.
        list.remove(cachedIndex);
        cachedIndex = -1;
        failure.failed = true;
        if (later)
            *later = failure;
        else
            tellBindFailure(failure);
        return false;
    }
    return true;
}

void tellBindFailure(const BindFailure& failure) {
    if (!failure.failed)
        return;
    // A missing module produces two messages, the load error and then the general one.
    if (failure.moduleMissing) {
        errno = failure.error;
        ModuleLoadErrorBox(failure.module.c_str(), plat::MB_ICONINFORMATION);
    }
    informationBox(kListExportMissingText);
}
