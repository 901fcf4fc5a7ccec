// A stand-in of the help launcher "vxhelp.dll": records every request in
// <runtime root>/help.log ("<topic>|<command>|<data>|<1 when the topic's file
// exists>") and answers 1 when the file exists, 0 otherwise.

#include "platform/fs/files.h"
#include "platform/runtime/runtime.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" __attribute__((visibility("default"))) std::uintptr_t
vxHtmlHelp(std::uint64_t, const char* topic, unsigned command, std::uintptr_t data) {
    std::string t = topic ? topic : "";
    std::string file = t.substr(0, t.find("::"));
    bool exists = !file.empty() && plat::fs::isFile(file);
    std::ofstream(plat::runtimeRoot() / "help.log", std::ios::app)
        << t << '|' << command << '|' << data << '|' << (exists ? 1 : 0) << '\n';
    return exists ? 1 : 0;
}
