/*
 * Builds a ResourceModule from source folders. Each folder is listed, sorted and worked through
 * file by file: top-level *.str files are text tables whose lines become STRING entries, and files
 * one level down become one resource each, with the type taken from the folder and the id from the
 * file name. Texts, menus and dialogs are stored in code page 1250, other types byte for byte. The
 * first defect found stops the run, fills error if one was passed, and discards the module, so a
 * caller gets a whole module or none.
 */
#include "platform/resource/resource_compiler.h"

#include "platform/dialog/dialog.h"
#include "platform/os/os.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace stdfs = std::filesystem;

namespace plat {
namespace {

std::string readFile(const stdfs::path& p) {
    return os::readFile(p).value_or(std::string());
}

// The whole of s must be digits and fit an unsigned: "12a" stops short of the end, "-1" and "" do
// not parse. Leading zeros are accepted, so 007 and 7 are the same id.
bool parseId(std::string_view s, unsigned& id) {
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
}

} // namespace

// Entries go into m line by line, so after a failure m still holds the lines before it;
// compileResourceFolders drops the module in that case.
bool compileStringTable(std::string_view utf8, const std::string& origin, ResourceModule& m,
                        std::string* error) {
    int lineNo = 0;
    // Captures lineNo by reference and thus reports the line being read; it returns false so that
    // a caller can pass the result straight on.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = origin + ":" + std::to_string(lineNo) + ": " + why;
        return false;
    };
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == std::string_view::npos)
            end = utf8.size();
        std::string_view line = utf8.substr(pos, end - pos);
        // Steps past the newline; for a last line without one, pos becomes size + 1 and the loop
        // ends.
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first blank separates: "12 " yields an empty text, further blanks belong to the
        // text, and "12" alone is an error.
        size_t sp = line.find(' ');
        unsigned id = 0;
        if (sp == std::string_view::npos || !parseId(line.substr(0, sp), id))
            return fail("expected \"<id> <text>\"");
        std::string text;
        for (size_t i = sp + 1; i < line.size(); ++i) {
            if (line[i] != '\\') {
                text += line[i];
                continue;
            }
            if (++i == line.size())
                return fail("backslash at end of line");
            switch (line[i]) {
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            case 's':
                text += ' ';
                break; // keeps a leading or trailing blank visible
            default:
                return fail(std::string("unknown escape \\") + line[i]);
            }
        }
        // 0x1A marks what could not be converted, so a text containing that character itself is
        // refused as well.
        std::string cp = text::utf8ToCp1250(text, '\x1A');
        if (cp.find('\x1A') != std::string::npos)
            return fail("text holds a character code page 1250 lacks");
        // The module may already hold texts from other tables and folders, so ids must be unique
        // across them.
        if (m.contains("STRING", id))
            return fail("duplicate text " + std::to_string(id));
        m.add("STRING", id,
              std::vector<std::byte>(reinterpret_cast<const std::byte*>(cp.data()),
                                     reinterpret_cast<const std::byte*>(cp.data() + cp.size())));
    }
    return true;
}

namespace {

bool compileFolderInto(const stdfs::path& folder, ResourceModule& m, std::string* error) {
    std::vector<stdfs::path> files;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec);
         !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (ec) {
        if (error)
            *error = folder.string() + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified; sorting makes the order of entries and the first defect
    // reported repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        stdfs::path rel = stdfs::relative(f, folder);
        std::string name = f.filename().string();
        if (name.empty() || name[0] == '.' || name == "README.md" || name == "CMakeLists.txt")
            continue;
        if (rel.parent_path().empty()) {
            if (f.extension() != ".str") {
                if (error)
                    *error = rel.string() + ": a top-level file must be a *.str text table";
                return false;
            }
            if (!compileStringTable(readFile(f), rel.string(), m, error))
                return false;
            continue;
        }
        std::string type = text::asciiUpper(rel.begin()->string());
        unsigned id = 0;
        std::string stem = f.stem().string();
        // dialog/101.dlg has two parts and gives DIALOG 101; dialog/a/101.dlg has three and is
        // refused. The extension plays no part, so 101.a and 101.b in one folder are duplicates.
        if (std::distance(rel.begin(), rel.end()) != 2 || !parseId(stem, id)) {
            if (error)
                *error = rel.string() + ": expected <type>/<id>[.ext]";
            return false;
        }
        if (m.contains(type, id)) {
            if (error)
                *error = rel.string() + ": duplicate " + type + " " + stem;
            return false;
        }
        std::string data = readFile(f);
        // Dialog templates are checked and stored in their normalised CP1250 form.
        if (type == "DIALOG") {
            std::string compiled;
            if (!compileDialogTemplate(data, rel.string(), compiled, error))
                return false;
            data = std::move(compiled);
        }
        // Menus keep their text form, in CP1250.
        if (type == "MENU") {
            std::string cp = text::utf8ToCp1250(data, '\x1A');
            if (cp.find('\x1A') != std::string::npos) {
                if (error)
                    *error = rel.string() + ": a text holds a character code page 1250 lacks";
                return false;
            }
            data = std::move(cp);
        }
        m.add(type, id,
              std::vector<std::byte>(reinterpret_cast<const std::byte*>(data.data()),
                                     reinterpret_cast<const std::byte*>(data.data() + data.size())));
    }
    return true;
}

} // namespace

std::optional<ResourceModule> compileResourceFolder(const stdfs::path& folder, std::string* error) {
    return compileResourceFolders({folder}, error);
}

std::optional<ResourceModule> compileResourceFolders(const std::vector<stdfs::path>& folders,
                                                     std::string* error) {
    ResourceModule m;
    for (const auto& folder : folders)
        if (!compileFolderInto(folder, m, error))
            return std::nullopt;
    return m;
}

} // namespace plat
