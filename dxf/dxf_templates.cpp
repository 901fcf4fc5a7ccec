#include "dxf/dxf_io.h"

#include <cstdio>

namespace {
hostReleaseFn theReleaseSource = nullptr;
}

unsigned templateDxfId(int release) {
    if (release <= 2006)
        return 197;
    if (release <= 2009)
        return 204;
    return 206;
}

void setHostReleaseSource(hostReleaseFn fn) {
    theReleaseSource = fn;
}

unsigned templateDxfId() {
    if (!theReleaseSource) {
        std::fprintf(stderr, "templateDxfId: no CAD release registered\n");
        return 0;
    }
    return templateDxfId(theReleaseSource());
}

int readTemplateDxf(dxfDBase* db) {
    return readDxf(db, dxfResourceSource(templateDxfId()));
}
