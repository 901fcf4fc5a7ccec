#include "modules/ts2d270/descriptions/desc_library_read.h"

#include "modules/ts2d270/descriptions/desc_library_file.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"

#include <algorithm>
#include <cstdio>

namespace ts2d270 {

namespace {

// The module's texts of the library's refusals and reports.
constexpr int textSaveFailed = 89, textChangedMeanwhile = 140, textNotWholeNow = 141, textFolderRefused = 176,
              textRemovedMeanwhile = 177, textUnlisted = 178;
constexpr int textOverfull = 93, textMergeOverfull = 94, textDamaged = 96, textMergeDamaged = 97,
              textBinaryCut = 98, textMergeBinaryCut = 99, textSourceNotWhole = 110, textUnreadable = 121,
              textMergeUnreadable = 122, textSourceMissing = 123, textSourceUnreadable = 124,
              textValueRefused = 125, textLineBreak = 126, textNul = 127, textTooLong = 128,
              textTypeOut = 129, textNoName = 130, textNotTakenItem = 131, textNotTakenLine = 132,
              textNotTakenOffset = 133, textNotTakenBeyondLimit = 134;
// A read takes a name or a row with a buffer of 260.
constexpr std::size_t valueReadLimit = 259;
// What a merge report lists of what it did not take; the rest is only counted.
constexpr std::size_t notTakenListed = 8;

// A numbered text used as a format with up to two text arguments.
std::string reportText(int id, const std::string& first, const std::string& second = {}) {
    const std::string format = moduleText(id);
    std::vector<char> out(format.size() + first.size() + second.size() + 64);
    std::snprintf(out.data(), out.size(), format.c_str(), first.c_str(), second.c_str());
    return out.data();
}

// The folder a save of `path` makes its new file in, as the user knows it:
// the folder of the path given, or of the file a link names.
std::string saveFolder(const std::string& path) {
    const auto target = library_file::writeTarget(path);
    if (target && *target != plat::fs::resolve(path))
        return plat::fs::fromNative(target->parent_path());
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, std::max<std::size_t>(cut, 1));
}

// The parts a read did not list, the first few named, the rest counted.
std::string listed(const std::vector<std::string>& all) {
    std::string list;
    for (std::size_t i = 0; i < all.size() && i < notTakenListed; ++i)
        list += (i ? "; " : "") + all[i];
    if (all.size() > notTakenListed)
        list += "; … (" + std::to_string(all.size()) + ")";
    return list;
}

bool isValueBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::size_t firstUnaccountedLine(std::string_view text) {
    return firstUnaccountedLine(plat::ini::parseText(text));
}

std::size_t firstUnaccountedLine(const plat::ini::Text& ini) {
    using Kind = plat::ini::TextLine::Kind;
    // A key line is "name=value" with a name that opens no section: a line
    // without "=" (a header that lost its "[", or one behind a byte order
    // mark or a no-break space) reads as a key of the section above, and
    // "[name" without "]" hides the section it should open. A NUL byte ends
    // every value the reader copies.
    auto accounted = [](const plat::ini::TextLine& l) {
        if (l.text.find('\0') != std::string::npos)
            return false;
        if (l.kind != Kind::key)
            return true;
        return l.text.find('=') != std::string::npos && !l.name.starts_with('[');
    };
    std::size_t n = 0;
    for (const auto& l : ini.prelude)
        if (++n, !accounted(l))
            return n;
    for (const auto& s : ini.sections) {
        if (++n, !accounted(s.header))
            return n;
        for (const auto& l : s.body)
            if (++n, !accounted(l))
                return n;
    }
    return 0;
}

std::string libraryValueText(std::string_view value) {
    // The reader trims blanks and tabs, then takes off one pair of equal
    // quotes; a value in double quotes keeps whatever stands between them.
    const bool blankEnd = !value.empty() && (isValueBlank(value.front()) || isValueBlank(value.back()));
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (!blankEnd && !quoted)
        return std::string(value);
    return "\"" + std::string(value) + "\"";
}

namespace {

// The text of why an item cannot be written so that it reads back; 0 when it can.
int valueFaultId(const LibItem& item) {
    if (item.NAME.empty())
        return textNoName;
    if (item.TYPE < 0 || item.TYPE > 8)
        return textTypeOut;
    auto fault = [](const std::string& v) {
        return v.find_first_of("\r\n") != std::string::npos ? textLineBreak
               : v.find('\0') != std::string::npos          ? textNul
               : v.size() > valueReadLimit                  ? textTooLong
                                                            : 0;
    };
    if (const int f = fault(item.NAME))
        return f;
    for (const auto& r : item.rows)
        if (const int f = fault(r))
            return f;
    return 0;
}

} // namespace

bool libraryValueWritable(const LibItem& item) {
    return valueFaultId(item) == 0;
}

bool LibraryValuesWritable(const LibItems& list) {
    return std::all_of(list.begin(), list.end(), [](const auto& i) { return libraryValueWritable(*i); });
}

std::string libraryValueFault(const LibItem& item) {
    const int id = valueFaultId(item);
    if (id == 0)
        return {};
    return id == textTypeOut ? reportText(id, std::to_string(item.TYPE)) : moduleText(id);
}

std::string LibraryValueFaultText(const LibItems& list) {
    for (const auto& item : list)
        if (!libraryValueWritable(*item))
            return reportText(textValueRefused, item->NAME, libraryValueFault(*item));
    return {};
}

std::string LibraryNotWritableText(const LibraryReport& report, bool mergeTarget) {
    switch (report.read) {
    case LibraryRead::whole:
    case LibraryRead::skipped:
        return {};
    case LibraryRead::overfull:
        return mergeTarget ? reportText(textMergeOverfull, report.file) : moduleText(textOverfull);
    case LibraryRead::damaged:
        return reportText(mergeTarget ? textMergeDamaged : textDamaged, report.file,
                          std::to_string(report.line));
    case LibraryRead::binaryCut:
        return reportText(mergeTarget ? textMergeBinaryCut : textBinaryCut, report.file,
                          std::to_string(report.offset));
    case LibraryRead::unreadable:
        return reportText(mergeTarget ? textMergeUnreadable : textUnreadable, report.file);
    }
    return {};
}

std::string LibraryMergeSourceText(const LibraryReport& source, const std::vector<std::string>& notTaken) {
    if (source.missing)
        return reportText(textSourceMissing, source.file);
    if (source.read == LibraryRead::unreadable)
        return reportText(textSourceUnreadable, source.file);
    std::vector<std::string> all;
    if (source.read == LibraryRead::damaged)
        all.push_back(reportText(textNotTakenLine, std::to_string(source.line)));
    if (source.read == LibraryRead::binaryCut)
        all.push_back(reportText(textNotTakenOffset, std::to_string(source.offset)));
    if (source.read == LibraryRead::overfull)
        all.push_back(moduleText(textNotTakenBeyondLimit));
    all.insert(all.end(), source.notTaken.begin(), source.notTaken.end());
    all.insert(all.end(), notTaken.begin(), notTaken.end());
    if (all.empty())
        return {};
    return reportText(textSourceNotWhole, source.file, listed(all));
}

std::string LibrarySaveText(LibrarySave saved, const std::string& path) {
    switch (saved) {
    case LibrarySave::saved:
        return {};
    case LibrarySave::changedMeanwhile:
        return reportText(textChangedMeanwhile, path);
    case LibrarySave::notWhole:
        return reportText(textNotWholeNow, path);
    case LibrarySave::removedMeanwhile:
        return reportText(textRemovedMeanwhile, path);
    case LibrarySave::folderRefused:
        return reportText(textFolderRefused, path, saveFolder(path));
    case LibrarySave::unreadable:
        return reportText(textUnreadable, path);
    case LibrarySave::failed:
        break;
    }
    return reportText(textSaveFailed, path);
}

std::string LibraryUnlistedText(const LibraryReport& report) {
    return report.notTaken.empty() ? std::string()
                                   : reportText(textUnlisted, report.file, listed(report.notTaken));
}

// A merge names a source item it could not take with the reason.
std::string LibraryNotTakenItem(const LibItem& item, const std::string& fault) {
    return reportText(textNotTakenItem, item.NAME, fault);
}

} // namespace ts2d270
