#pragma once
// A session of the module Drenix.vrx against the stand-in CAD: the installed
// companion with the module, its resources, WIZARD.DLL and the database
// library beside it, the sample databases where the profile says, the
// profile's building-services settings files, and a signed command registry
// whose commands run the module's exports from a menu pick.

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "tests/e2e/cad_session_testing.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// The riser section's line of the command registry: "Řez kanalizací" runs the export Drenix.
inline const char* const kRiserSectionEntry = ":\xD8\x65z kanalizac\xED:VXDRENIX::Drenix:";

// The CAD's user of a riser section: the drawing stamped as initialised in
// millimetres at 1:50, the registry command picked, everything selected,
// `basePoint` answering the base point's prompt, the sheet's defaults. The
// user closes the CAD at the command's end: its group's end seen and no
// group open any more (an end the CAD refused goes once more).
inline std::string riserSectionUser(const std::string& basePoint = "point 40000,0\n") {
    return "waitlink\n"
           "type _USERR1\\n1511.2002\\n_USERR5\\n1000\\n_USERI1\\n50\\n\n"
           "pick VXDRENIX\n"
           "waitprompt\n"
           "string _ALL\n"
           "string \n"
           "waitprompt\n" +
           basePoint +
           "waitfor _.undo _end\n"
           "waitgroups 0\n"
           "close\n";
}

// The lines of a reader's printout that start with `kind` and a blank, without them.
inline std::vector<std::string> printedFacts(const std::string& text, const std::string& kind) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind + " ", 0) == 0)
            out.push_back(line.substr(kind.size() + 1));
    return out;
}

class DrenixCadSession {
  public:
    // `registryLines`: the command lines of the module's registry entry, each
    // ":title:COMMAND::Export:"; `profileFiles`: the profile's settings files too.
    void install(const std::string& user, const std::vector<std::string>& registryLines,
                 bool profileFiles = true) {
        namespace fs = std::filesystem;
        ASSERT_NO_FATAL_FAILURE(installForCompanionProgram(writeFile(root_.path() / "user.txt", user), in_));
        ASSERT_NO_FATAL_FAILURE(installModule(in_, {}));
        const fs::path dat = plat::fs::resolve(profileFolder() + "\\DAT");
        fs::create_directories(dat);
        for (const char* file : {"TZB_LIN.DAT", "TZB_SET.DAT", "TZB.INI"})
            if (profileFiles)
                fs::copy_file(vxtest::buildDir() / "data" / "tzb" / "DAT" / file, dat / file,
                              fs::copy_options::overwrite_existing);
        const fs::path key = root_.path() / "keys" / "private.pem",
                       pub = root_.path() / "keys" / "public.key";
        fs::create_directories(key.parent_path());
        fs::permissions(key.parent_path(), fs::perms::owner_all);
        regsign({"keygen", key.string(), pub.string()});
        regsign({"setting", pub.string(), (in_.programFolder / "config.ini").string()});
        std::string text = "; modul Drenix\r\nDrenix.vrx\r\n";
        for (const std::string& line : registryLines)
            text += line + "\r\n";
        const fs::path plain = writeFile(root_.path() / "regCmds.txt", text);
        const fs::path file = plat::fs::toNative(profileFolder() + "\\regCmds.dat");
        fs::create_directories(file.parent_path());
        regsign({"sign", key.string(), plain.string(), file.string()});
    }
    // Drenix.vrx, its resources, WIZARD.DLL, the database library and `more`
    // of the build's programs beside the installed companion; the sample
    // databases where the profile says.
    static void installModule(const vxcad::Installed& in, std::initializer_list<const char*> more) {
        namespace fs = std::filesystem;
        const fs::path bin = vxtest::buildDir() / "bin";
        for (const char* file : {"Drenix.vrx", "Drenix.vxr", "WIZARD.DLL", "varnadb.dll"})
            fs::copy_file(bin / file, in.programFolder / file);
        for (const char* file : more)
            fs::copy_file(bin / file, in.programFolder / file);
        ASSERT_TRUE(plat::fs::createDirectories("C:\\TZB"));
        for (char c : {'Z', 'E', 'T', 'V'})
            fs::copy_file(vxtest::buildDir() / "data" / "tzb" / (std::string(1, c) + ".sqlite"),
                          plat::fs::resolve("C:\\TZB") / (std::string(1, c) + ".sqlite"));
        fs::create_directories(plat::fs::resolve(profileFolder() + "\\DAT"));
        ASSERT_TRUE(plat::ini::writeString(profileFolder() + "\\DAT\\VornexLT.Dat", "TZBDBPATH", "DBPATH",
                                           "C:\\TZB"));
    }
    // The common profile folder of the companion (no user profiles).
    static std::string profileFolder() {
        return plat::fs::shellFolderPath(plat::fs::ShellFolder::CommonAppData) + "\\Tessaro\\Vornex LT";
    }
    // Whether the CAD received a command text or a macro that starts with `head` (any letter case).
    bool received(const std::string& head) const {
        for (auto [kind, c] : vxcad::readJournal(in_.journal)) {
            if (kind != "cmd" && kind != "macro")
                continue;
            for (char& ch : c)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (c.rfind(head, 0) == 0)
                return true;
        }
        return false;
    }
    void run() { runCompanionProgram(in_, drawing_); }

    vxtest::TempRuntimeRoot root_;
    vxcad::Installed in_;
    std::filesystem::path drawing_ = root_.path() / "drawing.dxf";

  private:
    static void regsign(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(vxtest::buildDir() / "bin" / "vxregsign").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        EXPECT_EQ(vxtest::runProgram(argv, &out), 0) << out;
    }
};

} // namespace e2e
