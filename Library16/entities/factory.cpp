// The wrapper factory, and the block definitions whose entities it wraps.
// It sits above every wrapper: the wrappers never call it.
#include "Library16/entities/ent2d.h"

#include "Library16/entities/readers.h"
#include "common/export2d.h"
#include "common/module_host.h"

#include <strings.h>

namespace {

// Turns group-code lists into entity wrappers by trial: the classes are asked in turn to parse the
// list, a class that refuses is deleted, and the first to report 0 is kept. createCurveEnt2D runs
// through a fixed table of classes; createEnt2D then tries the insert and ends with a catch-all,
// so it returns an object for a list of any type. The block reader finds a header through the
// host's iterator and wraps the lists that follow it, and the insert wrapper takes those entities
// over.
template <class W> ltEnt2D* tryClass(sharedResbuf* holder) {
    auto* w = new W;
    if (w->setList(holder, true) == 0)
        return w;
    delete w;
    return nullptr;
}

} // namespace

ltEnt2D* createCurveEnt2D(const resbuf_16* list) {
    sharedResbuf* holder = nullptr;
    sharedResbuf::reset(holder, list);
    ltEnt2D* r = nullptr;
    if (holder) {
        // Order matters: the loop stops at the first class that accepts the list, even if a later
        // one would accept it too.
        ltEnt2D* (*const tries[])(sharedResbuf*) = {
            tryClass<ltAbscissa2D>, tryClass<ltArc2D>,   tryClass<ltPolyline2D>, tryClass<ltEllipse2D>,
            tryClass<ltRay2D>,      tryClass<ltLine2D>,  tryClass<ltHatch2D>,    tryClass<ltPoint2D>,
            tryClass<ltSolid2D>,    tryClass<ltImage2D>, tryClass<ltWipeout2D>,  tryClass<ltText2D>};
        for (auto t : tries)
            if ((r = t(holder)))
                break;
    }
    sharedResbuf::release(holder);
    return r;
}

ltEnt2D* createEnt2D(const resbuf_16* list) {
    if (ltEnt2D* r = createCurveEnt2D(list))
        return r;
    sharedResbuf* holder = nullptr;
    sharedResbuf::reset(holder, list);
    ltEnt2D* r = tryClass<ltInsert2D>(holder);
    if (!r) {
        r = new ltUnknown2D;
        r->setList(holder, true);
    }
    sharedResbuf::release(holder);
    return r;
}

// ---------------------------------------------------------------------------
// Block definitions

bool ltInsert2D::getBlockEntities(entityArray& out) {
    ltBlockDef2D def;
    if (!def.read(vxmodule::hostTable(), blockName.c_str()))
        return false;
    def.takeEntities(out, false);
    // Both arrays hold the same pointers at this point; emptying this one leaves out as their sole
    // holder.
    def.entities.setLogicalLength(0);
    basePoint = def.basePoint;
    return true;
}

namespace {

// An accepted header has group 2, which is why read() can use n without its own null test.
bool isHeader(const resbuf_16* l) {
    const char* t = entityTypeOf(l);
    return t && !strcasecmp(t, "BLOCK") && findGroup(l, 2) && findGroup(l, 10);
}

} // namespace

bool ltBlockDef2D::read(void* const* api, const char* wanted) {
    entities.deleteAll();
    name.clear();
    auto next = export2d::slot<export2d::slotAltBlkNext>(api);
    if (!next)
        return false;
    const resbuf_16* headerList = nullptr;
    if (wanted && *wanted) {
        for (const resbuf_16* l = next(1); l; l = next(0)) {
            const resbuf_16* n = findGroup(l, 2);
            if (isHeader(l) && n->value.text && !strcasecmp(n->value.text, wanted)) {
                headerList = l;
                break;
            }
        }
    } else {
        // Without a name, the very next list must be the header; nothing is rewound or searched.
        const resbuf_16* l = next(0);
        if (isHeader(l))
            headerList = l;
    }
    if (!headerList)
        return false;
    const resbuf_16* n = findGroup(headerList, 2);
    name = n->value.text ? n->value.text : "";
    basePoint = rbPoint2d(findGroup(headerList, 10));
    // Continues from the header with the same iterator; running out of lists ends the block just
    // as ENDBLK does.
    for (const resbuf_16* l = next(0); l; l = next(0)) {
        const char* t = entityTypeOf(l);
        if (t && !strcasecmp(t, "ENDBLK"))
            break;
        if (ltEnt2D* e = createEnt2D(l))
            entities.append(e);
    }
    return true;
}

void ltBlockDef2D::takeEntities(entityArray& out, bool clone) {
    for (int i = 0; i < entities.length(); ++i)
        out.append(clone ? entities[i]->clone() : entities[i]);
}
