// Nested-block rebuild of the exchanges' block definitions.

#include "dxf/nested_blocks.h"

#include "dxf/cad_services.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Shared by the whole process and advanced only by nextNestedBlockName(); no lock guards it.
uint64_t nestedBlockCounter = 1;
constexpr const char* markApp = "VX_NESTED_BLOCK";
// Each pass consumes one level; deeper nesting than this is reported.
constexpr int maxPasses = 64;

// The 1071 must follow the 1001 directly. Cutting a consumed level therefore has to leave the next
// level's 1071 right behind the application name, or the record stops counting as marked.
bool isMark(const resbuf_16* n) {
    return n && n->code == 1001 && equalsNoCase(n->value.text, markApp) && n->next && n->next->code == 1071;
}

// The first 1001 with the application name decides; a record where no 1071 follows it counts as
// unmarked.
bool hasMark(const resbuf_16* record) {
    for (const resbuf_16* n = record; n; n = n->next)
        if (n->code == 1001 && equalsNoCase(n->value.text, markApp))
            return isMark(n);
    return false;
}

// Unlinks `count` nodes after `before`, freeing them in heap mode.
void cutAfter(sectionDxf* s, resbuf_16* before, int count) {
    // Stops at the end of the chain, so a count larger than the rest of the list does no harm.
    for (int i = 0; i < count && before->next; ++i) {
        resbuf_16* gone = before->next;
        before->next = gone->next;
        // Detached first, because freeList() takes a whole list and would otherwise free the nodes
        // still in use behind it.
        gone->next = nullptr;
        if (!s->isArena())
            s->freeList(gone);
    }
}

} // namespace

std::string nextNestedBlockName() {
    char name[128];
    std::snprintf(name, sizeof name, "*U_NESTED_BLOCK_%u",
                  static_cast<unsigned>(nestedBlockCounter & 0xFFFFFFFFu));
    ++nestedBlockCounter;
    return name;
}

tzbBlockRebuild::tzbBlockRebuild(dxfDBase* db)
    : db_(db), blocks_(db ? db->section("BLOCKS", true) : nullptr),
      tables_(db ? db->section("TABLES", true) : nullptr) {}

bool tzbBlockRebuild::rebuild() {
    // Without a database there is no BLOCKS section; having nothing to rebuild counts as success.
    if (!blocks_)
        return true;
    for (int pass = 0; pass < maxPasses; ++pass)
        if (rebuildPass() == 0)
            return true;
    exchangeLog(1, 3, 3, "VX_NESTED_BLOCK");
    return false;
}

int tzbBlockRebuild::rebuildPass() {
    int regrouped = 0;
    // Regrouping appends records, so the section grows during the pass. Positions past the initial
    // count are left to the next pass.
    const int64_t limit = blocks_->count();
    bool inside = false, marked = false;
    int64_t start = 0;
    for (int64_t i = 0; i < limit && i < blocks_->count(); ++i) {
        const resbuf_16* r = blocks_->recordAt(i);
        const char* type = recordType(r);
        // Records outside BLOCK ... ENDBLK are skipped, and the BLOCK and ENDBLK records are not
        // themselves tested for a mark.
        if (!inside) {
            if (equalsNoCase(type, "BLOCK")) {
                inside = true;
                start = i;
                marked = false;
            }
        } else if (equalsNoCase(type, "ENDBLK")) {
            inside = false;
            if (marked) {
                // The end goes in by value and the loop index by reference. A definition at 3 to 9
                // sets i to 2, so the loop goes on at 3, where the record formerly at 10 now
                // stands.
                regroupBlock(start, i, i);
                ++regrouped;
            }
            marked = false;
        } else if (!marked && hasMark(r)) {
            marked = true;
        }
    }
    return regrouped;
}

