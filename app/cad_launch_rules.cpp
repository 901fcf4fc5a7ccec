// The pure rules of the CAD start: window match, program name, arguments.
#include "app/cad_launch.h"

bool AcadWindowMatches(std::string_view title, bool hasParent, bool hasOwner, const AcadWindowNames& names) {
    title = title.substr(0, 199);
    if (title.empty())
        return false;
    // Whole titles compare over at most 200 characters.
    auto equals = [&](const std::string& n) {
        return !n.empty() && title == std::string_view(n).substr(0, 200);
    };
    if (equals(names.name1) || equals(names.name3))
        return true;
    // Names 1 and 3 are tested before this check, so a dialog titled exactly "AutoCAD LT" matches
    // even when it is owned; the prefixes are only for top-level windows.
    if (hasParent || hasOwner)
        return false;
    // A title shorter than the prefix is compared whole and so fails: "AutoCAD" does not begin
    // with "AutoCAD LT - ".
    auto begins = [&](const std::string& prefix) { return title.substr(0, prefix.size()) == prefix; };
    return begins(names.name2) || begins(names.name4);
}

std::string AcadProgramName(int hostKind, int hostRelease) {
    if (hostKind != 0)
        return "ACAD.EXE";
    return hostRelease >= 2007 ? "ACADLT.EXE" : "ACLT.EXE";
}

std::vector<std::string> AcadArguments(const std::vector<std::string>& companionArgs) {
    std::vector<std::string> out = companionArgs;
    if (!out.empty()) {
        std::string& first = out.front();
        // Both ends must carry a quote. A name with only the opening one and a blank is wrapped
        // again, so "half becomes ""half with a closing quote at its end.
        bool quoted = first.size() >= 2 && first.front() == '"' && first.back() == '"';
        if (first.find(' ') != std::string::npos && !quoted)
            first = '"' + first + '"';
    }
    return out;
}

std::string AcadCommandLine(std::string_view programPath, const std::vector<std::string>& args) {
    std::string line(programPath);
    for (const auto& a : args) {
        line += ' ';
        line += a;
    }
    return line;
}

std::string RoamableSupportFolder(std::string_view roamableRoot) {
    if (roamableRoot.empty())
        return {};
    size_t end = roamableRoot.find_last_not_of("\\/ ");
    std::string folder(roamableRoot.substr(0, end == std::string_view::npos ? 0 : end + 1));
    return folder + "\\Support";
}
