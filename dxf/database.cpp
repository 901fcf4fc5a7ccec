/*
 * Holds a drawing as named sections of records, each record a linked list of group nodes. A
 * section works in one of two memory modes: with a null arena_ its lists are freed one by one,
 * otherwise they live in arena blocks that go together in clear(). Records added through append
 * get missing handles from the database's counter. readVersion takes the format level and that
 * counter from HEADER, and prepareForWrite stores the next handle there and adapts some records
 * for output.
 */
#include "dxf/database.h"

#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

resbuf_16* buildListVa(int first, va_list ap, DxfArenaHead* arena);

// Null on either side counts as unequal, even null against null, so callers can pass a missing
// record type directly.
bool equalsNoCase(const char* a, const char* b) {
    return a && b && plat::text::equalsAsciiNoCase(a, b);
}

// The value is a union: the text pointer is handed out only for a code of text kind, so a number
// is not taken for a pointer.
const char* groupText(const resbuf_16* list, int code) {
    const resbuf_16* n = findGroup(list, code);
    return n && dxfGroupKind(code) == kindText ? n->value.text : nullptr;
}

// Finds the record's layer by name (group 8) in the layer table and tests bit 4 of its flags
// (group 70): flags 5 mean locked, flags 1 do not. When the tables, the name, the layer or its
// flags are missing, the answer is false.
bool onLockedLayer(dxfDBase& db, const resbuf_16* record) {
    sectionDxf* tables = db.section("TABLES", false);
    const char* layer = groupText(record, 8);
    if (!tables || !layer)
        return false;
    const int64_t at = tables->findTableRecord(tables->findLayerTable(), layer);
    const resbuf_16* flags = at >= 0 ? findGroup(tables->recordAt(at), 70) : nullptr;
    return flags && (flags->value.i32 & 4);
}

AttributeRun attributeRunAfter(const sectionDxf* section, int64_t index) {
    AttributeRun run;
    if (!section)
        return run;
    int64_t i = index + 1;
    while (equalsNoCase(recordType(section->recordAt(i)), "ATTRIB"))
        ++i;
    // With the insert at 4, ATTRIBs at 5 and 6 and SEQEND at 7, i stops at 7: 7 - 4 - 1 = 2
    // attributes, and ended is true.
    run.attribs = i - index - 1;
    run.ended = equalsNoCase(recordType(section->recordAt(i)), "SEQEND");
    return run;
}

bool attributesFlagged(const resbuf_16* insert) {
    const resbuf_16* flag = findGroup(insert, 66);
    return flag && flag->value.i16 != 0;
}

// ---------------------------------------------------------------------------
// sectionDxf

sectionDxf::sectionDxf(dxfDBase* owner, const char* name, DxfArenaHead arena)
    : name_(::dupText(name)), arena_(arena), owner_(owner) {}

sectionDxf::~sectionDxf() {
    clear();
}

bool sectionDxf::hasHandles() {
    // Bit 2 records that the name has been checked, bit 1 that it is CLASSES, whose records get no
    // handles. The owner's setting is not cached but asked on each call.
    if (!(flags_ & 2))
        flags_ = 2 | (equalsNoCase(name_, "CLASSES") ? 1u : 0u);
    return owner_ && !owner_->noHandles() && !(flags_ & 1);
}

void* sectionDxf::alloc(size_t size) {
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested.
    return arena_ ? dxfArena::alloc(size, &arena_) : std::malloc(size ? size : 1);
}

void sectionDxf::release(void* block) {
    // An arena block cannot be given back singly; it stays until clear().
    if (!arena_)
        freeIfSet(block);
}

char* sectionDxf::dupText(const char* text) {
    return arena_ ? dxfArena::dupText(text, &arena_) : ::dupText(text);
}

void sectionDxf::freeList(resbuf_16* list) {
    if (!arena_)
        freeResbufList(list);
}

resbuf_16* sectionDxf::copyList(const resbuf_16* list) {
    return arena_ ? copyResbufListArena(list, &arena_) : copyResbufList(list);
}

resbuf_16* sectionDxf::buildlist(int code, ...) {
    va_list ap;
    va_start(ap, code);
    // `code` is the fixed argument and so not part of ap; it is passed on separately as the first
    // group code.
    resbuf_16* r = buildListVa(code, ap, arena());
    va_end(ap);
    return r;
}

