#include "common/tzb_database_path.h"

#include "platform/ini/profile.h"

namespace {

bool endsInSeparator(std::string_view s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

} // namespace

std::string tzbDatabasePath(std::string_view profileFolder, char letter) {
    std::string file(profileFolder);
    if (!endsInSeparator(file))
        file += '\\';
    file += "Dat\\VornexLT.Dat";
    std::string base = plat::ini::readValue(file, "TZBDBPATH", "DBPATH").value_or("C:\\");
    if (!endsInSeparator(base))
        base += '\\';
    const std::string key(1, letter);
    return base + plat::ini::readValue(file, "TZBDB", key).value_or(key + ".sqlite");
}
