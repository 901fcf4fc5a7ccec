/*
 * Loads the template drawing built in as a resource, chosen by the registered CAD release.
 */
#include "dxf/dxf_io.h"

#include "dxf/cad_services.h"

#include <cstdio>

// Each bound is inclusive: 2006 gives 197, 2007 gives 204, 2010 and later 206.
unsigned templateDxfId(int release) {
    if (release <= 2006)
        return 197;
    if (release <= 2009)
        return 204;
    return 206;
}

unsigned templateDxfId() {
    const DxfCadServices& cad = cadServiceTable();
    if (!cad.release) {
        std::fprintf(stderr, "templateDxfId: no CAD release registered\n");
        return 0;
    }
    return templateDxfId(cad.release());
}

int readTemplateDxf(dxfDBase* db) {
    return readDxf(db, dxfResourceSource(templateDxfId()));
}