// Takes the definition out of BLOCKS, writes one new block per group number, then re-makes the
// definition behind them. Nested blocks thus precede the definition that inserts them.
void tzbBlockRebuild::regroupBlock(int64_t start, int64_t end, int64_t& index) {
    // At least a BLOCK and a separate ENDBLK are needed; with a single record the entity range
    // below would be invalid.
    if (end <= start)
        return;
    std::vector<resbuf_16*> records;
    // Each removal moves the following record to the same position, hence the constant index. The
    // lists stay in use and are freed further down in heap mode.
    for (int64_t k = start; k <= end; ++k)
        records.push_back(blocks_->removeAt(start, false));
    index = start - 1;
    resbuf_16* block = records.front();
    resbuf_16* endblk = records.back();
    std::vector<resbuf_16*> entities(records.begin() + 1, records.end() - 1);

    // Kept until the outer definition is open again, since its INSERTs can only be written then.
    struct nested {
        std::string name;
        double point[3];
    };
    std::vector<nested> made;
    // Each round takes the number of the first mark it meets and collects the entities carrying
    // it. Numbers 7, 8, 7 give a round for the two 7s, one for the 8 and a last one that finds
    // nothing and ends the loop.
    for (;;) {
        bool numbered = false, pointFound = false;
        int32_t number = 0;
        double point[3] = {0, 0, 0};
        std::vector<resbuf_16*> members;
        for (auto it = entities.begin(); it != entities.end();) {
            resbuf_16* r = *it;
            bool member = false;
            for (resbuf_16* n = r; n; n = n->next) {
                if (!isMark(n))
                    continue;
                resbuf_16* num = n->next;
                if (!numbered) {
                    numbered = true;
                    number = num->value.i32;
                }
                // The walk goes on behind a mark of another number; an entity without a match
                // stays for a later round.
                if (num->value.i32 != number)
                    continue;
                member = true;
                resbuf_16* after = num->next;
                if (after && after->code == 1010) {
                    // Copied before the cut can free the node. When several members carry a point,
                    // the last one wins.
                    std::memcpy(point, after->value.point, sizeof point);
                    pointFound = true;
                    if (after->next && after->next->code == 1071)
                        cutAfter(blocks_, n, 2); // this level only; the entity stays marked
                    else {
                        // The whole marker: its application name goes too.
                        resbuf_16* before = r;
                        // The list is singly linked, so the node before the mark is searched from
                        // the record's head. This relies on the mark not being the head itself,
                        // which holds for a record starting with its type.
                        while (before->next != n)
                            before = before->next;
                        cutAfter(blocks_, before, 3);
                    }
                } else if (after && after->code == 1071) {
                    // A level without a point is a single node: 1001, 1071 7, 1071 9 becomes 1001,
                    // 1071 9.
                    cutAfter(blocks_, n, 1);
                } else {
                    resbuf_16* before = r;
                    while (before->next != n)
                        before = before->next;
                    cutAfter(blocks_, before, 2);
                }
                // The walk must end here: the cut may have freed n, and only one level is consumed
                // per entity and round.
                break;
            }
            if (member) {
                members.push_back(r);
                it = entities.erase(it);
            } else {
                ++it;
            }
        }
        if (members.empty())
            break;
        // Without a marker point the last point of groups 10 to 19 in the last member having one
        // is used. A line from (3,0) to (4,1) gives (4,1).
        if (!pointFound)
            for (resbuf_16* m : members)
                for (const resbuf_16* n = m; n; n = n->next)
                    if (n->code >= 10 && n->code <= 19 && dxfGroupKind(n->code) == kindPoint)
                        std::memcpy(point, n->value.point, sizeof point);
        for (double& v : point)
            if (std::isnan(v))
                v = 0;
        nested one{nextNestedBlockName(), {point[0], point[1], point[2]}};
        // Flag 1 is the anonymous-block bit of DXF group 70, matching the "*U" name.
        beginBlock(one.name.c_str(), one.point, 1);
        for (resbuf_16* m : members) {
            // addEntity() appends a copy, so in heap mode the source list has to be freed here.
            addEntity(m);
            if (!blocks_->isArena())
                blocks_->freeList(m);
        }
        endBlock(nullptr);
        made.push_back(one);
    }

    // Drawn even when group 2 then supplies the name, so a definition with two groups uses up
    // three numbers.
    std::string name = nextNestedBlockName();
    if (const char* own = groupText(block, 2))
        name = own; // names of any length
    double base[3] = {0, 0, 0};
    if (const resbuf_16* b = findGroup(block, 10))
        for (int k = 0; k < 3; ++k)
            base[k] = std::isnan(b->value.point[k]) ? 0 : b->value.point[k];
    const resbuf_16* f = findGroup(block, 70);
    int flags = f ? f->value.i32 : 1;
    beginBlock(name.c_str(), base, flags);
    // Name, base point and flags have been copied out by now; nothing reads the two records after
    // this.
    if (!blocks_->isArena()) {
        blocks_->freeList(block);
        blocks_->freeList(endblk);
    }
    for (resbuf_16* e : entities) {
        addEntity(e);
        if (!blocks_->isArena())
            blocks_->freeList(e);
    }
    // Each INSERT uses its block's own base point with scale 1 and rotation 0, so the moved
    // entities keep their position.
    for (const nested& n : made)
        addInsert(n.name.c_str(), n.point);
    endBlock(nullptr);
}

