#pragma once
// Hatch patterns: the pattern files (".pat") of a folder, parsed into the
// records that modules read directly (module API slot `LoadHatchPatterns`).
// Pattern files are outside input: a line that does not parse is dropped,
// a file that cannot be read is skipped, nothing is reported. The records
// live in one process-wide array that every call empties first, so a
// caller's records stay valid until the next call. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One pattern line: 48 bytes, then `dashCount` reals (one heap block).
struct hatchPatternLine {
    uint64_t dashCount;
    double angle; // degrees, as written
    double originX, originY;
    double offsetX, offsetY;
    double* dashes() { return reinterpret_cast<double*>(this + 1); }
    const double* dashes() const { return reinterpret_cast<const double*>(this + 1); }
};
static_assert(sizeof(hatchPatternLine) == 48);

// One pattern (80 bytes; the modules read this layout).
struct hatchPattern {
    char* name;
    char* description;
    char* file;
    hatchPatternLine** lines;
    uint64_t capacity; // slots of `lines`; grows by 4
    uint64_t count;
    double reserved[3]; // 0.0, 1.0, 1.0; never read here
    int32_t kind;       // 1 from the host's standard files, 2 from any other
};
static_assert(sizeof(hatchPattern) == 80);

// The pattern files are those of the CAD's product kind and release and of
// the common data folder (dxf/cad_services.h); without them no folder is
// known and the release counts as unknown (the older file names).

// Module API: the patterns of the folder's pattern files (the ISO standard
// file first, the plain one last); with onlyOne, just the named pattern of
// the named file. The folder may be null (the common data folder's "SLB").
void LoadHatchPatterns(const char* folder, hatchPattern** records, uint64_t* count, bool onlyOne,
                       const char* fileName, const char* patternName);

// Parses one file's text and hands each complete pattern to `store`, which
// returns false to stop; used by LoadHatchPatterns and the fuzz target.
using HatchPatternSink = bool (*)(void* context, hatchPattern& pattern);
void parseHatchPatterns(std::string_view text, const char* fileName, int32_t kind, HatchPatternSink store,
                        void* context);

// Frees a record's texts and lines and zeroes its first six fields.
void clearHatchPattern(hatchPattern& pattern);
