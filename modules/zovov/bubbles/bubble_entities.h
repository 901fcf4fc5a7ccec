#pragma once
// The writers of the position bubbles: the data of a confirmed bubble turned
// into group-code lists (an optional LEADER or two LINEs, the INSERT of the
// number block, its number and hidden attributes, the SEQEND), each handed to
// the host through the bound host functions and freed. Every entity carries
// the bubble's association data, by which the module's tools find the parts
// of one bubble again.

#include "modules/zovov/bubbles/bubble_geometry.h"

#include <cstdint>

namespace zovov {

inline constexpr const char* bubbleLayer = "VXBUBLINY";

// The colour of the INSERT and the SEQEND: the caller's colour of the last
// bubble command (module-wide; the command sets it at every call).
extern int bubbleInsertColour;

// The association id of a bubble labelling the object with `handle`: inside
// the companion a fresh id that this process never issued before, in the
// CAD-resident host the handle text itself.
void BubbleAssociationId(const char* handle, char id[bubbleFieldHandle]);

// Each returns 1 when the host accepted every list, else 0 (what was handed
// over before stays). `owner` owns the message box of a missing arrow block;
// `dimStyle` names the LEADER's dimension style.
int WriteBubble1(BubbleData& bubble);
int WriteBubble2(BubbleData& bubble);
int WriteBubble3(std::uint64_t owner, BubbleData& bubble, const char* dimStyle);
int WriteBubble4(std::uint64_t owner, BubbleData& bubble, const char* dimStyle);
int WriteBubble5(BubbleData& bubble);
int WriteBubble6(BubbleData& bubble);
// The writer of bubble.type (1-6); 0 for another type.
int WriteBubble(std::uint64_t owner, BubbleData& bubble, const char* dimStyle);
// The LEADER of a leader bubble; false when the arrow block is missing (the
// user has been told), the shape is not 1-3 or the host refused it.
bool WriteBubbleLeader(const BubbleData& bubble, std::uint64_t owner, const char* dimStyle);

} // namespace zovov
