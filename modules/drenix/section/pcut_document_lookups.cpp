// The riser section's lookups of part definitions and network trees.
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/section/pcut_document.h"
#include "modules/drenix/section/pipe_graph.h"
#include "modules/drenix/shared/drenix_text.h"

namespace drenix {

PCutPartDef* PCutDocument::findPartDefById(const char* id, int* index) const {
    for (size_t i = 0; i < partDefinitions.size(); ++i)
        if (compareNoCase(partDefinitions[i]->elementId.c_str(), id) == 0) {
            if (index)
                *index = static_cast<int>(i);
            return partDefinitions[i].get();
        }
    return nullptr;
}

bool PipeGraph::networkOfTree(const PCutBranch* branch) const {
    if (!branch)
        return false;
    for (const auto& network : networks)
        if (network->tree.get() == branch)
            return true;
    return false;
}

} // namespace drenix
