#pragma once
// The CAD-resident host as the description module sees it inside the other
// CAD (IntelliCAD): a stand-in library built as "VORNEX2D.arx" into
// bin/standins/icad/, beside the stand-in support module. It offers the
// exports the module binds by name (alt_entnext, the three entity makers,
// err_message, GetProfilePath, GetBlockHandle, GetDimstyle) and a module API
// table (GetExport2D) with the slots the IntelliCAD commands use. Every call
// is recorded; the tests set the picked objects and the host's answers
// through IcadHostControl, found by its export "GetIcadHostControl".
//
// One test thread at a time; the lists handed to the makers are copied and
// kept (the copies stay the stand-in's until the next reset).

#include <cstdint>

struct resbuf_16;

struct IcadHostControl {
    // Forgets the picked objects, the made entities and the log; answers go
    // back to their defaults (host kind 0, CLAYER "0", no window, units 0,
    // scale 0, makers answer 5100, dimension style "VX-POPISY").
    void (*reset)();
    // The picked objects alt_entnext walks (the lists stay the caller's).
    void (*setPicked)(resbuf_16* const* lists, int count);
    void (*setHostKind)(int kind);
    void (*setCurrentLayer)(const char* layer);
    void (*setProfile)(const char* folder);
    void (*setDrawing)(int units, double scale, std::uint64_t window);
    // The makers answer 5100 for their first `okCalls` calls, then -5001
    // (negative: always 5100).
    void (*failMakersAfter)(int okCalls);
    // What DXF_EOF_BIN answers (5100 until reset; -5001: the drawing was not written).
    void (*setEofResult)(int result);
    // What was made, in order: the maker's channel ("bin", "txt", "plain")
    // and a copy of the list.
    int (*madeCount)();
    const char* (*madeChannel)(int index);
    const resbuf_16* (*made)(int index);
    // Every other call, one line each ("DXF_HEADER_BIN", "DXF_EOF_BIN 1",
    // "SetCurrentLayer <name>", "SetAcadEnv <name> <value>", "err_message <text>",
    // "GetBlockHandle <name>").
    const char* (*log)();
};

using IcadHostControlFn = IcadHostControl* (*)();
