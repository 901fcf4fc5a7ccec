#pragma once
// The association data that ties the entities of one description together: an
// extended-data block under "VX_ASSOCDESC" with the description's id, then
// 16-bit values and reals whose meaning depends on the writer and the entity.

#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

struct resbuf_16;

namespace zovov {

inline constexpr const char* assocApp = "VX_ASSOCDESC";
// Bubbles without a leader.
inline constexpr const char* assocAppNoLeader = "VX_ASSOCDESC1";
inline constexpr size_t assocIdSize = 100;

// Roles (the first 16-bit value) and the single-leader marker.
enum : short { roleLeader = 0, roleMainLine = 1, roleRowLine = 2, singleLeaderMarker = 10 };

// "%d/%d/%d %d:%d:%d" of day, month, year, hour, minute, second; a null time
// gives 0/0/0 -1:-1:-1.
void FormatTimeStamp(const std::tm* local, char* out, size_t size);

// A fresh id from the local time. Ids this process issued are never issued
// again: a stamp that repeats gets a suffix "-2", "-3", ...
void NewAssociationId(char out[assocIdSize]);

// Links the block (1001 application, 1002 "{", 1000 id, the 1070 values, the
// 1040 values, 1002 "}") after *tail and moves *tail to its last node. False,
// with nothing linked, when a node cannot be built.
bool AppendAssociationBlock(resbuf_16** tail, const char* id, std::initializer_list<short> values,
                            std::initializer_list<double> reals = {}, const char* app = assocApp);

// The block of an entity's list as the edit reads it: the first block of the
// application (exact name).
struct AssociationData {
    bool found = false;
    std::string id;
    std::vector<short> values;
    std::vector<double> reals;
};
AssociationData ReadAssociation(const resbuf_16* list, const char* app = assocApp);

} // namespace zovov
