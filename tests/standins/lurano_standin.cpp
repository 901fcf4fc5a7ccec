// Stand-in of the sibling layer-extension module LURANO.VRX: answers
// extensionLayerProc with fixed texts and records every call, one line
// "<code>" each, in <runtime root>/lurano.log. The layer choice (code 7)
// delivers VORNEX_LURANO_CHOICE ("?"-separated names) and reports none when
// it is unset; code 3 answers VORNEX_LURANO_LAYER_FIRST ("1": layers first).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t bufferSize = 4096;

void record(int code) {
    const char* root = std::getenv("VORNEX_ROOT");
    if (!root)
        return;
    std::string path = std::string(root) + "/lurano.log";
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%d\n", code);
        std::fclose(f);
    }
}

bool fill(void* buffer, const char* text) {
    std::strncpy(static_cast<char*>(buffer), text, bufferSize - 1);
    static_cast<char*>(buffer)[bufferSize - 1] = 0;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool extensionLayerProc(int code, void* a, void* b) {
    record(code);
    switch (code) {
    case 1:
        return fill(a, "*Aktuální*");
    case 2:
        return fill(a, "<Výběr hladin>");
    case 3: {
        const char* first = std::getenv("VORNEX_LURANO_LAYER_FIRST");
        *static_cast<int*>(a) = first && std::strcmp(first, "1") == 0;
        return true;
    }
    case 5:
        return fill(a, "Název hladiny obsahuje nepovolený znak nebo je delší než 32 znaků.");
    case 6:
        return fill(a, "Zadejte hladinu.");
    case 7: {
        const char* choice = std::getenv("VORNEX_LURANO_CHOICE");
        return choice && fill(b, choice);
    }
    case 8:
        return fill(a, "Název hladiny obsahuje nepovolený znak.");
    default:
        return false;
    }
}
