#pragma once
// For the module's unit tests: documents and laid-out trees on the sample
// catalogue (shared/sample_catalogue_testing.h).

#include "modules/drenix/riser/pcut_branch.h"
#include "modules/drenix/riser/pcut_document.h"
#include "modules/drenix/shared/sample_catalogue_testing.h"

#include <memory>

namespace drenix {

// A document on the sample catalogue with the tests' tolerances and no
// constant flows, made the running document.
inline std::unique_ptr<PCutDocument> sampleDocument(tzbDatabase::Database* db) {
    auto doc = std::make_unique<PCutDocument>();
    doc->database = db;
    doc->initFromHost();
    doc->linkTolerance.setEqualPoint(0.1);
    doc->linkTolerance.setEqualVector(0.1);
    doc->endTolerance.setEqualPoint(0.5);
    doc->endTolerance.setEqualVector(0.5);
    doc->settings->wasteFlowQc = doc->settings->wasteFlowQp = 0;
    currentDocument = doc.get();
    return doc;
}

// The tree placed from the base point, sized, given its route parts and its
// connections' fittings: what the layout starts from.
inline void fitTree(PCutBranch& tree, PCutDocument& doc) {
    tree.point = doc.basePoint, tree.direction = tree.firstDirection(doc);
    tree.measureConnections(doc);
    tree.chooseSides(doc);
    tree.placeSegments(doc);
    tree.assignPipeSizes(doc);
    tree.adjustPipeSizes(doc);
    doc.loadRouteParts([&](PCutDocument& d) { tree.collectRouteParts(d); });
    tree.insertJunctionFittings(doc);
}

// The tree fitted and laid out.
inline void layOutTree(PCutBranch& tree, PCutDocument& doc) {
    fitTree(tree, doc);
    tree.layoutParts(doc);
}

} // namespace drenix
