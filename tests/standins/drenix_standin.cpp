// A stand-in of the drenix module's Tzb2Manager: fills the byte block with
// "TZB|" and the database's path, records each call in the file that
// VX_DRENIX_LOG names, and answers as VX_DRENIX_ANSWER says ("fail": 1 and
// nothing, "empty": 0 and an empty block; else 0 and the block).

#include "common/module_export.h"
#include "varnadb/tzb_database.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

VX_MODULE_EXPORT int Tzb2Manager(tzbDatabase::Database* database, vxmodule::ByteBlock& block) {
    const std::string path = database ? database->GetPathName() : "";
    if (const char* log = std::getenv("VX_DRENIX_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "Tzb2Manager %s %u\n", path.c_str(), block.count);
            std::fclose(f);
        }
    const char* answer = std::getenv("VX_DRENIX_ANSWER");
    if (answer && std::strcmp(answer, "fail") == 0)
        return 1;
    if (answer && std::strcmp(answer, "empty") == 0)
        return 0;
    const std::string bytes = "TZB|" + path;
    block.data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (!block.data)
        return 1;
    std::memcpy(block.data, bytes.data(), bytes.size());
    block.capacity = block.count = static_cast<std::uint32_t>(bytes.size());
    return 0;
}
VX_CHECK_EXPORT(Tzb2Manager, Tzb2ManagerExport);
