#include "modules/ts2d270/descriptions/desc_library.h"

#include "Library16/text/vxfstream.h"
#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ts2d270 {

namespace {

constexpr std::streamoff firstItemOffset = 109;
constexpr int textMergeRefused = 94, textMergeRefusedDamaged = 97;

// A string of the binary form: a length byte n, then n bytes whose last is
// the terminator (the text ends at its first zero byte). False when the file
// ends before it.
bool readString(lib16::vxfstream& in, std::string& out) {
    char n = 0;
    if (!in.read(&n, 1))
        return false;
    const auto count = static_cast<unsigned char>(n);
    if (count == 0) {
        out.clear();
        return true;
    }
    std::string bytes(count, '\0');
    if (!in.read(bytes.data(), count))
        return false;
    out.assign(bytes.c_str());
    return true;
}

bool readBinaryHeader(lib16::vxfstream& in) {
    char magic[5];
    unsigned char one[2], minusOne[2];
    if (!in.read(magic, 5) || !in.read(reinterpret_cast<char*>(one), 2) ||
        !in.read(reinterpret_cast<char*>(minusOne), 2))
        return false;
    const auto first = static_cast<std::int16_t>(one[0] | one[1] << 8);
    const auto second = static_cast<std::int16_t>(minusOne[0] | minusOne[1] << 8);
    return std::memcmp(magic, "CC270", 5) == 0 && first == 1 && second == -1;
}

LibraryRead readBinaryItems(lib16::vxfstream& in, LibItems& list) {
    in.seekg(firstItemOffset);
    std::string name;
    bool ok = readString(in, name);
    for (std::size_t taken = 0; ok && !name.empty(); ++taken) {
        if (taken == libraryItemLimit)
            return LibraryRead::overfull;
        char type = 0;
        unsigned char length[4];
        if (!in.read(&type, 1) || !in.read(reinterpret_cast<char*>(length), 4))
            break;
        const std::uint32_t l = length[0] | length[1] << 8 | length[2] << 16 | std::uint32_t(length[3]) << 24;
        // The rows and their terminator must lie within the item's length.
        const std::streamoff end = static_cast<std::streamoff>(in.tellg()) + l;
        auto item = std::make_unique<LibItem>();
        item->NAME = name;
        item->TYPE = static_cast<signed char>(type);
        std::string row;
        bool rowOk = readString(in, row);
        while (rowOk && !row.empty()) {
            if (static_cast<std::streamoff>(in.tellg()) > end)
                break;
            item->rows.push_back(row);
            rowOk = readString(in, row);
        }
        list.push_back(std::move(item));
        // A failed read leaves the stream without a position: the file ends here.
        if (!in || static_cast<std::streamoff>(in.tellg()) > end)
            break;
        ok = readString(in, name);
    }
    return LibraryRead::whole;
}

std::string iniString(const std::string& file, const char* section, const char* key) {
    char buffer[260] = {};
    plat::ini::getString(file, section, key, "", buffer, sizeof buffer);
    return buffer;
}

// The indices of the file's item sections, ascending, each once. Only the
// spelling "ITEM_<i>" counts (letter case aside): a reader asks for no other.
std::vector<int> itemSectionIndices(const std::string& path) {
    std::vector<int> out;
    for (const std::string& section : plat::ini::sectionNames(path)) {
        if (section.size() <= 5)
            continue;
        // The name made back from the number must be the section's: no sign, no leading zero.
        const auto i = plat::text::parseInteger(std::string_view(section).substr(5), 0, INT32_MAX);
        if (i && plat::fs::equalsNoCase(section, itemSectionName(static_cast<int>(*i))))
            out.push_back(static_cast<int>(*i));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Whether a line of the file opens a section without closing its name: the
// INI rules read it as a key of the section before, so the item it heads
// cannot be read (its keys are hidden behind those of that section).
bool holdsBrokenSectionHeader(const std::string& path) {
    const auto text = plat::fs::readFile(path);
    if (!text)
        return false;
    std::string_view rest = *text;
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '[' &&
            line.find(']', first) == std::string_view::npos)
            return true;
    }
    return false;
}

LibraryRead readIniItems(const std::string& path, LibItems& list) {
    // Every item section is read, not only those below "ITEM_NUM": a count
    // that is smaller than the sections, not a number or missing would
    // otherwise leave items out, and the next save, written from the list,
    // would delete them.
    std::size_t taken = 0;
    for (const int i : itemSectionIndices(path)) {
        const std::string section = itemSectionName(i);
        std::string name = iniString(path, section.c_str(), "NAME");
        if (name.empty())
            continue;
        const int type = plat::ini::getInt(path, section, "TYPE", 0);
        if (type < 0 || type > 8)
            continue;
        if (taken == libraryItemLimit)
            return LibraryRead::overfull;
        auto item = std::make_unique<LibItem>();
        item->NAME = name;
        item->TYPE = type;
        // Every row is a key "TEXTROW_<j>" of the section: no more rows than those.
        int rowKeys = 0;
        for (const std::string& key : plat::ini::keyNames(path, section))
            rowKeys += key.size() > 8 &&
                       plat::fs::equalsNoCase(std::string_view(key).substr(0, 8), "TEXTROW_") &&
                       !plat::fs::equalsNoCase(key, "TEXTROW_NUM");
        const int rows = std::min(plat::ini::getInt(path, section, "TEXTROW_NUM", 0), rowKeys);
        for (int j = 0; j < rows; ++j)
            item->rows.push_back(iniString(path, section.c_str(), textRowKey(j).c_str()));
        list.push_back(std::move(item));
        ++taken;
    }
    return holdsBrokenSectionHeader(path) ? LibraryRead::damaged : LibraryRead::whole;
}

// A file's path less its trailing separators.
std::string trimSeparators(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// A path that is no existing file names the folder of the library.
std::string completeLibraryPath(const std::string& path) {
    if (plat::fs::exists(path) && !plat::fs::isDirectory(path))
        return path;
    return trimSeparators(path) + "\\CC270.LIB";
}

// Copies "<library>.~<pid>" that saves of earlier versions left when they
// were stopped half-way: no save makes them any more.
void removeStrayLibraryCopies(const std::string& path) {
    const std::string pattern = path + ".~*";
    plat::fs::FileFinder finder(pattern);
    const std::size_t cut = path.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string stem = path.substr(folder.size()) + ".~";
    plat::fs::FindData entry;
    for (bool more = finder.first(entry); more; more = finder.next(entry)) {
        std::string_view pid = std::string_view(entry.name).substr(std::min(stem.size(), entry.name.size()));
        if (entry.directory || pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        plat::fs::deleteFile(folder + entry.name);
    }
}

} // namespace

LibraryRead ReadLibrary(LibItems& list, const std::string& path) {
    {
        lib16::vxfstream in;
        in.open(path.c_str(), std::ios::in | std::ios::binary | lib16::vxfstream::nocreate,
                lib16::vxfstream::shareDenyNone);
        if (in && readBinaryHeader(in))
            return readBinaryItems(in, list);
    }
    return readIniItems(path, list);
}

bool WriteLibrary(const LibItems& list, const std::string& path) {
    // More items than a read gives back would be lost at the next read.
    if (list.size() > libraryItemLimit)
        return false;
    removeStrayLibraryCopies(path);
    // A read-only library is not replaced (a rename would ignore its mode).
    std::error_code ec;
    const auto status = std::filesystem::status(plat::fs::resolve(path), ec);
    if (!ec && std::filesystem::is_regular_file(status) &&
        (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        return false;
    // One whole-file replace, from empty: no section or row of an earlier,
    // longer library stays behind, and a killed save leaves the old library
    // or the new one.
    plat::ini::Batch batch(path, plat::ini::Batch::Start::empty);
    bool ok = batch.write("ITEM_HEADER", "ITEM_NUM", std::to_string(list.size()).c_str());
    for (std::size_t i = 0; ok && i < list.size(); ++i) {
        const LibItem& item = *list[i];
        const std::string section = itemSectionName(static_cast<int>(i));
        const char* s = section.c_str();
        ok = batch.write(s, "NAME", item.NAME.c_str()) &&
             batch.write(s, "TYPE", std::to_string(item.TYPE).c_str()) &&
             batch.write(s, "TEXTROW_NUM", std::to_string(item.rows.size()).c_str());
        for (std::size_t j = 0; ok && j < item.rows.size(); ++j)
            ok = batch.write(s, textRowKey(static_cast<int>(j)).c_str(), item.rows[j].c_str());
    }
    return ok && batch.commit();
}

bool MergeLibraries(const LibItems& source, LibItems& target) {
    const std::size_t before = target.size();
    for (const auto& item : source) {
        bool known = false;
        for (const auto& t : target)
            if (collateCompare(t->NAME.c_str(), item->NAME.c_str()) == 0) {
                known = true;
                break;
            }
        if (known)
            continue;
        // Beyond the limit the items could not be read back: the merge is
        // refused whole rather than cut at some item.
        if (target.size() == libraryItemLimit) {
            target.resize(before);
            return false;
        }
        target.push_back(std::make_unique<LibItem>(*item));
    }
    return true;
}

void FreeLibraryItems(LibItems& list) {
    list.clear();
}

bool LibraryPath(std::string& out) {
    auto profile = service<export2d::slotGetProfilePath>();
    if (!profile)
        return false;
    char buffer[260] = {};
    profile(1, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = 0;
    out = trimSeparators(buffer) + "\\Library\\CC270.LIB";
    auto libraryPath = service<export2d::slotGetLibraryPath>();
    char folder[260] = {};
    if (libraryPath && libraryPath(23, folder, sizeof folder)) {
        folder[sizeof folder - 1] = 0;
        out = trimSeparators(folder) + "\\CC270.LIB";
    }
    return true;
}

LibraryRead LoadDefaultLibrary(LibItems& list) {
    std::string path;
    return LibraryPath(path) ? ReadLibrary(list, path) : LibraryRead::whole;
}

bool SaveDefaultLibrary(const LibItems& list) {
    std::string path;
    return LibraryPath(path) && WriteLibrary(list, path);
}

int MergeLibraryFiles(const char* source, const char* target) {
    if (!source)
        return -1;
    std::string targetPath;
    if (target) {
        targetPath = target;
    } else {
        auto libraryPath = export2d::slot<export2d::slotGetLibraryPath>(vxmodule::hostTable());
        char folder[260] = {};
        if (libraryPath && libraryPath(23, folder, sizeof folder)) {
            folder[sizeof folder - 1] = 0;
            targetPath = folder;
        }
    }
    if (targetPath.empty())
        return -2;
    const std::string sourceFile = completeLibraryPath(source);
    const std::string targetFile = completeLibraryPath(targetPath);
    LibItems from, to;
    ReadLibrary(from, sourceFile);
    const LibraryRead targetRead = ReadLibrary(to, targetFile);
    if (targetRead != LibraryRead::whole || !MergeLibraries(from, to)) {
        const int why = targetRead == LibraryRead::damaged ? textMergeRefusedDamaged : textMergeRefused;
        char text[1024];
        std::snprintf(text, sizeof text, moduleText(why).c_str(), targetFile.c_str());
        messageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return -3;
    }
    WriteLibrary(to, targetFile);
    return 0;
}

} // namespace ts2d270
