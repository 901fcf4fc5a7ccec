// The parts of the command text pipeline that meet the environment: the
// remap file, error boxes and the toolbar check at start-up.
#include "host/cmdline_text.h"

#include "host/host_lookup.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"

#include <sys/stat.h>

namespace {

// Module API slot of GetProfilePath: (flag, buffer, size) -> size - 1.
constexpr int slotGetProfilePath = 42;
using GetProfilePathFn = int (*)(int, char*, int);

std::string trimSeparators(std::string s) {
    while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return s;
}

} // namespace

bool RemapKeysFileChanged() {
    struct stat st;
    const auto native = plat::fs::resolve(remapKeyTable.file.string());
    if (::stat(native.c_str(), &st) != 0) return true;
    long long t = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    if (t > remapKeyTable.lastWrite) {
        remapKeyTable.lastWrite = t;
        return true;
    }
    return false;
}

void LoadRemapKeys() {
    if (remapKeyTable.file.empty()) {
        void** api = FindExport2D();
        if (!api || !api[slotGetProfilePath]) return;
        char buf[4096] = {};
        reinterpret_cast<GetProfilePathFn>(api[slotGetProfilePath])(0, buf, sizeof buf);
        std::string folder = trimSeparators(buf);
        if (folder.empty()) return;
        remapKeyTable.file = folder + "\\DAT\\RemapKey.map";
    }
    if (!RemapKeysFileChanged()) return;
    remapKeyTable.entries.clear();
    const std::string file = remapKeyTable.file.string();
    for (int n = 0;; ++n) {
        char value[256] = {};
        std::string key = std::to_string(n);
        plat::ini::getString(file, "REMAP_KEYS", key.c_str(), "", value, sizeof value);
        if (!value[0]) break;
        remapKeyTable.entries.emplace_back(value);
    }
}

extern "C" void err_message(const char* text) {
    if (!text) return;
    std::string caption = QueryAppTitle();
    plat::messageBox(acadMainWindow, text, caption.c_str(), plat::MB_OK | plat::MB_ICONERROR);
}
