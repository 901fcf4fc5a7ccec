// The library dialogs' save, replace and delete and the library merge on libraries
// damaged by a seeded generator (INI and binary form): after each, every
// item, section and key the file held is still there, or the operation was
// refused and the file is the same bytes. A merge from a library that could
// not be read whole says so. The outcomes per kind of damage are printed.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_damage_testing.h"
#include "modules/ts2d270/descriptions/desc_library_dlg.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

namespace ts2d270 {
namespace {
namespace libraryDamageTest {

using damage::Generator;
using damage::Item;
using damage::Kind;
using damage::Library;

const char* libPath = "C:\\ProgramData\\Vornex\\Library\\CC270.LIB";
const char* otherPath = "C:\\Jinde\\CC270.LIB";

// Cases in the test; the fuzz target runs more.
constexpr std::uint32_t cases = 300;

class DescLibraryDamage : public ::testing::Test {
  protected:
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    std::filesystem::path script = root.path() / "script.txt";

    void SetUp() override {
        fake_host::attach();
        plat::fs::createDirectories("C:\\ProgramData\\Vornex\\Library");
        plat::fs::createDirectories("C:\\Jinde");
        setenv("VORNEX_DIALOG_SCRIPT", script.c_str(), 1);
    }
    void TearDown() override { unsetenv("VORNEX_DIALOG_SCRIPT"); }
    void play(const std::string& steps) { std::ofstream(script) << plat::text::cp1250ToUtf8(steps); }
    template <class D> plat::INT_PTR run(D& dialog) {
        AFX_MANAGE_STATE(&moduleState());
        return dialog.DoModal();
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& r : plat::readMessageBoxRecords())
            out.push_back(plat::text::utf8ToCp1250(r.text));
        std::filesystem::remove(plat::messageBoxLogPath());
        return out;
    }
};

std::string libraryFile(const char* path) {
    return plat::fs::readFile(path).value_or("<none>");
}

// Whether the damage is of a kind whose unread part no save could keep (a
// line that is no header, key, comment or blank among them), or whose values
// the INI form cannot carry (a binary type outside 0..8).
bool refusable(const Library& lib) {
    for (Kind k : lib.kinds)
        if (k == Kind::brokenHeader || k == Kind::binaryLengthOff || k == Kind::binaryTruncated ||
            k == Kind::binaryType)
            return true;
    return lib.unreadLine;
}

TEST_F(DescLibraryDamage, WhatASaveADeleteOrAMergeDidNotReadIsKept) {
    damage::Tally tally;
    std::vector<std::string> failures;
    std::set<std::uint32_t> failed;
    std::map<std::string, int> failedOps;
    int files = 0;
    auto fail = [&](std::uint32_t seed, const std::string& what) {
        failures.push_back("seed " + std::to_string(seed) + ": " + what);
        failed.insert(seed);
        ++failedOps[what.substr(0, what.find(' ', what.find(' ') + 1))];
    };
    auto judge = [&](std::uint32_t seed, const Library& lib, const char* op, bool done,
                     const std::string& after, const std::string& deleted, const std::vector<Item>& added,
                     const std::string& replaced = {}) {
        if (!done) {
            tally.add(lib, std::string(op) + " refused");
            if (after != lib.bytes)
                fail(seed, std::string(op) + " refused, but the file changed");
            if (!refusable(lib))
                fail(seed, std::string(op) + " refused on a damage a save can keep");
            return;
        }
        tally.add(lib, std::string(op) + " kept");
        if (const std::string lost = damage::missing(lib, after, deleted, added, replaced); !lost.empty())
            fail(seed, std::string(op) + " lost " + lost);
    };
    for (std::uint32_t seed = 1; seed <= cases; ++seed) {
        Generator generator(seed);
        const Library lib = generator.make();
        ++files;

        // "Uložit do knihovny" of a new item.
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, lib.bytes));
        const Item added{5, "Nová " + std::to_string(seed), {"řádek 1", "řádek 2"}};
        play("dialog 135\nset 205 \"" + added.name + "\"\nok\ncancel\n");
        {
            DlgLibSave save(nullptr);
            save.type = added.type;
            save.rows = added.rows;
            const bool done = run(save) == plat::IDOK;
            judge(seed, lib, "save", done, libraryFile(libPath), "", {added});
        }
        boxes();

