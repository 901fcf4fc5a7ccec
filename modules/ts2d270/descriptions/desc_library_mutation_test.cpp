// Properties of the description library over generated inputs:
// - bytes: sound libraries (INI and binary form) mutated byte by byte; for
//   every mutant a save, a replace, a delete and a merge into it are each
//   either done on a library read whole, keeping every line the file held
//   outside the changed item byte for byte (its text, its line end, its
//   place; the item count aside), or refused with the file byte-identical; a
//   merge from it says so exactly when it could not take everything;
// - values: generated names and rows are written and read back equal, or
//   refused with the file as it was.
// The judge of what a file holds is desc_library_mutation_testing.h, not the
// library's reader. Counts per property are printed.

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_mutation_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"

#include "platform/fs/files.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

namespace ts2d270 {
namespace {
namespace libraryMutationTest {

using mutation::Choices;
using mutation::Item;
using mutation::Judged;

const char* libPath = "C:\\Lib\\CC270.LIB";
const char* otherPath = "C:\\Lib\\Jina.LIB";

// Mutants in the test; the fuzz target runs more.
constexpr std::uint32_t mutants = 1000;

std::string fileBytes(const char* path) {
    return plat::fs::readFile(path).value_or("<none>");
}

void put(const char* path, const std::string& bytes) {
    ASSERT_TRUE(plat::fs::writeFileAtomic(path, bytes));
}

LibItem toLib(const Item& i) {
    return LibItem{i.type, i.name, i.rows};
}

std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const auto& r : plat::readMessageBoxRecords())
        out.push_back(plat::text::utf8ToCp1250(r.text));
    std::filesystem::remove(plat::messageBoxLogPath());
    return out;
}

// Counts of one property: inputs it was checked on, and those it failed.
struct Counts {
    int checked = 0, failed = 0;
};

class PropertyRun {
  public:
    std::map<std::string, Counts> counts;
    std::vector<std::string> failures;
    void check(const std::string& property, bool held, const std::string& what) {
        auto& c = counts[property];
        ++c.checked;
        if (!held) {
            // The first few of each property.
            if (++c.failed <= 2)
                failures.push_back(property + ": " + what);
        }
    }
    void print(const char* title) const {
        std::cout << title << "\n";
        for (const auto& [name, c] : counts)
            std::cout << "  " << name << ": " << c.checked << " checked, " << c.failed << " failed\n";
    }
};

TEST(DescLibraryProperties, EveryMutantIsWrittenWholeOrRefusedUnchanged) {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    plat::fs::createDirectories("C:\\Lib");
    PropertyRun run;
    int wholeMutants = 0, binaryMutants = 0;
    for (std::uint32_t seed = 1; seed <= mutants; ++seed) {
        Choices choices(seed);
        const mutation::Sound sound = mutation::soundLibrary(choices);
        const std::string bytes = mutation::mutate(sound, choices);
        const Judged was = mutation::judge(bytes);
        wholeMutants += was.whole;
        binaryMutants += was.binary;
        const bool sound_ = was.whole && was.valuesWritable;
        const std::string tag = "seed " + std::to_string(seed);
        const Item* first = nullptr;
        for (const Item& i : was.items)
            if (i.type >= 0 && i.type <= 8) {
                first = &i;
                break;
            }

        // One operation: done or refused, then judged.
        auto judgeOp = [&](const char* op, bool done, const std::vector<Item>& expected,
                           const std::vector<std::string>& changedNames, const std::vector<Item>& added) {
            const std::string after = fileBytes(libPath);
            const std::string name = op;
            run.check(name + ": refused leaves the file byte-identical", done || after == bytes, tag);
            run.check(name + ": written only from a whole read", !done || was.whole, tag);
            run.check(name + ": a sound library is not refused", done || !sound_, tag);
            if (!done)
                return;
            const Judged now = mutation::judge(after);
            run.check(name + ": the file written reads whole", now.whole, tag);
            // Every item kept, every item added or changed read back equal.
            bool kept = true;
            for (const Item& e : expected)
                kept = kept && std::any_of(now.items.begin(), now.items.end(), [&](const Item& n) {
                           return n.name == e.name && n.type == e.type && n.rows == e.rows;
                       });
            run.check(name + ": items kept and read back equal", kept, tag);
            // Every line outside the changed item kept (line ends aside) by the judge of the damage test.
            damage::Library before;
            before.bytes = bytes;
            before.binary = was.binary;
            before.held = was.items;
            // (The items added are judged above: this judge takes values as they stand, unquoted or not.)
            const std::string lost = damage::missing(before, after, name == "delete" ? changedNames[0] : "",
                                                     {}, name == "replace" ? changedNames[0] : "");
            run.check(name + ": lines outside the changed item kept", lost.empty(), tag + ": " + lost);
            if (!was.binary) {
                // Byte for byte, line ends and order included.
                std::vector<std::string> addedNames;
                for (const Item& a : added)
                    addedNames.push_back(a.name);
                const std::string differs =
                    mutation::outsideDifference(bytes, was, after, now, changedNames, addedNames);
                run.check(name + ": lines outside the changed item as they stood, byte for byte",
                          differs.empty(), tag + ": " + differs);
            }
        };

        // Save of a new item.
        {
            put(libPath, bytes);
            const Item added{5, "Nov\xE1 " + std::to_string(seed), {" mezera ", "\"uvozovky\""}};
            LibItems items;
            bool done = LibraryWritable(ReadLibrary(items, libPath));
            if (done) {
                items.push_back(std::make_unique<LibItem>(toLib(added)));
                done = WriteLibrary(items, libPath);
            }
            std::vector<Item> expected = was.items;
            std::erase_if(expected, [](const Item& i) { return !mutation::writableItem(i); });
            expected.push_back(added);
            judgeOp("save", done, expected, {}, {added});
        }
        if (first) {
            // Replace: the first item gets new values.
            put(libPath, bytes);
            const Item replacement{(first->type + 1) % 9, first->name, {"nov\xFD", " ", "'"}};
            LibItems items;
            bool done = LibraryWritable(ReadLibrary(items, libPath));
            if (done) {
                auto at = std::find_if(items.begin(), items.end(),
                                       [&](const auto& i) { return i->NAME == first->name; });
                run.check("replace: the item is read", at != items.end(), tag);
                if (at != items.end()) {
                    (*at)->TYPE = replacement.type;
                    (*at)->rows = replacement.rows;
                }
                done = at != items.end() && WriteLibrary(items, libPath);
            }
            std::vector<Item> expected;
            for (const Item& i : was.items)
                if (i.name != first->name && mutation::writableItem(i))
                    expected.push_back(i);
            expected.push_back(replacement);
            judgeOp("replace", done, expected, {first->name}, {replacement});

            // Delete: every item of that name goes.
            put(libPath, bytes);
            items.clear();
            done = LibraryWritable(ReadLibrary(items, libPath));
            if (done) {
                std::erase_if(items, [&](const auto& i) { return i->NAME == first->name; });
                done = WriteLibrary(items, libPath);
            }
            expected.pop_back();
            judgeOp("delete", done, expected, {first->name}, {});
        }
        // A merge into it.
        {
            put(libPath, bytes);
            const std::vector<Item> source = {{1,
                                               "Slou\xE8"
                                               "en\xE1 A" +
                                                   std::to_string(seed),
                                               {"a"}},
                                              {2,
                                               "Slou\xE8"
                                               "en\xE1 B" +
                                                   std::to_string(seed),
                                               {}}};
            put(otherPath, damage::iniText(source));
            const bool done = MergeLibraryFiles(otherPath, libPath) == 0;
            boxTexts();
            std::vector<Item> expected = was.items;
            std::erase_if(expected, [](const Item& i) { return !mutation::writableItem(i); });
            expected.insert(expected.end(), source.begin(), source.end());
            judgeOp("merge into", done, expected, {}, source);
        }
        // A merge from it: said exactly when it could not take everything.
        {
            put(libPath, bytes);
            const std::vector<Item> target = {{3, "C\xEDlov\xE1 " + std::to_string(seed), {"t"}}};
            put(otherPath, damage::iniText(target));
            std::filesystem::remove(plat::messageBoxLogPath());
            const int result = MergeLibraryFiles(libPath, otherPath);
            const auto told = boxTexts();
            const bool named = told.size() == 1 && told[0].find(libPath) != std::string::npos;
            run.check("merge from: merged", result == 0, tag);
            run.check("merge from: told exactly when not everything was taken",
                      (told.empty() || named) && named == (!was.whole || was.lacks),
                      tag + (named ? " told" : " silent"));
            const Judged now = mutation::judge(fileBytes(otherPath));
            bool taken = true;
            for (const Item& i : was.items)
                if (mutation::writableItem(i))
                    taken = taken && std::any_of(now.items.begin(), now.items.end(),
                                                 [&](const Item& n) { return n.name == i.name; });
            run.check("merge from: every item read is taken", taken, tag);
        }
    }
    std::cout << mutants << " mutants (" << binaryMutants << " binary), " << wholeMutants
              << " of them whole by the judge\n";
    run.print("Properties over mutated libraries:");
    for (const auto& [name, c] : run.counts)
        if (c.failed)
            ADD_FAILURE() << name << ": " << c.failed << " of " << c.checked;
    for (const auto& f : run.failures)
        std::cout << "  " << plat::text::cp1250ToUtf8(f) << "\n";
}

// Names and rows drawn from blanks, quotes, ";", "=", "[", CP1250 letters,
// NUL, line breaks and long runs: written (as a typed item, and as the item
// of a binary library at its first save) and read back equal, or refused
// with the file as it was.
TEST(DescLibraryProperties, EveryValueReadsBackEqualOrIsRefused) {
    vxtest::TempRuntimeRoot root;
    plat::fs::createDirectories("C:\\Lib");
    PropertyRun run;
    static const char* pieces[] = {
        " ",  "  ", "\t",   "\"",    "'",        ";",        "=",
        "[",  "]",  "a",    "Pozor", "\xE8\xF8", "\x8A\x9E", std::string_view("\0", 1).data(),
        "\r", "\n", "\r\n", "x=y"};
    const std::string sound = "[ITEM_HEADER]\r\nITEM_NUM=1\r\n[ITEM_0]\r\nNAME=Star\xE1\r\nTYPE=1\r\n";
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        Choices c(seed);
        auto value = [&] {
            std::string v;
            const int n = static_cast<int>(c.below(6));
            for (int i = 0; i < n; ++i) {
                const unsigned k = c.below(sizeof pieces / sizeof *pieces);
                v += k == 13 ? std::string(1, '\0') : std::string(pieces[k]);
            }
            if (c.chance(3))
                v += std::string(c.chance(50) ? 70000 : 260, 'L');
            return v;
        };
        Item item{static_cast<int>(c.below(9)), value(), {}};
        if (item.name.empty() || c.chance(30))
            item.name = "N" + item.name;
        for (int j = static_cast<int>(c.below(4)); j > 0; --j)
            item.rows.push_back(value());
        const std::string tag = "seed " + std::to_string(seed);

        // Typed into an INI library.
        put(libPath, sound);
        LibItems items;
        ReadLibrary(items, libPath);
        items.push_back(std::make_unique<LibItem>(toLib(item)));
        if (WriteLibrary(items, libPath)) {
            LibItems back;
            ReadLibrary(back, libPath);
            const bool equal = back.size() == 2 && back[1]->NAME == item.name && back[1]->TYPE == item.type &&
                               back[1]->rows == item.rows;
            run.check("typed: read back equal", equal, tag);
        } else {
            run.check("typed: refused, the file as it was", fileBytes(libPath) == sound, tag);
            run.check("typed: refused only a value no read gives back", !mutation::writableItem(item), tag);
        }

        // The item of a binary library (which holds no NUL and at most 254 bytes), at the first save.
        auto fits = [](const std::string& v) { return v.size() <= 254 && v.find('\0') == std::string::npos; };
        if (!item.name.empty() && fits(item.name) &&
            std::all_of(item.rows.begin(), item.rows.end(),
                        [&](const auto& r) { return !r.empty() && fits(r); })) {
            std::string rows;
            for (const auto& r : item.rows)
                rows += mutation::binaryString(r);
            rows += '\0';
            std::string binary = std::string("CC270\x01\x00\xFF\xFF", 9) + std::string(100, ' ') +
                                 mutation::binaryString(item.name) + static_cast<char>(item.type);
            for (int b = 0; b < 4; ++b)
                binary += static_cast<char>((rows.size() >> (8 * b)) & 0xFF);
            binary += rows + '\0';
            put(libPath, binary);
            LibItems read;
            ReadLibrary(read, libPath);
            if (WriteLibrary(read, libPath)) {
                LibItems back;
                ReadLibrary(back, libPath);
                const bool equal = back.size() == 1 && back[0]->NAME == item.name &&
                                   back[0]->TYPE == item.type && back[0]->rows == item.rows;
                run.check("binary at its first save: read back equal", equal, tag);
            } else {
                run.check("binary at its first save: refused, the file as it was",
                          fileBytes(libPath) == binary, tag);
                run.check("binary at its first save: refused only a value no read gives back",
                          !mutation::writableItem(item), tag);
            }
        }
    }
    run.print("Properties over generated values:");
    for (const auto& [name, c] : run.counts)
        if (c.failed)
            ADD_FAILURE() << name << ": " << c.failed << " of " << c.checked;
    for (const auto& f : run.failures)
        std::cout << "  " << plat::text::cp1250ToUtf8(f) << "\n";
}

} // namespace libraryMutationTest
} // namespace
} // namespace ts2d270
