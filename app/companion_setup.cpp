/*
 * Runs the start-up steps in order; if the commands fail, none of the later tables or hooks is
 * set.
 */
#include "app/companion_setup.h"

#include "app/cad_services_setup.h"
#include "app/command_setup.h"
#include "dispatch/export2d_table.h"
#include "dxf/input_db.h"
#include "host/command_text_layers.h"
#include "host/input_services.h"

bool setUpCompanion() {
    if (!setUpCommands())
        return false;
    setUpCadServices();
    installCommandTextLayerKeys();
    SetLoadDxfIn(loadDxfIn);
    fillExport2D();
    return true;
}