void tzbBlockRebuildLT_bin::beginBlock(const char* name, const double* base, int flags) {
    blockName_ = name;
    // Cleared first, so that a failed makeBlockRecord() leaves no owner of the previous block
    // behind.
    recordHandle_.clear();
    if (tables_) {
        char handle[24] = "";
        if (tables_->makeBlockRecord(tables_->findTable("BLOCK_RECORD", true), name, handle, sizeof handle))
            recordHandle_ = handle;
    }
    blocks_->beginBlock(name, name, recordHandle_.empty() ? nullptr : recordHandle_.c_str(), base[0], base[1],
                        base[2], flags);
}

void tzbBlockRebuildLT_bin::addEntity(const resbuf_16* list) {
    resbuf_16* copy = blocks_->copyList(list);
    // Without a record handle, or when the owned append is refused, the copy is still appended,
    // just without an owner.
    if (recordHandle_.empty() || !blocks_->appendOwned(recordHandle_.c_str(), copy))
        blocks_->append(copy);
}

void tzbBlockRebuildLT_bin::addInsert(const char* name, const double* point) {
    double p[3] = {point[0], point[1], point[2]};
    // Colour 0 and lineweight -2 both mean "by block" in DXF, like the BYBLOCK linetype.
    resbuf_16* insert = blocks_->buildList(0, "INSERT", 100, "AcDbEntity", 8, "0", 6, "BYBLOCK", 62, 0, 370,
                                           -2, 100, "AcDbBlockReference", 2, name, 10, p, 41, 1.0, 42, 1.0,
                                           43, 1.0, 50, 0.0, LIST_END);
    if (insert && (recordHandle_.empty() || !blocks_->appendOwned(recordHandle_.c_str(), insert)))
        blocks_->append(insert);
}

void tzbBlockRebuildLT_bin::endBlock(std::string* name) {
    // The name is handed out before it is cleared below.
    if (name)
        *name = blockName_;
    blocks_->endBlock(recordHandle_.empty() ? nullptr : recordHandle_.c_str());
    blockName_.clear();
    recordHandle_.clear();
}

// All four hooks are overridden in this class, so recordHandle_ stays empty and the TABLES section
// is not touched.
void tzbBlockRebuildLT_txt::beginBlock(const char* name, const double* base, int flags) {
    blockName_ = name;
    // The old format's BLOCK has no description.
    blocks_->beginBlock(name, nullptr, nullptr, base[0], base[1], base[2], flags);
}

void tzbBlockRebuildLT_txt::addEntity(const resbuf_16* list) {
    blocks_->append(blocks_->copyList(list));
}

void tzbBlockRebuildLT_txt::addInsert(const char* name, const double* point) {
    double p[3] = {point[0], point[1], point[2]};
    blocks_->append(blocks_->buildList(0, "INSERT", 100, "AcDbEntity", 8, "0", 6, "BYBLOCK", 62, 0, 100,
                                       "AcDbBlockReference", 2, name, 10, p, 41, 1.0, 42, 1.0, 43, 1.0, 50,
                                       0.0, LIST_END));
}

void tzbBlockRebuildLT_txt::endBlock(std::string* name) {
    if (name)
        *name = blockName_;
    blocks_->endBlock(nullptr);
    blockName_.clear();
}
