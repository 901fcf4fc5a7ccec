#include "modules/ts2d270/descriptions/desc_session.h"

#include "modules/ts2d270/shared/ts2d270_app.h"

namespace ts2d270 {

void DescSession() {
    setApi(findExport2D());
    auto window = service<export2d::slotGetAcadWindow>();
    if (!window || !window()) {
        setApi(nullptr);
        return;
    }
    setApi(nullptr);
}

} // namespace ts2d270