void sectionDxf::setText(resbuf_16* node, const char* text) {
    char* old = node->value.text;
    // Copied before the old text is freed, so `text` may be the node's current string.
    node->value.text = dupText(text);
    if (!arena_)
        freeIfSet(old);
}

resbuf_16* sectionDxf::makeTextNode(int code, const char* text) {
    resbuf_16* n = newNode(code);
    if (n)
        n->value.text = dupText(text);
    return n;
}

int64_t sectionDxf::append(resbuf_16* record) {
    if (!record)
        return 0;
    // The new handle goes right after group 0. A record that brings its own group 5 keeps it, and
    // ENDTAB or a record without group 0 gets none. If the node cannot be made, the record is
    // still added.
    if (hasHandles() && !findGroup(record, 5)) {
        resbuf_16* g0 = findGroup(record, 0);
        if (g0 && !equalsNoCase(g0->value.text, "ENDTAB")) {
            resbuf_16* h = makeTextNode(5, owner_->nextHandle());
            if (h)
                insertListAfter(g0, h);
        }
    }
    return records.push(record);
}

// Sets the owner handle (group 330) and then appends. In a section without handles ownerHandle is
// ignored; in one with handles a null one is refused and the record stays with the caller.
bool sectionDxf::appendOwned(const char* ownerHandle, resbuf_16* record) {
    if (!record)
        return false;
    bool handles = hasHandles();
    if (handles && !ownerHandle)
        return false;
    if (handles) {
        if (resbuf_16* o = findGroup(record, 330)) {
            setText(o, ownerHandle);
        } else {
            resbuf_16* n = makeTextNode(330, ownerHandle);
            if (!n)
                return false;
            // Puts the new 330 before the first 100 marker, or at the end when there is none: 0,
            // 5, 100 becomes 0, 5, 330, 100. Starting from the address of `record` also covers a
            // list that begins with 100.
            resbuf_16** link = &record;
            while (*link && (*link)->code != 100)
                link = &(*link)->next;
            n->next = *link;
            *link = n;
        }
    }
    return append(record) >= 0;
}

resbuf_16* sectionDxf::removeAt(int64_t index, bool free) {
    if (index < 0 || index >= records.count)
        return nullptr;
    resbuf_16* r = records.items[index];
    // Closes the gap: with 5 records and index 1, 5 - 1 - 1 = 3 pointers move down.
    std::memmove(records.items + index, records.items + index + 1,
                 static_cast<size_t>(records.count - index - 1) * sizeof(resbuf_16*));
    --records.count;
    if (free) {
        freeList(r);
        return nullptr;
    }
    // Without `free` the list is only unlinked, and in heap mode the caller now owns it.
    return r;
}

void sectionDxf::removeAll() {
    if (!arena_)
        for (int64_t i = 0; i < records.count; ++i)
            freeResbufList(records.items[i]);
    // In arena mode only the pointer array goes; the records' memory stays in the blocks until
    // clear(). The section keeps its name and mode and can be filled again.
    records.free();
}

void sectionDxf::insertCopiesAtFront(sectionDxf* other) {
    if (!other)
        return;
    // Inserting at i keeps the order: A, B put before C gives A, B, C. These copies bypass append,
    // so no handles are created.
    for (int64_t i = 0; i < other->records.count; ++i)
        records.insert(i, copyList(other->records.items[i]));
}

// Takes over the arena blocks of `from`, not its record pointers; what those point at now lives
// until this section is cleared. Both sections must be in arena mode.
bool sectionDxf::takeStorage(sectionDxf* from) {
    if (!from || from == this || !arena_ || !from->arena_)
        return false;
    DxfArenaHead moved = from->arena_;
    // Leaves `from` in arena mode with no blocks, so the moved ones are not freed twice.
    from->arena_ = arenaNoBlock;
    if (moved == arenaNoBlock)
        return true;
    if (arena_ == arenaNoBlock) {
        arena_ = moved;
    } else {
        // New requests go to the newest block, which is now the last one moved.
        arena_->last->next = moved;
        arena_->last = moved->last;
    }
    return true;
}

void sectionDxf::clear() {
    if (!arena_) {
        for (int64_t i = 0; i < records.count; ++i)
            freeResbufList(records.items[i]);
        freeResbufList(spare);
    } else {
        dxfArena::freeAll(arena_);
    }
    records.free();
    spare = nullptr;
    freeIfSet(name_);
    name_ = nullptr;
    // Null also means heap mode, so a cleared section no longer uses an arena.
    arena_ = nullptr;
}

