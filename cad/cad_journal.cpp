/*
 * Records events twice: in memory, where texts() filters them by kind, and, if a file is open, as
 * one escaped line each. readJournal() turns such a file back into pairs of kind and text. One
 * mutex guards the list and the file writes, so lines from several threads do not mix.
 */
#include "cad/cad_journal.h"

#include "platform/text/cp1250.h"

#include <fstream>

namespace vxcad {

Journal::Journal(const std::filesystem::path& file) : path_(file) {
    if (file.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    file_ = std::fopen(file.c_str(), "ab");
}

Journal::~Journal() {
    if (file_)
        std::fclose(file_);
}

std::string Journal::escape(std::string_view text) {
    return plat::text::escapeRecordField(text);
}

std::string Journal::unescape(std::string_view text) {
    return plat::text::unescapeRecordField(text);
}

void Journal::write(std::string_view kind, std::string_view text) {
    std::lock_guard lock(mutex_);
    // The raw text is kept before the file check, so texts() also works for a journal without a
    // file.
    lines_.emplace_back(kind, text);
    if (!file_)
        return;
    std::string line(kind);
    line += ' ';
    line += escape(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

std::vector<std::string> Journal::texts(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, t] : lines_)
        if (k == kind)
            out.push_back(t);
    return out;
}

std::vector<std::pair<std::string, std::string>> readJournal(const std::filesystem::path& file) {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first space splits: "layer set A" gives "layer" and "set A", so a kind must not
        // contain a space.
        auto sp = line.find(' ');
        if (sp == std::string::npos)
            out.emplace_back(line, "");
        else
            out.emplace_back(line.substr(0, sp), Journal::unescape(std::string_view(line).substr(sp + 1)));
    }
    return out;
}

} // namespace vxcad
