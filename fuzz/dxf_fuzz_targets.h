#pragma once
// Bodies of the fuzz targets, shared by the libFuzzer programs (*_fuzz.cpp)
// and by the replay of the committed corpus in the unit tests, so the same
// cases run under the sanitizers of the normal test build. Each body aborts
// when an invariant breaks.

#include "common/text_conv.h"
#include "dxf/dxf_io.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vxfuzz {

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

inline std::string written(dxfDBase& db) {
    dxfWriter w;
    w.openMemory();
    check(writeDxfTo(&db, w) == 0, "write");
    w.close();
    return w.memory();
}

// The writer refuses what the format cannot carry (a value over 255
// characters outside an MTEXT's text, a non-finite number): then the write
// into memory fails, and the write of a file leaves neither the file nor its
// temporary behind.
inline bool writtenOrRefused(dxfDBase& db, std::string& out) {
    dxfWriter w;
    w.openMemory();
    if (writeDxfTo(&db, w) == 0) {
        w.close();
        out = w.memory();
        return true;
    }
    w.abandon();
    const std::filesystem::path dir = privateRoot() / "refused";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "OUT.DXF";
    check(db.writeDxf(path.c_str(), false) != 0, "a refused write refused to a file too");
    check(std::filesystem::is_empty(dir), "a refused write left no file");
    return false;
}

// A db that read without error writes text that reads back, or the write is
// refused whole; after one pass (which trims values as the format does) the
// output is stable. Text from a text file always reads back; a binary file
// may hold values text DXF cannot carry (a record named "SECTION " with its
// blank).
inline void roundTrip(dxfDBase& db, bool fromText) {
    std::string first;
    if (!writtenOrRefused(db, first))
        return;
    dxfDBase second;
    int rc = readAsciiDxfMemory(&second, first.data(), first.size());
    check(rc == 0 || (!fromText && rc == -4), "re-read of our own output");
    if (rc != 0)
        return;
    std::string again = written(second);
    dxfDBase third;
    check(readAsciiDxfMemory(&third, again.data(), again.size()) == 0, "third read");
    check(written(third) == again, "output stable after one round trip");
}

// Text DXF reader on untrusted bytes.
inline int fuzzTextDxf(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size); // exact size, so overruns are seen
    dxfDBase db;
    int rc = readAsciiDxfMemory(&db, copy.data(), copy.size());
    check(rc == 0 || rc == -1 || rc == -3 || rc == -4 || rc == -9, "text result code");
    if (rc == 0)
        roundTrip(db, true);
    return 0;
}

// Binary DXF reader: the bytes follow the sentinel, so groups are explored.
inline int fuzzBinaryDxf(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(dxfBinarySentinel, dxfBinarySentinel + sizeof dxfBinarySentinel);
    copy.insert(copy.end(), data, data + size);
    copy.shrink_to_fit();
    dxfDBase db;
    int rc = readBinaryDxfMemory(&db, copy.data(), copy.size());
    check(rc == 0 || rc == -3 || rc == -4, "binary result code");
    if (rc == 0)
        roundTrip(db, false);
    return 0;
}

// Escapes, caret notation and UTF-8 conversion of text values.
inline int fuzzTextConv(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string z = text.substr(0, text.find('\0'));
    std::u16string wide = cp1250ToWideString(z);
    std::string narrow = wideToCp1250String(wide);
    // A backslash of the text itself cannot be told from an escape's.
    if (wide.find(u'\\') == std::u16string::npos)
        check(cp1250ToWideString(narrow) == wide, "escape round trip");
    check(caretDecode(caretEncode(z)) == z, "caret round trip");
    for (int level : {1015, 1021}) {
        std::string stored = dxfTextIn(text, level);
        (void)dxfTextOut(stored.c_str(), level);
    }
    std::string bytes;
    if (hexToBinary(z, bytes))
        check(binaryToHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).size() ==
                  z.size(),
              "hex");
    return 0;
}

} // namespace vxfuzz
