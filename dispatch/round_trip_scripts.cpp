// The round trip's table and scripts: for each phase-1 number its phase-2
// number and script variant, and the texts phase 1 sends the CAD. Pure
// functions of the row and the work folder, in this order: the table, the
// pieces of a script, the scripts, what the variants do.

#include "dispatch/round_trip.h"
#include "dispatch/round_trip_state.h"

#include <cstring>

namespace roundtrip {

namespace {

// Round-trip numbers, a range at a time: first, last, the first's phase-2
// number (the range maps element by element), the script variant.
struct RoundTripRange {
    unsigned first, last, phase2, variant;
};
constexpr RoundTripRange kRoundTrips[] = {
    {2002, 2002, 1006, 'A'}, {2003, 2003, 1004, 'B'}, {2004, 2004, 1007, 'A'}, {2005, 2005, 1007, 'C'},
    {2006, 2009, 1008, 'A'}, {2010, 2010, 1012, 'D'}, {2011, 2014, 1013, 'A'}, {2015, 2015, 1017, 'B'},
    {2016, 2016, 1018, 'E'}, {2017, 2017, 1019, 'C'}, {2018, 2020, 1020, 'E'}, {2022, 2022, 1024, 'A'},
    {2023, 2023, 1025, 'D'}, {2024, 2024, 1026, 'F'}, {2025, 2026, 1027, 'A'}, {2035, 2040, 1037, 'A'},
    {2041, 2041, 1043, 'E'}, {2042, 2042, 1044, 'A'}, {2043, 2043, 1047, 'C'}, {2044, 2057, 1048, 'E'},
    {2058, 2059, 1062, 'A'}, {2061, 2061, 1064, 'G'}, {2062, 2062, 1065, 'B'}, {2064, 2064, 1066, 'C'},
    {2068, 2075, 1067, 'D'}, {2076, 2076, 1075, 'A'}, {2077, 2078, 1076, 'D'}, {2079, 2079, 1078, 'A'},
    {2080, 2083, 1079, 'D'}, {2085, 2085, 1083, 'D'}, {2096, 2096, 1084, 'A'}, {2100, 2100, 1085, 'A'},
    {2103, 2103, 1086, 'D'}, {2104, 2104, 1087, 'H'}, {2107, 2108, 1088, 'A'}, {2109, 2110, 1090, 'I'},
    {2114, 2114, 1092, 'I'}, {2115, 2116, 1093, 'D'}, {2117, 2120, 1095, 'A'}, {2124, 2124, 1100, 'J'},
    {2125, 2125, 1121, 'K'}, {2126, 2126, 1122, 'A'}, {2127, 2128, 1123, 'B'}, {2130, 2133, 1125, 'A'},
    {2134, 2134, 1129, 'K'}, {2135, 2135, 1130, 'A'}, {2137, 2137, 1131, 'K'}, {2138, 2138, 1132, 'F'},
    {2143, 2144, 1133, 'A'}, {2145, 2145, 1135, 'E'}, {2150, 2150, 1136, 'K'}, {2151, 2152, 1137, 'A'},
    {2153, 2153, 1139, 'E'}, {2166, 2170, 1140, 'A'}, {2172, 2174, 1145, 'E'}, {2176, 2176, 1148, 'E'},
    {2177, 2185, 1149, 'A'}, {2186, 2187, 1158, 'E'}, {2188, 2191, 1160, 'A'}, {2192, 2192, 1164, 'E'},
    {2193, 2202, 1165, 'A'}, {2203, 2203, 1175, 'E'}, {2204, 2205, 1176, 'A'}, {2206, 2206, 1178, 'E'},
    {2207, 2207, 1179, 'A'}, {2209, 2209, 1180, 'E'}, {2210, 2210, 1181, 'K'}, {2211, 2214, 1182, 'A'},
    {2215, 2215, 1206, 'A'}, {2218, 2223, 1243, 'I'}, {2301, 2301, 1186, 'K'}, {2302, 2304, 1187, 'A'},
    {2305, 2305, 1190, 'E'}, {2306, 2306, 1191, 'A'}, {2307, 2307, 1192, 'D'}, {2308, 2312, 1193, 'A'},
    {2313, 2314, 1198, 'B'}, {2315, 2315, 1200, 'A'}, {2316, 2318, 1201, 'K'}, {2319, 2319, 1204, 'A'},
    {2320, 2320, 1205, 'K'}, {2322, 2323, 1207, 'K'}, {2324, 2329, 1209, 'A'}, {2330, 2330, 1215, 'E'},
    {2332, 2333, 1216, 'E'}, {2334, 2335, 1218, 'A'}, {2336, 2336, 1220, 'L'}, {2337, 2337, 1221, 'A'},
    {2338, 2341, 1222, 'B'}, {2342, 2342, 1226, 'F'}, {2343, 2344, 1227, 'K'}, {2345, 2351, 1229, 'A'},
    {2353, 2355, 1236, 'A'}, {2356, 2357, 1239, 'K'}, {2358, 2358, 1241, 'F'}, {2359, 2359, 1242, 'L'}};

constexpr const char* kHead = "_CMDECHO\n0\n_UNDO\n_BEGIN\n_FILEDIA\n0\n_DXFOUT\n";

// What answers _DXFOUT's prompts and the editing commands after it.
const char* tail(char variant) {
    switch (variant) {
    case 'A':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n";
    case 'B':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n";
    case 'C':
        return "\n_O\n_P\n\n_B\n_erase\n_L\n\n";
    case 'D':
        return "\n_O\n_L\n\n_BINARY\n_erase\n_L\n\n";
    case 'E':
        return "\n_O\n_P\n\n_BINARY\n";
    case 'F':
        return "\n_O\n_ALL\n\n_BINARY\n_erase\n_ALL\n\n";
    case 'G':
        return "\n_O\n_P\n_ALL\n\n_BINARY\n_erase\n_ALL\n\n";
    case 'H':
        return "\n_O\n_L\n_P\n\n_BINARY\n";
    case 'I':
        // Only the export: what is exploded is known once the picked objects are (pickedTextsSteps).
        return "\n_O\n_P\n\n_BINARY\n";
    case 'J':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_L\n\n_erase\n_L\n\n_explode\n_L\n\n";
    case 'K':
        return "\n_O\n_P\n\n_BINARY\n_erase\n_L\n\n";
    case 'L':
        return "\n_O\n_P\n\n_BINARY\n_explode\n_L\n\n";
    }
    return "";
}

} // namespace

std::string phaseTwoFoot(unsigned phase2Number) {
    return "_setenv\nIDCMD\n" + std::to_string(phase2Number) + "\n";
}

std::string fileArgument(const std::string& workFolder, const char* name) {
    return "\"" + workFolder + "\\" + name + "\"";
}

bool hasPointPart(char variant) {
    return variant == 'B' || variant == 'I' || variant == 'J' || variant == 'L';
}

std::string withoutGroupBegins(std::string script) {
    static const std::string begin = "_UNDO\n_BEGIN\n";
    for (std::size_t at = script.find(begin); at != std::string::npos; at = script.find(begin, at))
        script.erase(at, begin.size());
    return script;
}

std::string groupExplode(const std::string& group) {
    return "_-GROUP\n_EX\n" + group + "\n";
}

} // namespace roundtrip

