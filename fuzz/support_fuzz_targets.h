#pragma once
// Bodies of the fuzz targets of the support-file readers (linetype files,
// shape files, hatch patterns, LayerMap.cfg), shared by the libFuzzer
// programs and the corpus replay in the unit tests.

#include "dxf/hatch_patterns.h"
#include "dxf/layer_map.h"
#include "dxf/linetypes.h"
#include "dxf/search_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vxfuzz {

inline void supportCheck(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// Linetype file: a parsed file gives LTYPE groups for every linetype.
inline int fuzzLinFile(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    linFile f;
    bool ok = f.parse(text);
    supportCheck(ok || f.linetypes().empty(), "a failed parse leaves the file empty");
    pathStore none;
    for (const linetypeRecord& r : f.linetypes()) {
        std::vector<std::string> styles, shapes;
        f.getElementRefs(r.name, styles, shapes);
        resbuf_16* list = f.buildLtypeGroups(r.name, styles, shapes, none, nullptr);
        supportCheck(list != nullptr, "groups of a parsed linetype");
        freeResbufList(list);
    }
    return 0;
}

// Shape file: every shape's data either expands within the work buffer or fails.
inline int fuzzShapeFile(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    shapeParser p;
    if (!p.openMemory(bytes))
        return 0;
    for (const auto& s : p.shapes()) {
        unsigned char* out = nullptr;
        uint16_t length = 0;
        if (p.getShapeData(s.name, &out, &length)) {
            supportCheck(length >= 1 && length <= shapeParser::workBufferSize, "expanded length");
            supportCheck(out[length - 1] == 0, "terminating zero");
        }
        std::free(out);
    }
    return 0;
}

// Pattern file: every line's dash count stays within the format's bound.
inline int fuzzHatchPatterns(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto check = [](void*, hatchPattern& p) {
        supportCheck(p.name && p.description && p.file, "texts");
        for (uint64_t i = 0; i < p.count; ++i)
            supportCheck(p.lines[i]->dashCount <= 63, "dash count");
        return true;
    };
    parseHatchPatterns(text, "FUZZ.PAT", 2, check, nullptr);
    return 0;
}

// LayerMap.cfg: what was read writes and reads back to the same table,
// provided no name holds a line break (the format is line-based).
inline int fuzzLayerMap(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    layerMap m;
    m.readText(text, 1);
    for (int64_t i = 0; i < m.count(); ++i) {
        std::string key;
        layerInfo r;
        supportCheck(m.getAt(i, &key, &r), "getAt");
        if (key.find_first_of("\r\n") != std::string::npos ||
            r.name.find_first_of("\r\n") != std::string::npos ||
            r.linetype.find_first_of("\r\n") != std::string::npos)
            return 0;
    }
    layerMap back;
    back.readText(m.formatFile(1, 1, 1, 1, 2000, true), 1);
    supportCheck(back.count() == m.count(), "round trip count");
    for (int64_t i = 0; i < m.count(); ++i) {
        std::string k1, k2;
        layerInfo r1, r2;
        m.getAt(i, &k1, &r1);
        back.getAt(i, &k2, &r2);
        supportCheck(k1 == k2 && r1.name == r2.name && r1.linetype == r2.linetype && r1.colour == r2.colour,
                     "round trip record");
    }
    // The drawing storage form: tag, number, then the keys.
    resbuf_16* tag = newNode(1000, nullptr);
    tag->value.text = dupText(m.tagText() ? m.tagText()->c_str() : "");
    tag->next = newNode(1071, nullptr);
    tag->next->value.i32 = m.tagNumber();
    tag->next->next = m.toGroupList();
    layerMap decoded;
    supportCheck(decoded.readOverrideGroups(tag), "override groups decode");
    supportCheck(decoded.count() == m.count() && decoded.tagNumber() == m.tagNumber(), "override groups");
    freeResbufList(tag);
    return 0;
}

} // namespace vxfuzz
