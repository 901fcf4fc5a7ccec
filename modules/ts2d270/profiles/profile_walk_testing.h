#pragma once
// For the steel-profile tests and bench: the catalogue walked as the panes
// walk it (EnumChildren, which reads a family's rows on first demand).

#include "modules/ts2d270/profiles/profile_document.h"

#include <vector>

namespace profiles_testing {

// Collects the nodes a walk hands over.
struct CollectNodes : TsSEnumFunctor {
    std::vector<TsSHandle*> nodes;
    bool operator()(TsSHandle* node) override {
        nodes.push_back(node);
        return true;
    }
};

inline std::vector<TsSHandle*> childrenOf(TsSDocument& doc, TsSHandle* node) {
    CollectNodes c;
    doc.EnumChildren(node, c);
    return c.nodes;
}

// Every item below a node, in catalogue order.
inline void itemsBelow(TsSDocument& doc, TsSHandle* node, std::vector<TsSHandleItem*>& out) {
    for (TsSHandle* n : childrenOf(doc, node))
        if (n->Kind() == kindItem)
            out.push_back(static_cast<TsSHandleItem*>(n));
        else if (n->Kind() != kindView)
            itemsBelow(doc, n, out);
}

} // namespace profiles_testing
