#include "cad/cad_journal.h"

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
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 32 || c == 127) {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string Journal::unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char n = text[++i];
        if (n == 'n')
            out += '\n';
        else if (n == 'r')
            out += '\r';
        else if (n == 't')
            out += '\t';
        else if (n == 'x' && i + 2 < text.size()) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else
            out += n;
    }
    return out;
}

void Journal::write(std::string_view kind, std::string_view text) {
    std::lock_guard lock(mutex_);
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
        auto sp = line.find(' ');
        if (sp == std::string::npos)
            out.emplace_back(line, "");
        else
            out.emplace_back(line.substr(0, sp), Journal::unescape(std::string_view(line).substr(sp + 1)));
    }
    return out;
}

} // namespace vxcad
