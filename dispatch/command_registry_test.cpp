/*
 * Checks the command registry from plain text up to running an export. The text tests hand strings
 * straight to the parser and the blank trimmer. The SignedRegistry tests make a key pair with the
 * vxregsign program, sign registry text into a file and load it with the configured key. A
 * successful load fills the global commandRegistry, which the find, text, export and run functions
 * then read by command id, so a test has to load before it asks. The fixture empties that global
 * after each test.
 */
#include "dispatch/command_registry.h"
#include "dispatch/path_text.h"

#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"
#include "tests/support/child.h"
#include "tests/support/temp_root.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Returns the modules even when the parse was expected to fail, so a caller can check that a
// rejected text left nothing behind.
std::vector<commandModule> parse(std::string_view text, bool expectOk = true) {
    std::vector<commandModule> out;
    EXPECT_EQ(parseCommandRegistry(text, out), expectOk) << text;
    return out;
}

TEST(CommandRegistryText, ModulesCommandsAndArguments) {
    // Mixes the three line ends. The lone \r after the second comment must end that line, or the
    // command Druhy would vanish into the comment. The doubled backslashes reach the parser as \:
    // and \t, which it turns into a plain colon and a tab.
    auto r = parse("; moduly\r\n"
                   "  Prvni.vrx : Prvni.vxr : %VX%\\bin  \r\n"
                   "\t:Titulek:PRIKAZ:pozn:Export:a\\:b\\tc: :last:\n"
                   "\n"
                   "   ; komentar mezi prikazy\r"
                   ":Druhy:DRUHY::Export2\n"
                   "Druhy.vrx\n"
                   ":Treti:TRETI:x:E3:\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].dllName, "Prvni.vrx");
    EXPECT_EQ(r[0].secondDllName, "Prvni.vxr");
    EXPECT_EQ(r[0].directory, "%VX%\\bin");
    ASSERT_EQ(r[0].commands.size(), 2u);
    const commandEntry& c = r[0].commands[0];
    EXPECT_EQ(c.title, "Titulek");
    EXPECT_EQ(c.commandName, "PRIKAZ");
    EXPECT_EQ(c.note, "pozn");
    EXPECT_EQ(c.exportName, "Export");
    // An escaped colon does not separate; an empty argument is kept; a ':' at the end adds none.
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"a:b\tc", "", "last"}));
    // Its empty note still counts as a field, so Export2 stays in the export's place and is not
    // taken for the note.
    EXPECT_TRUE(r[0].commands[1].arguments.empty());
    // A module line with only its DLL name; ids run on into the second module.
    EXPECT_EQ(r[1].secondDllName, "");
    EXPECT_EQ(r[1].directory, "");
    ASSERT_EQ(r[1].commands.size(), 1u);
    EXPECT_EQ(r[0].commands[0].id, 0);
    EXPECT_EQ(r[0].commands[1].id, 1);
    // An id is a command's position in the whole registry, not in its module; the run test below
    // reaches the second module's only command by id 3 in this way.
    EXPECT_EQ(r[1].commands[0].id, 2);
    EXPECT_TRUE(r[1].commands[0].arguments.empty());
}

TEST(CommandRegistryText, EdgeCases) {
    // Text without a module is a valid registry with nothing in it, not an error.
    EXPECT_TRUE(parse("").empty());
    EXPECT_TRUE(parse("\n; jen komentar\n  \n").empty());
    // A fourth field of a module line rejects the whole registry.
    EXPECT_TRUE(parse("A.vrx\n:T:C::E\nB.vrx:b:c:d\n", false).empty());
    // A command line before any module line is read as a module line.
    auto r = parse(":Titulek:PRIKAZ\n:T:C::E\n");
    // The leading colon makes an empty first field, so the line splits into "", "Titulek" and
    // "PRIKAZ", just the three a module line may have. The line after it is then an ordinary
    // command of that module.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dllName, "");
    EXPECT_EQ(r[0].secondDllName, "Titulek");
    EXPECT_EQ(r[0].directory, "PRIKAZ");
    EXPECT_EQ(r[0].commands.size(), 1u);
    // Names longer than their fields are cut to 29 bytes.
    r = parse("M.vrx\n:" + std::string(40, 't') + ":C::E\n");
    EXPECT_EQ(r[0].commands[0].title, std::string(29, 't'));
}

