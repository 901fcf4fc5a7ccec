#pragma once
// The nineteen arrowheads of leaders: combo index or Czech name to arrow block
// name, and block name to the handle of its block record.

#include <cstdint>

namespace zovov {

class CZovovApp;

inline constexpr int arrowheadCount = 19;
// The combo text and block name of an index 0-17 (18, "Vxline", has two
// blocks, one per leader direction); null outside.
const char* ArrowComboText(int index);
const char* ArrowBlockName(int index);

// Writes the block name of `index` into `name` (at least 13 bytes). Index 18
// takes its variant from the leader's first (arrow end) and second (text end)
// vertex. An index outside 0-18 leaves the buffer.
void ArrowIndexToBlockName(const double firstVertex[3], const double secondVertex[3], int index, char* name);
// Replaces a combo text by its block name (ASCII case ignored); any other
// text becomes "_VXLINE2".
void ArrowNameToBlockName(char* name);
// Whether the arrow block can be drawn: none is needed, the drawing holds it,
// or it is one of the system's own ("_VXLINE1", "_VXLINE2"), which is then
// defined in the command's binary output. False for a CAD arrowhead the
// drawing lacks: the dialog refuses it before it closes.
bool ProvideArrowBlock(const CZovovApp& app, const char* blockName);
bool IsOwnArrowBlock(const char* blockName);
// A command starts with none of the blocks ProvideArrowBlock made.
void ForgetMadeArrowBlocks();
// The handle text of the arrow block's record into `handle` (100 bytes), the
// drawing's or the one ProvideArrowBlock made. False for "_NONE" and for a
// block the drawing lacks (the user is told).
bool GetArrowBlockHandle(const CZovovApp& app, std::uint64_t owner, const char* blockName, char* handle);

} // namespace zovov
