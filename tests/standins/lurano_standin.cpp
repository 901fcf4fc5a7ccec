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

// The colour choice: code 0 describes an ACI number (text, COLORREF; ByLayer
// and 7 share white), codes 1 to 4 give VORNEX_LURANO_COLOR (none when
// unset), code 5 names the other-colour entry.
extern "C" __attribute__((visibility("default"))) bool extensionColorProc(void*, int code, int* aci,
                                                                          int* value, char* text, int size) {
    static const int rgb[] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
    switch (code) {
    case 0:
        *value = *aci == 256 ? 0xFFFFFF : *aci >= 0 && *aci <= 7 ? rgb[*aci] : 0x808080 + *aci;
        std::snprintf(text, static_cast<size_t>(size), *aci == 256 ? "DleHladiny" : "Barva %d", *aci);
        return true;
    case 1:
    case 2:
    case 3:
    case 4: {
        const char* chosen = std::getenv("VORNEX_LURANO_COLOR");
        if (!chosen)
            return false;
        *aci = std::atoi(chosen);
        return true;
    }
    case 5:
        std::snprintf(text, static_cast<size_t>(size), "Jiná barva...");
        return true;
    default:
        return false;
    }
}
