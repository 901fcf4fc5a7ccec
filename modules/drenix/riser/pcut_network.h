#pragma once
// A drainage network of the section: the pipes that hang together, grouped
// by floor, with the classification of each floor's pipes into stack pipes
// and connection pipes (and the zero-length stubs that stand marks left
// without a stack pipe get). Groups are owned; floors and pipes are not.

#include "modules/drenix/riser/pcut_pipe.h"

#include <functional>
#include <memory>
#include <vector>

namespace drenix {

// A floor group: the floor (may be null) and the network's pipes on it.
struct FloorGroup {
    PCutFloor* floor = nullptr;
    PipeList pipes;
};

// Hands a pipe made here (a stub) to the graph that owns the pipes.
using AdoptPipe = std::function<PCutPipe*(std::unique_ptr<PCutPipe>)>;

class PCutNetwork {
  public:
    GcGePoint2d min, max;
    std::vector<std::unique_ptr<FloorGroup>> groups;

    bool tryAddPipe(PCutPipe* pipe, PCutFloor* floor);
    FloorGroup* groupOfFloor(const PCutFloor* floor, int* index = nullptr) const;
    FloorGroup* addToFloorGroup(PCutPipe* pipe, PCutFloor* floor, int* index = nullptr);
    const char* findSharedLabel(const PCutPipe* pipe, int* groupIndex = nullptr,
                                int* pipeIndex = nullptr) const;
    // Classifies every floor group in order.
    void linkElements(const AdoptPipe& adopt);
    void sortGroups();
};

const char* sharedStandLabel(const FloorGroup& group, const PCutPipe* pipe, int* index = nullptr);
bool groupHolderOf(const FloorGroup& group, const PCutPipe* pipe, int* index, LinkPlace& place);
void classifyGroup(FloorGroup& group, const AdoptPipe& adopt);
int compareFloorGroups(const FloorGroup* a, const FloorGroup* b);

} // namespace drenix