void sectionDxf::assignEntityNames() {
    for (int64_t i = 0; i < records.count; ++i) {
        resbuf_16* r = records.items[i];
        const resbuf_16* h = findGroup(r, 5);
        if (!h)
            continue;
        resbuf_16* n = newNode(-1);
        if (!n)
            return;
        // The handle text is hexadecimal: "1F" becomes 31. The name node becomes the record's new
        // head, so the array entry must be replaced too.
        n->value.ename.handle = hexToUInt(h->value.text);
        n->value.ename.db = owner_;
        n->next = r;
        records.items[i] = n;
    }
}

// Multiplies the linetype scale (group 48). A record without one has the default of 1, so the
// factor itself is added: with factor 10, a scale of 2 becomes 20 and a missing one 10. Records
// with neither 48 nor a 100 marker stay unchanged.
void sectionDxf::scaleLtScale(double factor) {
    for (int64_t i = 0; i < records.count; ++i) {
        resbuf_16* r = records.items[i];
        if (resbuf_16* s = findGroup(r, 48)) {
            s->value.real *= factor;
            continue;
        }
        resbuf_16* at = findGroup(r, 100);
        if (!at)
            continue;
        // Steps over the common groups behind the first marker so that 48 lands after them, still
        // in the same subclass.
        while (at->next && (at->next->code == 8 || at->next->code == 67 || at->next->code == 370 ||
                            at->next->code == 410))
            at = at->next;
        resbuf_16* n = newNode(48);
        if (!n)
            return;
        n->value.real = factor;
        insertListAfter(at, n);
    }
}

resbuf_16* sectionDxf::getHeaderVar(const char* name) {
    for (int64_t i = 0; i < records.count; ++i) {
        resbuf_16* r = records.items[i];
        // The value starts after the name node, so the caller gets a pointer into the record, not
        // a copy.
        if (r && r->code == 9 && equalsNoCase(r->value.text, name))
            return r->next;
    }
    return nullptr;
}

void sectionDxf::setHeaderVar(const char* name, const resbuf_16* list) {
    for (int64_t i = 0; i < records.count; ++i) {
        resbuf_16* r = records.items[i];
        if (r && r->code == 9 && equalsNoCase(r->value.text, name)) {
            // The old values go before the copy is made, so `list` must not be the variable's own
            // chain. The caller keeps ownership of `list`.
            freeList(r->next);
            r->next = copyList(list);
            return;
        }
    }
    resbuf_16* r = makeTextNode(9, name);
    if (!r)
        return;
    r->next = copyList(list);
    records.push(r);
}

// ---------------------------------------------------------------------------
// dxfDBase

dxfDBase::dxfDBase() = default;

dxfDBase::~dxfDBase() {
    for (sectionDxf* s : sections_)
        delete s;
    freeIfSet(currentPolylineLayer);
}

sectionDxf* dxfDBase::section(const char* name, bool create) {
    if (!name)
        return nullptr;
    for (sectionDxf* s : sections_)
        if (s->name_ && std::strcmp(s->name_, name) == 0)
            return s;
    return create ? addSection(name, arenaNoBlock) : nullptr;
}

sectionDxf* dxfDBase::addSection(const char* name, DxfArenaHead arena) {
    auto* s = new sectionDxf(this, name, arena);
    sections_.push_back(s);
    return s;
}

const char* dxfDBase::nextHandle() {
    // Counts up first, so handleCounter is the last handle given out: 0x2F yields "30". The text
    // sits in one member buffer that the next call overwrites, so it must be copied.
    ++handleCounter;
    std::snprintf(handleText_, sizeof handleText_, "%x", static_cast<unsigned>(handleCounter & 0xFFFFFFFFu));
    return handleText_;
}

namespace {

// HEADER goes first in a file: a db without one gets it in front.
sectionDxf* headerSection(dxfDBase* db, std::vector<sectionDxf*>& sections) {
    if (sectionDxf* h = db->section("HEADER", false))
        return h;
    sectionDxf* h = db->addSection("HEADER", arenaNoBlock);
    // addSection has just pushed the section at the back; `sections` must therefore be this
    // database's own list.
    sections.pop_back();
    sections.insert(sections.begin(), h);
    return h;
}

} // namespace

