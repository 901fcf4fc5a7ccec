// The riser section's lookups of part definitions, network trees and their connections.
#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/section/pcut_document.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/shared/drenix_text.h"

namespace drenix {

// Ids compare without case and the first match wins. The index is written only on a hit, so the
// caller's value survives a miss. The definition remains the document's.
PCutPartDef* PCutDocument::findPartDefById(const char* id, int* index) const {
    for (size_t i = 0; i < partDefinitions.size(); ++i)
        if (compareNoCase(partDefinitions[i]->elementId.c_str(), id) == 0) {
            if (index)
                *index = static_cast<int>(i);
            return partDefinitions[i].get();
        }
    return nullptr;
}

// Compares addresses of tree roots only, so a child branch gives false. Null is turned away first,
// as it would otherwise match a network that has no tree yet.
bool PipeGraph::networkOfTree(const PCutBranch* branch) const {
    if (!branch)
        return false;
    for (const auto& network : networks)
        if (network->tree.get() == branch)
            return true;
    return false;
}

// Networks are asked in order and the first hit ends the search.
PCutConnection* PipeGraph::findConnectionFor(const GcGeLineSeg2d* curve) const {
    for (const auto& network : networks)
        if (network->tree)
            if (PCutConnection* hit = network->tree->findConnectionFor(curve))
                return hit;
    return nullptr;
}

// Goes on after a failure, so that each tree gets its check with the shared lists of floors and
// fixtures.
bool PipeGraph::checkConnections(std::vector<PCutFloor*>& floors, std::vector<PCutFixture*>& fixtures) const {
    bool ok = true;
    for (const auto& network : networks)
        if (network->tree && !network->tree->checkConnections(floors, fixtures, doc_))
            ok = false;
    return ok;
}

// Stops at the first tree with a connection; no networks, or none with a tree, give false.
bool PipeGraph::hasConnections() const {
    for (const auto& network : networks)
        if (network->tree && network->tree->hasConnections())
            return true;
    return false;
}

} // namespace drenix
