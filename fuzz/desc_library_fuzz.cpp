// libFuzzer target: the description library's save, delete and merge on
// damaged libraries. The input chooses the generator's seed (first four
// bytes, little-endian) and how many seeds from there to run (next two
// bytes; none or 0 is one, at most 5 000): each makes a damaged library
// (INI or binary form), and after a save of a new item, a delete of the
// first item listed and a merge of two new items into it, everything it
// held is still there, or the operation was refused and the file is the
// same bytes. The read says it was not whole exactly when the file holds
// what it could not take as items.
#include "fuzz/fuzz_support.h"

#include "modules/ts2d270/descriptions/desc_library.h"
#include "modules/ts2d270/descriptions/desc_library_damage_testing.h"
#include "platform/fs/files.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using ts2d270::damage::Item;
using ts2d270::damage::Library;

std::string fileBytes(const std::string& path) {
    return plat::fs::readFile(path).value_or("<none>");
}

void put(const std::string& path, const std::string& bytes) {
    vxfuzz::writeFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool sameItem(const ts2d270::LibItem& a, const Item& b) {
    return a.NAME == b.name && a.TYPE == b.type && a.rows == b.rows;
}

// The API's save and delete as the library dialogs do them: refused unless
// the read can be written back. True when written.
bool saveNew(const std::string& path, const Item& added) {
    ts2d270::LibItems items;
    if (!ts2d270::LibraryWritable(ts2d270::ReadLibrary(items, path)))
        return false;
    items.push_back(std::make_unique<ts2d270::LibItem>(ts2d270::LibItem{added.type, added.name, added.rows}));
    return ts2d270::WriteLibrary(items, path);
}

bool deleteFirst(const std::string& path, std::string& name) {
    ts2d270::LibItems items;
    if (!ts2d270::LibraryWritable(ts2d270::ReadLibrary(items, path)))
        return false;
    auto first =
        std::find_if(items.begin(), items.end(), [](const auto& i) { return i->TYPE >= 0 && i->TYPE <= 8; });
    if (first == items.end())
        return false;
    name = (*first)->NAME;
    std::erase_if(items, [&](const auto& i) { return i->NAME == name; });
    return ts2d270::WriteLibrary(items, path);
}

void judge(std::uint32_t seed, const Library& lib, const char* op, bool done, const std::string& path,
           const std::string& deleted, const std::vector<Item>& added) {
    const std::string after = fileBytes(path);
    std::string lost;
    if (!done && after != lib.bytes)
        lost = "refused, but the file changed";
    else if (done)
        lost = ts2d270::damage::missing(lib, after, deleted, added);
    if (!lost.empty()) {
        std::fprintf(stderr, "seed %u, %s: %s\n", seed, op, lost.c_str());
        vxfuzz::require(false, "a library operation keeps what the file held");
    }
}

void runSeed(std::uint32_t seed) {
    static const std::string file = (vxfuzz::privateRoot() / "CC270.LIB").string();
    static const std::string other = (vxfuzz::privateRoot() / "other.LIB").string();
    ts2d270::damage::Generator generator(seed);
    const Library lib = generator.make();

    // What the read says against what the file holds.
    put(file, lib.bytes);
    ts2d270::LibItems read;
    const bool whole = ts2d270::ReadLibrary(read, file) == ts2d270::LibraryRead::whole;
    bool lacks = lib.hidesItems;
    if (lib.binary) {
        lacks = lib.endsInsideItem;
        for (const Item& held : lib.held)
            lacks = lacks ||
                    std::none_of(read.begin(), read.end(), [&](const auto& i) { return sameItem(*i, held); });
    }
    vxfuzz::require(whole != lacks, "the read says whether it took every item");

    const Item added{5, "Nová " + std::to_string(seed), {"řádek 1", "řádek 2"}};
    judge(seed, lib, "save", saveNew(file, added), file, "", {added});

    put(file, lib.bytes);
    std::string name;
    judge(seed, lib, "delete", deleteFirst(file, name), file, name, {});

    put(file, lib.bytes);
    const std::vector<Item> source = generator.items(2, 2, "Sloučená ");
    put(other, ts2d270::damage::iniText(source));
    judge(seed, lib, "merge", ts2d270::MergeLibraryFiles(other.c_str(), file.c_str()) == 0, file, "", source);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::uint32_t seed = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
        seed |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    unsigned count = size >= 6 ? data[4] | data[5] << 8 : 1;
    count = std::clamp(count, 1u, 5000u);
    for (unsigned i = 0; i < count; ++i)
        runSeed(seed + i);
    return 0;
}