void dxfDBase::readVersion() {
    sectionDxf* h = headerSection(this, sections_);
    const resbuf_16* ver = h->getHeaderVar("$ACADVER");
    // No $ACADVER means 1009. Otherwise the number follows two letters, so "AC1015" gives 1015; a
    // value that is not text or is too short gives 0, which also counts as below 1010.
    level = 1009;
    if (ver) {
        const char* v = dxfGroupKind(ver->code) == kindText ? ver->value.text : nullptr;
        level = v && std::strlen(v) > 2
                    ? int(plat::text::parseLeadingInteger(v + 2, nullptr, INT_MIN, INT_MAX).value_or(0))
                    : 0;
    }
    if (level < 1010)
        formatFlags |= 1;
    else
        formatFlags &= ~1u;
    if (!noHandles()) {
        if (const resbuf_16* seed = h->getHeaderVar("$HANDSEED");
            seed && dxfGroupKind(seed->code) == kindText)
            // A stale seed never lowers the counter below handles already
            // read: new records would repeat them.
            raiseHandleCounter(hexToUInt(seed->value.text));
    }
}

void dxfDBase::prepareForWrite() {
    if (!noHandles()) {
        sectionDxf* h = headerSection(this, sections_);
        char text[24];
        // Writes the first unused handle: a counter of 0x2F is stored as "30".
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>((handleCounter + 1) & 0xFFFFFFFFu));
        resbuf_16* seed = buildList(5, text, LIST_END);
        h->setHeaderVar("$HANDSEED", seed);
        // setHeaderVar made its own copy, so the temporary list is released here.
        freeResbufList(seed);
    }
    if (sectionDxf* objects = section("OBJECTS", false)) {
        for (int64_t i = 0; i < objects->count(); ++i) {
            resbuf_16* r = objects->recordAt(i);
            const char* type = recordType(r);
            if (!type)
                continue;
            if (std::strcmp(type, "IMAGEDEF_REACTOR") == 0) {
                for (resbuf_16* n = r; n; n = n->next)
                    if (n->code == 330)
                        objects->setText(n, "0");
            } else if (std::strcmp(type, "SORTENTSTABLE") == 0) {
                resbuf_16* m = findGroup(r, 100);
                if (!m || std::strcmp(m->value.text ? m->value.text : "", "AcDbSortentsTable") != 0)
                    continue;
                resbuf_16* keep = m->next;
                if (keep && keep->code == 330)
                    keep = keep->next;
                if (keep) {
                    objects->freeList(keep->next);
                    keep->next = nullptr;
                }
            }
        }
    }
    if (level <= 1014) {
        if (sectionDxf* blocks = section("BLOCKS", false)) {
            // After a removal i stays put, because the next record has moved into its place:
            // WIPEOUTs at 3 and 4 both go at i = 3.
            for (int64_t i = 0; i < blocks->count();) {
                if (equalsNoCase(recordType(blocks->recordAt(i)), "WIPEOUT"))
                    blocks->removeAt(i, false);
                else
                    ++i;
            }
        }
    }
}

void dxfDBase::copyFrom(dxfDBase* other) {
    if (!other || other == this)
        return;
    level = other->level;
    // Set before the records are added, so handles that append creates continue from the source's
    // counter.
    handleCounter = other->handleCounter;
    // Only bit 1 comes from the source; the other flags stay this database's own.
    formatFlags = (formatFlags & ~1u) | (other->formatFlags & 1u);
    for (sectionDxf* src : other->sections_) {
        sectionDxf* dst = section(src->name_, true);
        // Sections found in both are replaced, while those the source lacks are kept.
        dst->removeAll();
        dst->freeList(dst->spare);
        dst->spare = dst->copyList(src->spare);
        for (int64_t i = 0; i < src->count(); ++i)
            dst->append(dst->copyList(src->recordAt(i)));
    }
}

void dxfDBase::scaleLtScale(double factor) {
    // Not only a shortcut: a factor of 1 would still add a group 48 to records without one.
    if (factor == 1.0)
        return;
    if (sectionDxf* s = section("ENTITIES", false))
        s->scaleLtScale(factor);
    if (sectionDxf* s = section("BLOCKS", false))
        s->scaleLtScale(factor);
}

resbuf_16* dxfDBase::buildlist(int code, ...) {
    va_list ap;
    va_start(ap, code);
    // Passes no arena, so the list belongs to no section's storage.
    resbuf_16* r = buildListVa(code, ap, nullptr);
    va_end(ap);
    return r;
}