// The trimming is done in place, hence the writable arrays. Blanks and tabs go from both ends
// while the one between x and y stays; text of blanks alone becomes empty and gives -1.
TEST(CommandRegistryText, TrimBlanks) {
    char a[] = " \t x y \t";
    EXPECT_EQ(trimBlanks(a), 3);
    EXPECT_STREQ(a, "x y");
    char b[] = " \t ";
    EXPECT_EQ(trimBlanks(b), -1);
    EXPECT_STREQ(b, "");
}

// A key pair made by the signing tool in a temporary root; registry files signed with it.
class SignedRegistry : public ::testing::Test {
  protected:
    // The order matters: the setting is made from the public key that keygen has just written, and
    // key() later reads it from config.ini. A fatal failure here keeps the test body from running
    // without keys.
    void SetUp() override {
        ASSERT_EQ(tool({"keygen", (root.path() / "priv.pem").string(), (root.path() / "pub.key").string()}),
                  0);
        ASSERT_EQ(tool({"setting", (root.path() / "pub.key").string(), configIni()}), 0);
        // The private half is its maker's alone.
        EXPECT_EQ(fs::status(root.path() / "priv.pem").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override { commandRegistry.clear(); }
    // Records a failure with the program's own output and also returns the code. Callers that
    // cannot go on without the result assert on it; sign() relies on the recorded failure alone.
    static int tool(std::vector<std::string> args) {
        args.insert(args.begin(), (vxtest::buildDir() / "bin" / "vxregsign").string());
        std::string out;
        int rc = vxtest::runProgram(args, &out);
        EXPECT_EQ(rc, 0) << out;
        return rc;
    }
    std::string configIni() const { return (root.path() / "config.ini").string(); }
    // A missing key is recorded as a failure and an empty one returned, so the test goes on to its
    // own checks instead of throwing.
    std::vector<std::byte> key() const {
        auto k = registryKey(configIni());
        EXPECT_TRUE(k.has_value());
        return k.value_or(std::vector<std::byte>{});
    }
    // Leaves the plain text beside the signed file as name + ".txt", which the test of a foreign
    // key signs again. The stream is a temporary, closed at the end of its statement, so the tool
    // finds the whole text on disk.
    std::string sign(const std::string& text, const std::string& name = "regCmds.dat") {
        fs::path plain = root.path() / (name + ".txt"), out = root.path() / name;
        std::ofstream(plain, std::ios::binary) << text;
        tool({"sign", (root.path() / "priv.pem").string(), plain.string(), out.string()});
        return out.string();
    }
    static std::vector<char> bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces the whole file, so a test can write one variant after another to the same path
    // without remains of a longer one.
    static void write(const std::string& path, const std::vector<char>& data) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(data.data(), static_cast<long>(data.size()));
    }

    vxtest::TempRuntimeRoot root;
};

TEST_F(SignedRegistry, ReadAcrossBlocksAndFoundByNameOrTitle) {
    // Long enough for several blocks, with a chunk boundary inside a line.
    std::string text = "; registr\nVxProbe.vrx\n";
    // Ten lines of 39 bytes and thirty of 41, with the 22 bytes before them, make 1642 bytes of
    // text, well over four blocks of 256.
    for (int i = 0; i < 40; ++i)
        text += ":Sonda " + std::to_string(i) + ":SONDA" + std::to_string(i) + ":poznamka:ProbeArgs:arg\n";
    std::string file = sign(text);
    EXPECT_EQ(bytes(file).size() % 256, 0u);
    EXPECT_GT(bytes(file).size(), 256u * 4);
    ASSERT_TRUE(loadCommandRegistry(file.c_str(), key()));
    ASSERT_EQ(commandRegistry.size(), 1u);
    EXPECT_EQ(commandRegistry[0].commands.size(), 40u);
    // The search ignores case and takes either name: "sonda17" meets the command name SONDA17,
    // "SONDA 39" the title "Sonda 39". The result is the id, or -1 when nothing matches.
    EXPECT_EQ(findRegisteredCommand("sonda17"), 17);
    EXPECT_EQ(findRegisteredCommand("SONDA 39"), 39);
    EXPECT_EQ(findRegisteredCommand("nic"), -1);
    // The second argument picks the text: 1 the title, 0 the command name. An id outside the
    // registry gives an empty string, not null, here and for the export name.
    EXPECT_STREQ(registeredCommandText(17, 1), "Sonda 17");
    EXPECT_STREQ(registeredCommandText(17, 0), "SONDA17");
    EXPECT_STREQ(registeredCommandText(99, 1), "");
    EXPECT_STREQ(registeredCommandExport(3), "ProbeArgs");
    EXPECT_STREQ(registeredCommandExport(-1), "");
}

TEST_F(SignedRegistry, DamagedWronglySignedAndOddFilesAreRefusedWhole) {
    std::string good = sign("M.vrx\n:T:C::E\n");
    // A good load comes first so that the refusal below has something to clear.
    ASSERT_TRUE(loadCommandRegistry(good.c_str(), key()));
    EXPECT_EQ(commandRegistry.size(), 1u);

    std::vector<char> data = bytes(good);
    std::vector<char> damaged = data;
    // Flips a single bit inside the first block.
    damaged[100] ^= 0x20;
    std::string path = (root.path() / "damaged.dat").string();
    write(path, damaged);
    EXPECT_FALSE(loadCommandRegistry(path.c_str(), key()));
    // A refused file also takes away the commands loaded before it; the old registry does not stay
    // in use.
    EXPECT_TRUE(commandRegistry.empty());

    // A size that is not a multiple of the block size.
    std::vector<char> longer = data;
    longer.push_back('x');
    write(path, longer);
    // Loaded again because the last refusal left the registry empty, and the check for emptiness
    // below would otherwise prove nothing.
    ASSERT_TRUE(loadCommandRegistry(good.c_str(), key()));
    EXPECT_FALSE(loadCommandRegistry(path.c_str(), key()));
    EXPECT_TRUE(commandRegistry.empty());

    // Signed with another key than the configured one.
    fs::create_directories(root.path() / "other");
    ASSERT_EQ(
        tool({"keygen", (root.path() / "other/priv.pem").string(), (root.path() / "other/pub.key").string()}),
        0);
    // The same text that the good file was signed from, so only the signer differs.
    fs::path plain = root.path() / "regCmds.dat.txt";
    ASSERT_EQ(tool({"sign", (root.path() / "other/priv.pem").string(), plain.string(), path}), 0);
    EXPECT_FALSE(loadCommandRegistry(path.c_str(), key()));

    // A missing file; an empty file is an empty registry.
    EXPECT_FALSE(loadCommandRegistry((root.path() / "none.dat").string().c_str(), key()));
    write(path, {});
    EXPECT_TRUE(loadCommandRegistry(path.c_str(), key()));
    EXPECT_TRUE(commandRegistry.empty());
    // A damaged key.
    std::vector<std::byte> k = key();
    // The file is the good one, so the shortened key alone must cause the refusal.
    k.resize(10);
    EXPECT_FALSE(loadCommandRegistry(good.c_str(), k));
}

TEST_F(SignedRegistry, TheBuiltInKeyWhenNoneIsConfigured) {
    std::string error;
    plat::ResourceHandle res = plat::loadResourceModule(vxtest::buildDir() / "bin" / "vornexlt.vxr", &error);
    ASSERT_NE(res, nullptr) << error;
    // With no such configuration file, registryKey falls back to the key in the current resource
    // module. The previous module is put back before the assertions, so a failing one cannot leave
    // this module current for later tests.
    plat::ResourceHandle previous = plat::setCurrentResourceModule(res);
    auto builtIn = registryKey((root.path() / "no-config.ini").string());
    plat::setCurrentResourceModule(previous);
    ASSERT_TRUE(builtIn.has_value());
    std::ifstream in(vxtest::sourceDir() / "resources/vornexlt.vxr/binary/300.key", std::ios::binary);
    std::vector<char> source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The sizes must agree first, or memcmp could read past the end of the shorter key.
    ASSERT_EQ(builtIn->size(), source.size());
    EXPECT_EQ(std::memcmp(builtIn->data(), source.data(), source.size()), 0);
    // The configured key wins over the built-in one.
    EXPECT_EQ(registryKey(configIni()), key());
    // Were the two keys equal, the comparison above could not tell which of them had been taken.
    EXPECT_NE(*builtIn, key());
}

TEST_F(SignedRegistry, RunsTheExportWithItsArgumentsAndReportsWhatIsMissing) {
    fs::path bin = vxtest::buildDir() / "bin";
    std::string out = (root.path() / "args.txt").string();
    // The ids in the margin count through both modules. ProbeArgs gets the output path as its
    // first argument and writes its arguments there, one on each line.
    std::string text = "VxProbe.vrx::" + bin.string() + "\n" +            // the module's own folder
                       ":Sonda:SONDA::ProbeArgs:" + out + ":a\\:b\n" +    // 0
                       ":Chybi:CHYBI::NoSuchExport\n" +                   // 1
                       ":Selze:SELZE::ProbeArgs:" + out + ":fail\n" +     // 2
                       "Nenalezeny.vrx::" + root.path().string() + "\n" + // no such module
                       ":Nic:NIC::Export\n";                              // 3
    std::string file = sign(text);
    ASSERT_TRUE(loadCommandRegistry(file.c_str(), key()));
    // The export's own result comes back. The file then shows both arguments in order, the escaped
    // a\:b as a:b.
    EXPECT_EQ(runRegisteredCommand(0), 2);
    std::ifstream in(out);
    std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, out + "\na:b\n");
    EXPECT_TRUE(plat::readMessageBoxRecords().empty());

