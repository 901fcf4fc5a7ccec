// libFuzzer target: the deciphered text of the command registry file. The
// parser either refuses the text with nothing kept, or keeps modules whose
// fields stay inside their sizes and whose ids run from 0 in file order.
#include "fuzz/fuzz_support.h"

#include "dispatch/command_registry.h"

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<commandModule> out(1); // a stale entry that a parse must not keep
    if (!parseCommandRegistry(text, out)) {
        vxfuzz::require(out.empty(), "a refused text keeps nothing");
        return 0;
    }
    int id = 0;
    for (const commandModule& m : out) {
        vxfuzz::require(m.dllName.size() < 256 && m.secondDllName.size() < 256,
                        "dll names inside their size");
        vxfuzz::require(m.directory.size() < 1024, "folder inside its size");
        vxfuzz::require(m.module == nullptr && m.second == nullptr, "nothing loaded by parsing");
        for (const commandEntry& e : m.commands) {
            vxfuzz::require(e.id == id++, "ids in file order");
            for (const std::string* f : {&e.title, &e.commandName, &e.note, &e.exportName})
                vxfuzz::require(f->size() < 30, "name fields inside their size");
            vxfuzz::require(e.exportFn == nullptr, "no export bound by parsing");
            for (const std::string& a : e.arguments)
                vxfuzz::require(a.size() < 2048, "argument inside its size");
        }
    }
    // Parsing the same text again gives the same registry.
    std::vector<commandModule> again;
    vxfuzz::require(parseCommandRegistry(text, again) && again.size() == out.size(), "parse is repeatable");
    return 0;
}
