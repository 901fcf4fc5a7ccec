// The module-wide exports of Drenix.vrx, called by name: the
// building-services manager's byte block and the element pipeline check.

#include "common/module_export.h"
#include "modules/drenix/shared/drenix_app.h"
#include "modules/drenix/shared/entity_normaliser.h"

using namespace drenix;

// The picked entities in world coordinates, encoded by the database library
// for the building-services manager; 0 with the bytes ready. It shows no
// window, so the framework state stays as it is.
VX_MODULE_EXPORT int Tzb2Manager(tzbDatabase::Database* database, vxmodule::ByteBlock& block) {
    (void)database;
    if (!bindHost())
        return 1;
    return encodePickedForManager(block);
}
VX_CHECK_EXPORT(Tzb2Manager, Tzb2ManagerExport);

// The element pipeline check: one fixed element inserted at the origin.
VX_MODULE_EXPORT int TzbPlumbingTest() {
    return vxmodule::runExport(shell(), {.resources = false, .bind = bindHost}, [] {
        insertPlumbingTestElement();
        return 0;
    });
}
VX_CHECK_EXPORT(TzbPlumbingTest, PlainCommandExport);
