// The byte block of picked entities that the building-services manager reads.
#include "common/byte_block.h"
#include "common/resbuf.h"
#include "varnadb/tzb_database.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define VARNADB_EXPORT __attribute__((visibility("default")))

namespace tzbDatabase {
namespace {

// Seventeen significant digits identify a double exactly, so the reader gets back the very value.
// "%.17g" drops trailing zeros: -5 gives "-5" and 1.5 gives "1.5", while 0.1 gives
// "0.10000000000000001".
std::string real(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Two digits a byte, high half first: 0x0F gives "0F". With a count of 0 the pointer is not read,
// so it may be null.
std::string hex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += digits[bytes[i] >> 4], out += digits[bytes[i] & 15];
    return out;
}

// The node's value as text; false for a code without a value type.
bool valueText(const resbuf_16& node, std::string& out) {
    // The group code alone decides which member of the value is read; a node whose value was
    // stored under another kind would be misread here.
    switch (dxfGroupKind(node.code)) {
    case kindText:
        out = node.value.text ? node.value.text : "";
        return true;
    case kindInt16:
    case kindInt16Aux:
    case kindInt32:
    case kindBool:
        out = std::to_string(node.value.i32);
        return true;
    case kindInt64:
        out = std::to_string(node.value.i64);
        return true;
    case kindReal:
        out = real(node.value.real);
        return true;
    case kindPoint:
        out = real(node.value.point[0]) + "," + real(node.value.point[1]) + "," + real(node.value.point[2]);
        return true;
    case kindBinary:
        // A null chunk counts as empty whatever its count says, and the node is still written, as
        // "code=" and its NUL.
        out = hex(node.value.bin.bytes, node.value.bin.bytes ? node.value.bin.count : 0);
        return true;
    case kindEntityName: {
        char text[24];
        std::snprintf(text, sizeof text, "%" PRIX64, node.value.ename.handle);
        out = text;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

VARNADB_EXPORT eCode Database::convertRbArray(const resbuf_16* const* lists, int count,
                                              vxmodule::ByteBlock& bytes) {
    if (!lists || count <= 0)
        return errorNone;
    std::string out("VXRB1", 6); // the NUL included
    std::string value;
    for (int i = 0; i < count; ++i) {
        for (const resbuf_16* node = lists[i]; node; node = node->next) {
            if (!valueText(*node, value))
                continue;
            out += std::to_string(node->code) + "=" + value;
            out += '\0';
        }
        // Each node already ends in a NUL, so this one makes the pair that marks a list's end. A
        // null list leaves just this single NUL.
        out += '\0';
    }
    // Added in size_t, because count is a 32-bit field and the sum must be checked before it is
    // narrowed back.
    const size_t total = static_cast<size_t>(bytes.count) + out.size();
    if (total > UINT32_MAX)
        return errorNotOpen;
    if (total > bytes.capacity) {
        // The result goes into its own variable first: when realloc fails, the old block is still
        // valid and bytes.data must keep pointing at it.
        auto* grown = static_cast<std::uint8_t*>(std::realloc(bytes.data, total));
        if (!grown)
            return errorNotOpen;
        bytes.data = grown;
        bytes.capacity = static_cast<std::uint32_t>(total);
    }
    // Appends behind what the block already holds, so a second call on the same block adds another
    // "VXRB1" header with its lists.
    std::memcpy(bytes.data + bytes.count, out.data(), out.size());
    bytes.count = static_cast<std::uint32_t>(total);
    return errorNone;
}

} // namespace tzbDatabase
