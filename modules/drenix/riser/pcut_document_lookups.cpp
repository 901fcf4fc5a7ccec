// The document's lookup of part definitions.
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/riser/pcut_part_def.h"
#include "modules/drenix/shared/drenix_text.h"

namespace drenix {

// Linear scan in stored order, so of ids differing only in case the first wins; a miss leaves
// *index untouched.
PCutPartDef* PCutDocument::findPartDefById(const char* id, int* index) const {
    for (size_t i = 0; i < partDefinitions.size(); ++i)
        if (compareNoCase(partDefinitions[i]->elementId.c_str(), id) == 0) {
            if (index)
                *index = static_cast<int>(i);
            // The caller only borrows this pointer; partDefinitions keeps ownership.
            return partDefinitions[i].get();
        }
    return nullptr;
}

} // namespace drenix