    // An export that fails and an id that does not exist both give 0 and show no message. They run
    // before the two commands that do, so the box count below would reveal a message from either.
    EXPECT_EQ(runRegisteredCommand(2), 0);  // the export gave -1
    EXPECT_EQ(runRegisteredCommand(42), 0); // no such id
    EXPECT_EQ(runRegisteredCommand(1), 0);
    EXPECT_EQ(runRegisteredCommand(3), 0);
    auto boxes = plat::readMessageBoxRecords();
    // The first box belongs to command 1, whose module loads but lacks the export, the second to
    // command 3, whose module is not found.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("Chybi"), std::string::npos) << boxes[0].text;
    // The missing export by its name, not a stray system text.
    EXPECT_NE(boxes[0].text.find("NoSuchExport"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("Invalid argument"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("Nenalezeny.vrx"), std::string::npos) << boxes[1].text;
    // The handle is copied out first because clearing the registry destroys the entry that holds
    // it. Freeing it succeeds, so running the commands had left the module loaded.
    plat::ModuleHandle h = commandRegistry[0].module;
    commandRegistry.clear();
    EXPECT_TRUE(plat::freeModule(h));
}

TEST_F(SignedRegistry, BlocksOfSignedFilesPutTogetherOtherwiseAreRefused) {
    // Two registries signed with the same key, several blocks each.
    auto registryText = [](const std::string& module, const std::string& exportName) {
        std::string t = module + "\n";
        // Ten lines of 32 bytes and fourteen of 35, with the module line, make 820 bytes, more
        // than three blocks. Both module names and both export names are equally long, so the two
        // files match in size and their blocks can change places.
        for (int i = 0; i < 24; ++i)
            t += ":Prikaz " + std::to_string(i) + ":PRIKAZ" + std::to_string(i) + "::" + exportName + ":arg" +
                 std::to_string(i) + "\n";
        return t;
    };
    std::vector<char> a = bytes(sign(registryText("Prvni.vrx", "ExportA"), "a.dat"));
    std::vector<char> b = bytes(sign(registryText("Druhy.vrx", "ExportB"), "b.dat"));
    const std::size_t block = 256;
    ASSERT_GE(a.size(), 4 * block);
    ASSERT_EQ(a.size(), b.size());
    // Copies block n of a file, bytes n * 256 up to (n + 1) * 256, so block 2 is bytes 512 to 767.
    // Each n must lie inside its file; the assertion above ensures blocks 0 to 3.
    auto blocks = [&](std::initializer_list<std::pair<const std::vector<char>*, std::size_t>> picks) {
        std::vector<char> out;
        for (auto [from, n] : picks)
            out.insert(out.end(), from->begin() + static_cast<long>(n * block),
                       from->begin() + static_cast<long>((n + 1) * block));
        return out;
    };
    const std::size_t last = a.size() / block - 1;
    // In each case every block comes unchanged from a file signed with the right key. Only their
    // number, order or mixture is wrong, which checking each block by itself would not show.
    struct Case {
        const char* what;
        std::vector<char> file;
    } cases[] = {
        {"cut at a block boundary", std::vector<char>(a.begin(), a.end() - static_cast<long>(block))},
        {"the first block alone", blocks({{&a, 0}})},
        {"a middle block dropped", blocks({{&a, 0}, {&a, 1}, {&a, 3}})},
        {"reordered", blocks({{&a, 0}, {&a, 2}, {&a, 1}, {&a, 3}})},
        {"spliced from two files", blocks({{&a, 0}, {&a, 1}, {&b, 2}, {&b, 3}})},
        {"another file's first block", blocks({{&b, 0}, {&a, 1}, {&a, 2}, {&a, 3}})},
        {"a block added",
         [&] {
             // Works on a copy, since the untouched file is needed for the last load.
             std::vector<char> f = a;
             f.insert(f.end(), b.end() - static_cast<long>(block), b.end());
             return f;
         }()},
    };
    ASSERT_GE(last, 3u);
    std::string path = (root.path() / "regCmds.dat").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(path, c.file);
        EXPECT_FALSE(loadCommandRegistry(path.c_str(), key()));
        EXPECT_TRUE(commandRegistry.empty());
    }
    // Whole, each is read.
    write(path, a);
    // The path and key are those of the refusals above, so the arrangement of the blocks is what
    // made the difference.
    ASSERT_TRUE(loadCommandRegistry(path.c_str(), key()));
    ASSERT_EQ(commandRegistry.size(), 1u);
    EXPECT_EQ(commandRegistry[0].commands.size(), 24u);
}

TEST_F(SignedRegistry, AFileLargerThanTheBoundIsRefusedUnread) {
    // Signed as it should be, only too large.
    std::string text = "Velky.vrx\n:Prikaz:PRIKAZ::Export\n";
    // Pads with comment lines of 203 bytes, which add size but no commands, until the text alone
    // reaches the bound.
    while (text.size() < maxRegistryFileSize)
        text += "; " + std::string(200, '-') + "\n";
    std::string large = sign(text, "large.dat");
    ASSERT_GT(fs::file_size(large), maxRegistryFileSize);
    // Key and signature are right here, which leaves the size as the reason for the refusal.
    EXPECT_FALSE(loadCommandRegistry(large.c_str(), key()));
    EXPECT_TRUE(commandRegistry.empty());
    // 400 MB (sparse: nothing but its size) is refused as soon.
    std::string path = (root.path() / "regCmds.dat").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(path, std::uintmax_t{400} << 20);
    EXPECT_FALSE(loadCommandRegistry(path.c_str(), key()));
    EXPECT_TRUE(commandRegistry.empty());
    // A FIFO is no file to read: refused at once, not waited on.
    fs::remove(path);
    // The path had to be removed first, as mkfifo fails on a name that exists. Nobody writes to
    // this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(loadCommandRegistry(path.c_str(), key()));
}

} // namespace