        // The delete of the first item listed with every type ticked.
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, lib.bytes));
        std::string first;
        {
            LibItems read;
            ReadLibrary(read, libPath);
            for (const auto& item : read)
                if (item->TYPE >= 0 && item->TYPE <= 8) {
                    first = item->NAME;
                    break;
                }
        }
        if (!first.empty()) {
            play("dialog 134\nchoose 202 0\nclick 115\nok\ncancel\n");
            DlgLibrary dialog(nullptr);
            for (int& f : dialog.filters)
                f = 1;
            const bool done = run(dialog) == plat::IDOK;
            judge(seed, lib, "delete", done, libraryFile(libPath), first, {});
            // What the list lacks of a library it may write is said when it opens.
            std::string unlisted = moduleText(178);
            unlisted.replace(unlisted.find("%s"), 2, libPath);
            unlisted.resize(unlisted.find("%s"));
            const auto told = boxes();
            const bool said = std::any_of(told.begin(), told.end(),
                                          [&](const std::string& t) { return t.starts_with(unlisted); });
            tally.add(lib, said ? "unlisted told" : "nothing unlisted told");
            if (said != (!lib.binary && !refusable(lib) && lib.hidesItems))
                fail(seed, said ? "the delete dialog told of parts it lists"
                                : "the delete dialog hid parts unsaid");
        }
        boxes();

        // "Uložit do knihovny" under that item's name: the item gets new values, its section keeps the rest.
        if (!first.empty()) {
            ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, lib.bytes));
            const Item replacement{(added.type + 1) % 9, first, {"nový " + std::to_string(seed)}};
            play("dialog 135\nset 205 \"" + first + "\"\nok\ncancel\n");
            DlgLibSave save(nullptr);
            save.type = replacement.type;
            save.rows = replacement.rows;
            const bool done = run(save) == plat::IDOK;
            judge(seed, lib, "replace", done, libraryFile(libPath), "", {replacement}, first);
        }
        boxes();

        // A merge into it of two new items.
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, lib.bytes));
        const std::vector<Item> source = generator.items(2, 2, "Sloučená ");
        ASSERT_TRUE(plat::fs::writeFileAtomic(otherPath, damage::iniText(source)));
        const bool merged = MergeLibraryFiles(otherPath, libPath) == 0;
        judge(seed, lib, "merge", merged, libraryFile(libPath), "", source);
        boxes();

        // A merge from it into another library: what could not be read is told.
        ASSERT_TRUE(plat::fs::writeFileAtomic(libPath, lib.bytes));
        const std::vector<Item> target = generator.items(1, 1, "Cílová ");
        ASSERT_TRUE(plat::fs::writeFileAtomic(otherPath, damage::iniText(target)));
        if (MergeLibraryFiles(libPath, otherPath) != 0) {
            fail(seed, "a merge into a sound library refused");
            continue;
        }
        const auto told = boxes();
        // The text names the source, then what was not taken.
        std::string expected = moduleText(110);
        expected.replace(expected.find("%s"), 2, libPath);
        expected.resize(expected.find("%s"));
        const bool said = told.size() == 1 && told[0].starts_with(expected);
        bool lacks = lib.hidesItems || lib.unreadLine;
        if (lib.binary) {
            Library merged;
            merged.binary = true;
            merged.held = lib.held;
            lacks =
                lib.endsInsideItem || !damage::missing(merged, libraryFile(otherPath), "", target).empty();
        }
        tally.add(lib, said ? "merge from it told" : "merge from it silent");
        if (said != lacks)
            fail(seed,
                 lacks ? "a merge from it lacks items and says nothing" : "a merge from it told for nothing");
    }
    std::cout << files << " damaged libraries; outcomes per kind of damage (all files with it | it alone):\n";
    for (const auto& [kind, outcomes] : tally.counts) {
        std::cout << "  " << damage::kindName(kind) << ":";
        for (const auto& [outcome, n] : outcomes)
            std::cout << " " << outcome << " " << n << ";";
        std::cout << " |";
        for (const auto& [outcome, n] : tally.alone[kind])
            std::cout << " " << outcome << " " << n << ";";
        std::cout << "\n";
    }
    std::cout << failures.size() << " failures in " << failed.size() << " of " << files << " files:";
    for (const auto& [op, n] : failedOps)
        std::cout << " " << op << " " << n << ";";
    std::cout << "\n";
    for (std::size_t i = 0; i < failures.size() && i < 12; ++i)
        ADD_FAILURE() << plat::text::cp1250ToUtf8(failures[i]);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << files << " files";
}

} // namespace libraryDamageTest
} // namespace
} // namespace ts2d270
