// libFuzzer target: the description library's save, replace, delete and
// merges on one mutated library per input. The first four bytes of the input
// (little-endian, missing ones 0) seed the generator of a sound library (INI
// or binary form) and of its mutations; the bytes after them steer the
// generator's choices, two bytes a choice, before the seeded generator takes
// over. For the mutant: a save of a new item, a replace and a delete of its
// first item and a merge into it are each done only on a library read whole,
// keeping every item and every line outside the changed item byte for byte
// (text, line end, order; the item count aside), or refused with the file
// byte-identical; a merge from it says so exactly when it could not
// take everything. The judge is desc_library_mutation_testing.h, not the
// library's own reader.
#include "fuzz/fuzz_support.h"

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_mutation_testing.h"
#include "platform/fs/files.h"
#include "platform/msgbox/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using ts2d270::damage::Item;
using ts2d270::mutation::Judged;

std::string fileBytes(const std::string& path) {
    return plat::fs::readFile(path).value_or("<none>");
}

void put(const std::string& path, const std::string& bytes) {
    vxfuzz::require(plat::fs::writeFileAtomic(path, bytes), "write the library");
}

// One operation on the mutant `before`, judged.
void judge(const char* op, const std::string& path, const std::string& before, const Judged& was, bool done,
           const std::vector<Item>& expected, const std::string& deleted, const std::string& replaced,
           const std::vector<Item>& added) {
    const std::string after = fileBytes(path);
    auto require = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "%s: %s; the library was:\n", op, what);
            for (const unsigned char ch : before)
                std::fprintf(stderr, ch >= 32 && ch < 127 ? "%c" : ch == '\n' ? "\\n\n" : "\\x%02X", ch);
            std::fprintf(stderr, "\n");
        }
        vxfuzz::require(ok, what);
    };
    require(done || after == before, "a refused operation leaves the file byte-identical");
    require(!done || was.whole, "a library is written only from a whole read");
    require(done || !was.whole || !was.valuesWritable, "a sound library is not refused");
    if (!done)
        return;
    const Judged now = ts2d270::mutation::judge(after);
    require(now.whole, "the file written reads whole");
    for (const Item& e : expected)
        require(std::any_of(
                    now.items.begin(), now.items.end(),
                    [&](const Item& n) { return n.name == e.name && n.type == e.type && n.rows == e.rows; }),
                "every item kept and read back equal");
    ts2d270::damage::Library lib;
    lib.bytes = before;
    lib.binary = was.binary;
    lib.held = was.items;
    const std::string lost = ts2d270::damage::missing(lib, after, deleted, {}, replaced);
    if (!lost.empty())
        std::fprintf(stderr, "lost %s\n", lost.c_str());
    require(lost.empty(), "every line outside the changed item kept");
    if (!was.binary) {
        std::vector<std::string> changed, addedNames;
        for (const std::string& n : {deleted, replaced})
            if (!n.empty())
                changed.push_back(n);
        for (const Item& a : added)
            addedNames.push_back(a.name);
        const std::string differs =
            ts2d270::mutation::outsideDifference(before, was, after, now, changed, addedNames);
        if (!differs.empty())
            std::fprintf(stderr, "%s\n", differs.c_str());
        require(differs.empty(), "every line outside the changed item as it stood, byte for byte");
    }
}

std::vector<Item> writable(const std::vector<Item>& items) {
    std::vector<Item> out;
    for (const Item& i : items)
        if (ts2d270::mutation::writableItem(i))
            out.push_back(i);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Paths as the library's users give them, in the private runtime root's drive.
    static const bool rooted = !vxfuzz::privateRoot().empty() && plat::fs::createDirectories("C:\\Fuzz");
    vxfuzz::require(rooted, "the library's folder");
    const std::string file = "C:\\Fuzz\\CC270.LIB", other = "C:\\Fuzz\\Jina.LIB";
    std::uint32_t seed = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
        seed |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    const std::string_view steer =
        size > 4 ? std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4) : std::string_view();
    ts2d270::mutation::Choices choices(seed, steer);
    const auto sound = ts2d270::mutation::soundLibrary(choices);
    const std::string bytes = ts2d270::mutation::mutate(sound, choices);
    const Judged was = ts2d270::mutation::judge(bytes);
    const Item* first = nullptr;
    for (const Item& i : was.items)
        if (i.type >= 0 && i.type <= 8) {
            first = &i;
            break;
        }

    // The dialogs' save, as they do it: refused unless the read can be written back.
    {
        put(file, bytes);
        const Item added{5, "Nov\xE1", {" mezera ", "\"uvozovky\""}};
        ts2d270::LibItems items;
        bool done = ts2d270::LibraryWritable(ts2d270::ReadLibrary(items, file));
        if (done) {
            items.push_back(
                std::make_unique<ts2d270::LibItem>(ts2d270::LibItem{added.type, added.name, added.rows}));
            done = ts2d270::WriteLibrary(items, file);
        }
        std::vector<Item> expected = writable(was.items);
        expected.push_back(added);
        judge("save", file, bytes, was, done, expected, "", "", {added});
    }
    if (first) {
        put(file, bytes);
        const Item replacement{(first->type + 1) % 9, first->name, {"nov\xFD", " ", "'"}};
        ts2d270::LibItems items;
        bool done = ts2d270::LibraryWritable(ts2d270::ReadLibrary(items, file));
        if (done) {
            auto at = std::find_if(items.begin(), items.end(),
                                   [&](const auto& i) { return i->NAME == first->name; });
            vxfuzz::require(at != items.end(), "the first item is read");
            (*at)->TYPE = replacement.type;
            (*at)->rows = replacement.rows;
            done = ts2d270::WriteLibrary(items, file);
        }
        std::vector<Item> expected;
        for (const Item& i : writable(was.items))
            if (i.name != first->name)
                expected.push_back(i);
        judge("replace", file, bytes, was, done, expected, "", first->name, {replacement});

        put(file, bytes);
        items.clear();
        done = ts2d270::LibraryWritable(ts2d270::ReadLibrary(items, file));
        if (done) {
            std::erase_if(items, [&](const auto& i) { return i->NAME == first->name; });
            done = ts2d270::WriteLibrary(items, file);
        }
        judge("delete", file, bytes, was, done, expected, first->name, "", {});
    }
    const std::vector<Item> source = {{1,
                                       "Slou\xE8"
                                       "en\xE1 A",
                                       {"a"}},
                                      {2,
                                       "Slou\xE8"
                                       "en\xE1 B",
                                       {}}};
    {
        put(file, bytes);
        put(other, ts2d270::damage::iniText(source));
        const bool done = ts2d270::MergeLibraryFiles(other.c_str(), file.c_str()) == 0;
        std::vector<Item> expected = writable(was.items);
        expected.insert(expected.end(), source.begin(), source.end());
        judge("merge into", file, bytes, was, done, expected, "", "", source);
    }
    {
        put(file, bytes);
        put(other, ts2d270::damage::iniText({{3, "C\xEDlov\xE1", {"t"}}}));
        std::filesystem::remove(plat::messageBoxLogPath());
        vxfuzz::require(ts2d270::MergeLibraryFiles(file.c_str(), other.c_str()) == 0,
                        "a merge from it is done");
        const bool told = !plat::readMessageBoxRecords().empty();
        vxfuzz::require(told == (!was.whole || was.lacks), "a merge from it says whether it took everything");
        std::filesystem::remove(plat::messageBoxLogPath());
    }
    return 0;
}
