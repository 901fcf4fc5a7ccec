// A small library that tests load under the names of other programs: as the
// second host program "VORNEX2D.ARX" (a module API table of its own), as a
// library loaded beside the host, and as the help library "vxhelp.dll".

#include <cstdint>
#include <cstring>

namespace {

void* table[1158];
const char* appTitle() {
    return "Fake ARX host";
}
char lastTopic[256];

} // namespace

extern "C" {

__attribute__((visibility("default"))) void** GetExport2D() {
    static bool filled = [] {
        table[94] = reinterpret_cast<void*>(&appTitle);
        return true;
    }();
    (void)filled;
    return table;
}

// Empties (0) or restores (1) the application-title slot.
__attribute__((visibility("default"))) void fakeSetTitleSlot(int on) {
    table[94] = on ? reinterpret_cast<void*>(&appTitle) : nullptr;
}

// The help launcher's export: remembers the topic and answers data + command.
__attribute__((visibility("default"))) std::uintptr_t vxHtmlHelp(std::uint64_t, const char* topic,
                                                                 unsigned command, std::uintptr_t data) {
    std::strncpy(lastTopic, topic ? topic : "", sizeof lastTopic - 1);
    return data + command;
}

__attribute__((visibility("default"))) const char* fakeLastHelpTopic() {
    return lastTopic;
}
}
