#include "dispatch/dispatcher.h"

#include "dispatch/command_frame.h"
#include "dispatch/command_host.h"
#include "dispatch/command_registry.h"
#include "dispatch/resource_library.h"
#include "dispatch/round_trip.h"
#include "host/bridge.h"
#include "host/errors.h"
#include "platform/resource/resource_module.h"

#include <atomic>
#include <optional>
#include <string>

namespace {

// IDCMD -> command number, a range at a time (elementwise).
struct CommandRange {
    std::uint32_t first, last, command;
};
constexpr CommandRange kCommands[] = {
    {1001, 1002, 11},   {1003, 1003, 16},   {1004, 1022, 13},   {1024, 1025, 32},   {1026, 1026, 91},
    {1027, 1028, 34},   {1037, 1061, 36},   {1062, 1072, 68},   {1073, 1082, 80},   {1083, 1083, 79},
    {1084, 1084, 90},   {1085, 1085, 202},  {1086, 1087, 135},  {1088, 1098, 93},   {1099, 1099, 140},
    {1100, 1100, 104},  {1121, 1124, 117},  {1125, 1130, 148},  {1131, 1132, 155},  {1133, 1133, 1002},
    {1134, 1134, 4002}, {1135, 1135, 5001}, {1136, 1136, 5005}, {1137, 1139, 5002}, {1140, 1140, 1007},
    {1141, 1141, 2006}, {1142, 1142, 3006}, {1143, 1143, 4007}, {1144, 1144, 1008}, {1145, 1148, 5007},
    {1149, 1151, 5012}, {1152, 1152, 1009}, {1153, 1153, 3007}, {1154, 1154, 4008}, {1155, 1155, 1010},
    {1156, 1156, 3008}, {1157, 1157, 4009}, {1158, 1158, 5015}, {1159, 1159, 5011}, {1160, 1166, 5016},
    {1167, 1167, 1011}, {1168, 1168, 4010}, {1169, 1169, 1012}, {1170, 1170, 4011}, {1171, 1179, 5023},
    {1180, 1181, 5033}, {1182, 1182, 1013}, {1183, 1183, 3009}, {1184, 1184, 4012}, {1185, 1185, 2007},
    {1186, 1202, 157},  {1203, 1203, 116},  {1204, 1205, 174},  {1206, 1206, 2008}, {1207, 1211, 177},
    {1212, 1212, 4013}, {1213, 1213, 5035}, {1214, 1214, 184},  {1215, 1215, 5037}, {1216, 1217, 5039},
    {1218, 1218, 182},  {1219, 1219, 2009}, {1220, 1220, 183},  {1221, 1225, 185},  {1226, 1226, 5041},
    {1227, 1230, 191},  {1231, 1231, 5042}, {1232, 1235, 3010}, {1236, 1236, 1014}, {1237, 1237, 4014},
    {1238, 1238, 3014}, {1239, 1242, 196},  {1243, 1248, 105},  {2000, 2000, 10},   {2021, 2021, 121},
    {2060, 2060, 122},  {2063, 2063, 123},  {2065, 2067, 124},  {2084, 2084, 127},  {2086, 2092, 61},
    {2093, 2095, 128},  {2097, 2099, 131},  {2101, 2101, 92},   {2102, 2102, 134},  {2105, 2106, 137},
    {2111, 2113, 142},  {2121, 2123, 139},  {2129, 2129, 147},  {2136, 2136, 154},  {2139, 2139, 1001},
    {2140, 2140, 2001}, {2141, 2141, 3001}, {2142, 2142, 4001}, {2146, 2146, 1003}, {2147, 2147, 2002},
    {2148, 2148, 3002}, {2149, 2149, 4003}, {2154, 2154, 1004}, {2155, 2155, 2003}, {2156, 2156, 3003},
    {2157, 2157, 4004}, {2158, 2158, 1005}, {2159, 2159, 2004}, {2160, 2160, 3004}, {2161, 2161, 4005},
    {2162, 2162, 1006}, {2163, 2163, 2005}, {2164, 2164, 3005}, {2165, 2165, 4006}, {2171, 2171, 5006},
    {2208, 2208, 5032}, {2216, 2216, 146},  {2217, 2217, 190},  {2300, 2300, 145},  {2321, 2321, 176},
    {2331, 2331, 5038}, {2352, 2352, 195},  {2360, 2360, 200}};

struct Range {
    std::uint32_t first, last;
};
// Round trips whose guard stays set until their phase-2 command has run.
constexpr Range kHoldingRoundTrips[] = {{2002, 2020}, {2022, 2026}, {2027, 2034}, {2035, 2059}, {2061, 2062},
                                        {2064, 2064}, {2068, 2083}, {2085, 2085}, {2096, 2096}, {2100, 2100},
                                        {2103, 2104}, {2107, 2110}, {2114, 2120}, {2124, 2125}, {2218, 2223},
                                        {2318, 2318}, {2336, 2336}, {2338, 2341}, {2359, 2359}};
// Round trips that release the guard at once.
constexpr Range kReleasingRoundTrips[] = {{2126, 2128}, {2130, 2135}, {2137, 2138}, {2143, 2145},
                                          {2150, 2153}, {2166, 2170}, {2172, 2174}, {2176, 2207},
                                          {2209, 2215}, {2301, 2317}, {2319, 2320}, {2322, 2330},
                                          {2332, 2335}, {2337, 2337}, {2342, 2351}, {2353, 2358}};

template <std::size_t N> bool inRanges(const Range (&ranges)[N], std::uint32_t n) {
    for (const Range& r : ranges)
        if (n >= r.first && n <= r.last)
            return true;
    return false;
}

std::optional<std::uint32_t> commandFor(std::uint32_t idcmd) {
    for (const CommandRange& r : kCommands)
        if (idcmd >= r.first && idcmd <= r.last)
            return r.command + (idcmd - r.first);
    return std::nullopt;
}

constexpr std::uint32_t kDispatchRegistryBase = 65536;
constexpr unsigned kIdlePromptText = 1109;

// A plain byte in the design: only the main thread and the menu-string runner touch it.
std::atomic<bool> dispatchGuard{false};

bool guardedNumber(std::uint32_t n) {
    return n == 1005 || (n >= 2002 && n <= 2999) || n >= kDispatchRegistryBase;
}

// Read by handle: a status number runs on the WATCH thread, whose texts must
// not move the main thread's current module.
std::string resourceText(unsigned id) {
    return libraryText(id);
}

void idlePrompt() {
    WriteAcadEnvStr("CMDN", "0");
    setPromptPrefix(nullptr);
    showPrompt(resourceText(kIdlePromptText).c_str());
}

// Every way out puts the caller's resource module back. Only commands and
// round trips take it (they run on the main thread); prompts, status numbers
// and the end of an exchange (2001) read texts by handle and switch nothing.
struct ResourceScope {
    plat::ResourceHandle saved;
    ResourceScope() : saved(plat::setCurrentResourceModule(resourceLibraryHandle)) {}
    ~ResourceScope() { restoreResourceHandle(saved); }
};

} // namespace

