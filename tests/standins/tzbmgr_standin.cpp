// A stand-in of the building-services manager program (TZBMGR.EXE): shows
// its window, publishes it in the named mapping and creates the named event
// as the manager does, and records its start and every WM_COPYDATA packet in
// the file that VX_TZBMGR_LOG names ("start <arguments>", then "<kind in hex>
// <byte count> <bytes>"). With VX_TZBMGR_REFUSE set it refuses the first
// packet of kind 0x7D3E5001 it gets. It ends on WM_QUIT, or after a minute.

#include "platform/named/named.h"
#include "platform/shm/shared_memory.h"
#include "platform/window/window.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool refusedOnce = false;

void record(const std::string& line) {
    if (const char* log = std::getenv("VX_TZBMGR_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
}

plat::LRESULT managerProc(plat::HWND h, plat::UINT message, plat::WPARAM w, plat::LPARAM l) {
    if (message != plat::WM_COPYDATA)
        return plat::defWindowProc(h, message, w, l);
    const auto* cds = reinterpret_cast<const plat::COPYDATASTRUCT*>(l);
    if (cds->dwData == 0x7D3E5001 && std::getenv("VX_TZBMGR_REFUSE") && !refusedOnce) {
        refusedOnce = true;
        record("refused 7d3e5001");
        return 0;
    }
    std::string bytes(static_cast<const char*>(cds->lpData), cds->cbData);
    for (char& c : bytes)
        if (c == '\0')
            c = '~';
    char head[64];
    std::snprintf(head, sizeof head, "%llx %u ", static_cast<unsigned long long>(cds->dwData), cds->cbData);
    record(head + bytes);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string start = "start";
    for (int i = 1; i < argc; ++i)
        start += std::string(" ") + argv[i];
    record(start);
    plat::WNDCLASS cls{"TZBMGR", managerProc, 0};
    plat::registerClass(cls);
    const plat::HWND window = plat::createWindowEx(0, "TZBMGR", "Správce TZB",
                                                   plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 400, 300, 0);
    auto mapping = plat::SharedMemory::create("TSVX_TZBMGR_HWND_FILE", 256);
    if (!window || !mapping)
        return 2;
    const std::uint64_t handle = window;
    std::memcpy(mapping->data(), &handle, sizeof handle);
    auto event = plat::NamedEvent::create("TSVX_TZBMGR_HWND_EVENT", true, true);
    if (!event)
        return 2;
    plat::setTimer(0, 0, 60000,
                   [](plat::HWND, plat::UINT, plat::UINT_PTR, std::uint32_t) { plat::postQuitMessage(0); });
    plat::MSG m;
    while (plat::getMessage(m) > 0)
        plat::dispatchMessage(m);
    return 0;
}
