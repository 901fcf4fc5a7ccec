#include "cad/cad_install.h"

#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "platform/runtime/runtime.h"
#include "platform/text/cp1250.h"

#include <fstream>

namespace fs = std::filesystem;

namespace vxcad {
namespace {

// The support files of the build (bin/support) into a folder; none built: nothing to copy.
bool copySupportFiles(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return true;
    fs::create_directories(to, ec);
    for (const auto& entry : fs::directory_iterator(from, ec)) {
        fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            if (error)
                *error = "copy " + entry.path().string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

// A program must be a file of its own in its folder (it finds its settings
// beside its real path), and a copy, never a hard link: whatever is later
// copied over the installed file (another program in its place) would write
// through into the build's binary. What was there goes first, so an older
// install's link is replaced, not written through.
bool copyProgram(const fs::path& from, const fs::path& to, std::string* error) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::remove(to, ec);
    ec.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        if (error)
            *error = "copy " + from.string() + " -> " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

void setKey(std::vector<std::pair<std::string, std::string>>& keys, const std::string& k,
            const std::string& v) {
    for (auto& [name, value] : keys)
        if (plat::fs::equalsNoCase(name, k)) {
            value = v;
            return;
        }
    keys.emplace_back(k, v);
}

bool writeIni(const fs::path& file, const char* section,
              const std::vector<std::pair<std::string, std::string>>& keys, std::string* error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[" << section << "]\r\n";
    for (const auto& [k, v] : keys)
        out << k << "=" << v << "\r\n";
    if (!out) {
        if (error)
            *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool reg(plat::reg::Hive hive, const std::string& key, const std::string& name, const std::string& value,
         std::string* error) {
    plat::reg::Key k;
    if (plat::reg::Key::create(hive, key, plat::reg::keyAllAccess, k) != plat::reg::errorSuccess ||
        k.setString(name, value) != plat::reg::errorSuccess) {
        if (error)
            *error = "registry " + key + "\\" + name;
        return false;
    }
    return true;
}

} // namespace

std::optional<Installed> installSession(const InstallOptions& o, std::string* error) {
    Installed in;
    const fs::path root = plat::runtimeRoot();
    using plat::reg::Hive;
    // The CAD's installation and profile, where the companion reads them.
    if (!reg(Hive::LocalMachine, o.acadRegPath, "Location", o.location, error) ||
        !reg(Hive::LocalMachine, o.acadRegPath, "ProductName", o.productName, error) ||
        !reg(Hive::CurrentUser, o.acadRegPath, "RoamableRootFolder",
             plat::fs::shellFolderPath(plat::fs::ShellFolder::AppData) +
                 "\\Autodesk\\AutoCAD LT 2013\\R18\\enu",
             error) ||
        !reg(Hive::CurrentUser, o.acadRegPath + "\\Profiles", "", o.profileName, error) ||
        !reg(Hive::CurrentUser, o.acadRegPath + "\\Profiles\\" + o.profileName + "\\General", "ACAD", "",
             error) ||
        !reg(Hive::CurrentUser, o.acadRegPath + "\\FixedProfile\\General", "BUSY", "0", error))
        return std::nullopt;

    // The CAD program at "Location" under the name the companion starts.
    const fs::path cadFolder = plat::fs::toNative(o.location);
    in.cadProgram = cadFolder / "ACADLT.EXE";
    if (!copyProgram(o.buildBin / "vxcad", in.cadProgram, error))
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> cad = {{"RegPath", o.acadRegPath}};
    for (const auto& [k, v] : o.cadSettings)
        setKey(cad, k, v);
    in.journal = root / "vxcad" / "journal.log";
    for (const auto& [k, v] : cad)
        if (plat::fs::equalsNoCase(k, "Journal"))
            in.journal = plat::fs::resolve(v);
    if (!writeIni(cadFolder / "vxcad.ini", "CAD", cad, error))
        return std::nullopt;
    // The CAD's support files (linetypes, hatch patterns, shapes) in its Support folder.
    if (!copySupportFiles(o.buildBin / "support", cadFolder / "Support", error))
        return std::nullopt;

    if (o.withCompanion) {
        in.programFolder = root / "program";
        in.companion = in.programFolder / "vornexlt";
        std::error_code ec;
        fs::create_directories(in.programFolder, ec);
        if (o.copyCompanionProgram && !copyProgram(o.buildBin / "vornexlt", in.companion, error))
            return std::nullopt;
        for (const char* f : {"vornexlt.vxr", "vxHook.DLL"}) {
            if (!o.copyCompanionProgram)
                break;
            std::error_code ec;
            if (fs::exists(o.buildBin / f, ec) && !copyProgram(o.buildBin / f, in.programFolder / f, error))
                return std::nullopt;
        }
        std::vector<std::pair<std::string, std::string>> config = {
            {"AcadRegPath", o.acadRegPath},
            {"VornexRegPath", "Software\\Tessaro\\Vornex LT"},
            {"Install", "2D"},
            {"UseUserProfiles", "0"},
            {"VornexDatPath", "Tessaro\\Vornex LT"},
            {"Version2D", "15.1"},
            {"VersionTZB", "0"}};
        for (const auto& [k, v] : o.configSettings)
            setKey(config, k, v);
        if (!writeIni(in.programFolder / "config.ini", "SETTINGS", config, error))
            return std::nullopt;
        // The settings folder of the companion's profile (the common data folder), as its setup leaves it.
        fs::create_directories(
            plat::fs::toNative(plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) +
                               "\\Tessaro\\Vornex LT\\DAT"),
            ec);
        // Its own copies of the support files in the data folder's "Slb".
        if (!copySupportFiles(
                o.buildBin / "support",
                plat::fs::toNative(plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) +
                                   "\\Tessaro\\Vornex LT\\Slb"),
                error))
            return std::nullopt;
    }
    return in;
}

} // namespace vxcad