IdCmdAction classifyIdCmd(std::uint32_t n) {
    IdCmdAction a;
    a.guarded = guardedNumber(n);
    if (n >= kDispatchRegistryBase) {
        a.kind = IdCmdKind::registry;
        a.commandNumber = n;
        a.releasesGuard = true;
    } else if (n == 1) {
        a.kind = IdCmdKind::prompt;
        a.promptText = kIdlePromptText;
    } else if (n == 2001) {
        a.kind = IdCmdKind::unlinkDxf;
    } else if (auto c = commandFor(n)) {
        a.kind = IdCmdKind::command;
        a.commandNumber = *c;
        a.releasesGuard = n != 2000; // 2000 is neither guarded nor a guard's end
    } else if (n >= 2002 && n <= 2359 &&
               (inRanges(kHoldingRoundTrips, n) || inRanges(kReleasingRoundTrips, n))) {
        a.kind = IdCmdKind::roundTrip;
        // A holding round trip without a script sends nothing, so no phase 2
        // would ever come to release the guard.
        a.releasesGuard = inRanges(kReleasingRoundTrips, n) || !findRoundTrip(n);
    } else if (n >= 3000 && n <= 3130) {
        a.kind = IdCmdKind::prompt;
        a.promptText = n - 1891;
    } else if (n >= 3200 && n <= 3266) {
        a.kind = IdCmdKind::prompt;
        a.promptText = n - 1960;
    } else if (n >= 3269 && n <= 3280) {
        a.kind = IdCmdKind::prompt;
        a.promptText = n - 1823;
    }
    // A guarded number that does nothing must not keep every later exchange out.
    if (a.guarded && a.kind == IdCmdKind::none)
        a.releasesGuard = true;
    return a;
}

unsigned promptPrefixText(std::uint32_t cmdn) {
    if (cmdn >= 1 && cmdn <= 135)
        return 1307 + cmdn;
    if (cmdn == 136)
        return 1444;
    return 0;
}

bool dispatchGuardSet() {
    return dispatchGuard.load();
}

void clearDispatchGuard() {
    dispatchGuard = false;
}

bool dispatchIdCmd(std::uint32_t idcmd, std::uint32_t cmdn) {
    return dispatchIdCmd(idcmd, cmdn, StrCommand::command);
}

bool dispatchIdCmd(std::uint32_t idcmd, std::uint32_t cmdn, CommandFrameFn frame) {
    IdCmdAction a = classifyIdCmd(idcmd);
    std::optional<ResourceScope> resources;
    if (a.kind == IdCmdKind::command || a.kind == IdCmdKind::registry || a.kind == IdCmdKind::roundTrip)
        resources.emplace();
    if (a.guarded) {
        if (dispatchGuard.exchange(true))
            return false; // dropped whole: another exchange is under way
    }

    if (cmdn == kDispatchRegistryBase)
        setPromptPrefix(idcmd >= kDispatchRegistryBase
                            ? registeredCommandText(static_cast<int>(idcmd - kDispatchRegistryBase), 1)
                            : "");
    else if (unsigned text = promptPrefixText(cmdn))
        setPromptPrefix(resourceText(text).c_str());
    else
        setPromptPrefix(nullptr);

    switch (a.kind) {
    case IdCmdKind::prompt:
        if (idcmd == 1)
            idlePrompt();
        else
            showPrompt(resourceText(a.promptText).c_str());
        break;
    case IdCmdKind::command:
    case IdCmdKind::registry:
        runCommand(a.commandNumber, frame);
        break;
    case IdCmdKind::roundTrip: {
        const std::optional<RoundTripRow> row = findRoundTrip(idcmd);
        // Phase 1 that ended itself sends no phase-2 number: nothing comes to release the guard.
        if (!sendDxfRoundTrip(idcmd, row ? classifyIdCmd(row->phase2Number).commandNumber : 0))
            a.releasesGuard = true;
        break;
    }
    case IdCmdKind::unlinkDxf:
        unlink_DXF();
        break;
    case IdCmdKind::none:
        break;
    }
    if (a.releasesGuard)
        dispatchGuard = false;

    if (idcmd >= 1001 && idcmd <= 1999)
        idlePrompt();
    return true;
}
