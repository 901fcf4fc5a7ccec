#pragma once
// The water-supply network of one calculation run: what the elements read
// of it (tolerances, the labels met while reading, the risers, the material
// text and the audit). The scheme owns its items and pipes.

#include "modules/drenix/water/conduit_audit.h"
#include "modules/drenix/water/conduit_element.h"
#include "modules/drenix/water/tracked_object.h"
#include "platform/gege/gege.h"

#include <string>
#include <vector>

namespace drenix {

class ConduitScheme {
  public:
    ConduitScheme();
    virtual ~ConduitScheme();
    ConduitScheme(const ConduitScheme&) = delete;
    ConduitScheme& operator=(const ConduitScheme&) = delete;

    // Exact: coinciding end points; duplicate: 0.1 mm; contact: 1 mm.
    GcGeTol exactTol, duplicateTol, contactTol;
    // The TP attribute texts of pipe kinds 0, 1 and 2.
    std::string riserTypeTexts[3];
    // The property index of "_NAME" in category 'Z'; -1 when unknown.
    int nameIndex = -1;

    std::vector<std::string> riserLabels, floorLabels;
    std::string materialText;
    std::vector<ConduitItem*> items; // owned
    std::vector<ConduitPipe*> pipes; // owned
    std::vector<ConduitRiser*> risers;
    ConduitAudit audit;

  private:
    TrackedObject tracked_;
};

} // namespace drenix