std::optional<RoundTripRow> findRoundTrip(unsigned number) {
    for (const roundtrip::RoundTripRange& r : roundtrip::kRoundTrips)
        if (number >= r.first && number <= r.last)
            return RoundTripRow{number, r.phase2 + (number - r.first), static_cast<char>(r.variant), false};
    return std::nullopt;
}

std::string buildPointScriptLast(const std::string& workFolder) {
    return roundtrip::kHead + roundtrip::fileArgument(workFolder, pointFileName) +
           "\n_O\n_L\n\n_BINARY\n_erase\n_L\n\n" + roundtrip::kRestore;
}

std::string buildPointScriptPrevious(const std::string& workFolder) {
    return roundtrip::kHead + roundtrip::fileArgument(workFolder, pointFileName) +
           "\n_O\n_P\n\n_BINARY\n_erase\n_P\n\n" + roundtrip::kRestore;
}

std::optional<std::string> buildRoundTripScript(unsigned number, const std::string& workFolder) {
    std::optional<RoundTripRow> row = findRoundTrip(number);
    if (!row)
        return std::nullopt;
    if (row->variant == 'I')
        return roundtrip::kHead + roundtrip::fileArgument(workFolder, dxfInFileName) + roundtrip::tail('I');
    std::string point;
    if (row->variant == 'B')
        point = buildPointScriptLast(workFolder);
    else if (row->variant == 'J' || row->variant == 'L')
        point = buildPointScriptPrevious(workFolder);
    return roundtrip::kHead + roundtrip::fileArgument(workFolder, dxfInFileName) +
           roundtrip::tail(row->variant) + point + roundtrip::kRestore +
           roundtrip::phaseTwoFoot(row->phase2Number);
}

PickedTextsSteps pickedTextsSteps(unsigned phase2Number, const std::string& workFolder,
                                  const std::vector<std::string>& textInserts, const std::string& group) {
    // The picked objects stay where they are, held by the group; each text
    // comes again from its own file as the drawing's last object, and the
    // previous set gathers them. No pick by a point: that takes whatever lies
    // nearest, picked or not.
    PickedTextsSteps steps;
    steps.group = "_-GROUP\n_C\n" + group + "\n\n_P\n\n";
    for (std::size_t i = 0; i < textInserts.size(); ++i)
        steps.gather += textInserts[i] + (i == 0 ? "_select\n_L\n\n" : "_select\n_P\n_L\n\n");
    if (!textInserts.empty())
        steps.explode += "_explode\n_P\n\n";
    // The POINT part up to its erase of the pieces, which is checked before its restore.
    const std::string point = buildPointScriptPrevious(workFolder);
    steps.explode += point.substr(0, point.size() - std::strlen(roundtrip::kRestore));
    steps.restore = point.substr(point.size() - std::strlen(roundtrip::kRestore)) + roundtrip::kRestore;
    steps.foot = roundtrip::phaseTwoFoot(phase2Number);
    return steps;
}

std::string pickedTextFileName(unsigned i) {
    return "DXFTXT" + std::to_string(i + 1) + ".DXF";
}

bool phaseOneErases(char variant) {
    return variant != 'E' && variant != 'H' && variant != 'I';
}

bool phaseOneHolds(char variant) {
    return variant == 'I';
}

const char* phaseOneGroupEnds(const std::optional<RoundTripRow>& row) {
    // Inside the user's own group phase 1 began none.
    if (row && row->groupOpenBefore == std::optional<bool>(true))
        return "";
    // Phase 1 began a group again for POINT.DXF inside its first: both end here.
    return row && roundtrip::hasPointPart(row->variant) ? "_UNDO\n_END\n_UNDO\n_END\n" : "_UNDO\n_END\n";
}
