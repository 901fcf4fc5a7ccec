// The stand-in CAD's drawing: reading, writing, selecting and changing its entities.
#include "cad/cad_drawing.h"

#include "cad/cad_layers.h"

#include "cad/cad_journal.h"
#include "dxf/database.h"
#include "dxf/dxf_io.h"
#include "dxf/dxf_write.h"
#include "platform/fs/path.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_set>

namespace vxcad {
namespace {

// Takes off one enclosing pair of quotes: "\"A B\"" gives A B and a bare pair gives an empty
// string. The length test keeps a single quote character from counting as both the front and the
// back one.
std::string drawingStripQuotes(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// The handle of the model space's block record, or empty (a drawing without handles).
std::string modelSpaceHandle(dxfDBase& db) {
    // Walks from the BLOCK_RECORD table to its record "*Model_Space" and takes the first group 5
    // that has a text. A missing section, table or record ends in an empty string, which
    // appendEntity() takes as "append without an owner" and groupDictionary() as "no dictionaries
    // possible".
    if (sectionDxf* tables = db.section("TABLES", false)) {
        int64_t t = tables->findTable("BLOCK_RECORD", false);
        int64_t r = t >= 0 ? tables->findTableRecord(t, "*Model_Space") : -1;
        if (resbuf_16* rec = r >= 0 ? tables->recordAt(r) : nullptr)
            for (resbuf_16* g = rec; g; g = g->next)
                if (g->code == 5 && g->value.text)
                    return g->value.text;
    }
    return {};
}

// The two calls report success differently: append() gives an index that is negative on failure,
// appendOwned() gives a truth value. Both are brought to one bool here, so callers need not know
// which way was taken.
bool appendEntity(dxfDBase& db, resbuf_16* entity, const std::string& owner) {
    sectionDxf* entities = db.section("ENTITIES", true);
    return owner.empty() ? entities->append(entity) >= 0 : entities->appendOwned(owner.c_str(), entity);
}

} // namespace

// parsePoint is what select() uses to turn the words of a window, fence or pick into coordinates;
// a word it refuses drops that one selection step.
CadDrawing::CadDrawing(Journal& journal, PointParser parsePoint)
    : journal_(journal), parsePoint_(std::move(parsePoint)) {}

// The log holds records that were taken out of the drawing, so the drawing's own sections no
// longer reach them. They are freed in the destructor's body because db_ is still alive there;
// members are destroyed only after it.
CadDrawing::~CadDrawing() {
    forgetUndo();
}

// Drops the whole undo log and the records it owns: the erased ones, the originals of changed ones
// and the copies of the OBJECTS section. Operations that added entities or definitions own
// nothing, as their records are still in the drawing. Lists of an arena section are not freed one
// by one. Clearing openAdd_ makes the next append start a new operation instead of relying on one
// that is gone.
void CadDrawing::forgetUndo() {
    // Erased records are kept for an undo until the log goes.
    sectionDxf* entities = db_.section("ENTITIES", false);
    for (UndoOp& op : undoLog_) {
        for (auto& [index, record] : op.erased)
            if (entities && !entities->isArena())
                entities->freeList(record);
        for (auto& [index, record] : op.replaced)
            if (entities && !entities->isArena())
                entities->freeList(record);
        freeObjectCopies(op.objectsBefore);
    }
    undoLog_.clear();
    openAdd_ = false;
}

// Appends one entity and makes sure an undo can take it back. Consecutive appends share one
// operation, which stores only the count before the first: with 10 entities in the drawing and 3
// appended, addedFrom is 10 and undoTo() cuts the section back to 10. Code that wants a step of
// its own sets openAdd_ to false first. The owner is, in this order, the open sequence's head, the
// owner passed in, or the model space record.
bool CadDrawing::appendUndoable(resbuf_16* entity, const std::string* owner) {
    sectionDxf* entities = db_.section("ENTITIES", true);
    const int64_t before = entities->count();
    // The records of a sequence belong to the entity that heads it, as a CAD keeps them.
    const char* type = recordType(entity);
    const bool member =
        equalsNoCase(type, "ATTRIB") || equalsNoCase(type, "VERTEX") || equalsNoCase(type, "SEQEND");
    const bool ok = appendEntity(db_, entity,
                                 member && !sequenceOwner_.empty() ? sequenceOwner_
                                 : owner                           ? *owner
                                                                   : modelSpaceHandle(db_));
    // The handle is read after the append, since copied and newly built entities come here without
    // one. A POLYLINE or an INSERT flagged for attributes opens a sequence; its handle then owns
    // the VERTEX or ATTRIB records that follow, so these must be appended directly behind their
    // head and in order.
    if (ok &&
        (equalsNoCase(type, "POLYLINE") || (equalsNoCase(type, "INSERT") && attributesFlagged(entity)))) {
        const char* handle = groupText(entity, 5);
        sequenceOwner_ = handle ? handle : "";
    } else if (!member || equalsNoCase(type, "SEQEND")) {
        // A SEQEND or an ordinary entity ends the sequence, while a VERTEX or ATTRIB leaves it
        // open for the next one. Without this a later stray member would be owned by a finished
        // polyline.
        sequenceOwner_.clear();
    }
    // The test goes by the section's count and not by ok, so a record that got into the section is
    // covered by an undo whatever the append reported.
    if (entities->count() > before && !openAdd_) {
        UndoOp added;
        added.addedFrom = before;
        undoLog_.push_back(std::move(added));
        openAdd_ = true;
    }
    return ok;
}

// Undoes operations until the log is `mark` long again; a mark is an earlier length of the log, so
// 0 undoes everything logged. A negative mark or one beyond the log is refused and nothing
// changes. The kind of an operation is told by which of its fields is filled, tested in a fixed
// order, with an erase as what remains; an operation that adds no entities must therefore have a
// negative addedFrom.
bool CadDrawing::undoTo(long mark) {
    if (mark < 0 || size_t(mark) > undoLog_.size())
        return false;
    sectionDxf* entities = db_.section("ENTITIES", true);
    // Newest first is a must: the indexes in an operation are positions in the section as it stood
    // at that moment, and they fit again only once everything later has been undone.
    while (undoLog_.size() > size_t(mark)) {
        UndoOp op = std::move(undoLog_.back());
        undoLog_.pop_back();
        if (op.objectsChanged) {
            sectionDxf* objects = db_.section("OBJECTS", true);
            // The whole OBJECTS section is exchanged for the copies made before the change. They
            // belong to the section from here on, and since op was moved out of the log,
            // forgetUndo() cannot free them a second time.
            while (objects->count() > 0)
                objects->removeAt(objects->count() - 1, !objects->isArena());
            for (resbuf_16* r : op.objectsBefore)
                objects->append(r);
            journal_.write("undone", "groups");
        } else if (op.addedFrom >= 0) {
            int n = 0;
            // Cutting from the end needs no bookkeeping, because entities are added at the end and
            // later operations have been undone already.
            while (entities->count() > op.addedFrom) {
                entities->removeAt(entities->count() - 1, !entities->isArena());
                ++n;
            }
            journal_.write("undone", "added " + std::to_string(n));
        } else if (!op.replaced.empty()) {
            for (auto& [index, record] : op.replaced) {
                // The original goes back into the slot its changed copy took, so the positions of
                // the other records stay as they are. The changed copy has no owner afterwards and
                // is freed.
                resbuf_16* now = entities->records.items[index];
                entities->records.items[index] = record;
                if (!entities->isArena())
                    entities->freeList(now);
            }
            journal_.write("undone", "changed " + std::to_string(op.replaced.size()));
        } else if (!op.definitions.empty()) {
            // Newest first; a record purged since is no longer there to remove.
            int n = 0;
            for (auto it = op.definitions.rbegin(); it != op.definitions.rend(); ++it)
                for (int64_t i = it->first->count() - 1; i >= 0; --i)
                    if (it->first->recordAt(i) == it->second) {
                        it->first->removeAt(i, !it->first->isArena());
                        ++n;
                        break;
                    }
            journal_.write("undone", "definitions " + std::to_string(n));
        } else {
            // The pairs are in ascending order of index, so each insert lands where the record
            // was. With records 0 to 5 and 1 and 3 erased, 0 2 4 5 are left; inserting at 1 gives
            // 0 1 2 4 5, and then at 3 gives 0 1 2 3 4 5. Descending order would misplace them.
            for (auto& [index, record] : op.erased)
                entities->records.insert(index, record);
            journal_.write("undone", "erased " + std::to_string(op.erased.size()));
        }
    }
    previous_.clear(); // the selection may name what went
    // The operation that openAdd_ referred to may just have been popped; left set, the next append
    // would go in without any undo entry.
    openAdd_ = false;
    return true;
}

// Replaces the open drawing by the file and returns whether it was read. The undo log and the
// previous selection go first, because both hold pointers to records of the old drawing. With an
// empty path nothing is read: loaded_ is false and the records in db_ stay as they are.
bool CadDrawing::open(const std::string& path) {
    forgetUndo();
    previous_.clear();
    path_ = path;
    loaded_ = false;
    if (!path.empty()) {
        // Read apart and then replace: reading into the open drawing would add
        // the file's records to the previous drawing's.
        const std::string native = plat::fs::resolve(path).string();
        dxfDBase fresh;
        int r = readDxf(&fresh, native.c_str());
        // The sections are emptied even when the read failed, so a failed open leaves an empty
        // drawing under the new path and not the former one's entities under a wrong name.
        for (size_t i = 0; i < db_.sectionCount(); ++i)
            db_.sectionAt(i)->removeAll();
        if (r == 0)
            db_.copyFrom(&fresh);
        loaded_ = r == 0;
        journal_.write("drawing", (loaded_ ? "loaded " : "not loaded (" + std::to_string(r) + ") ") + path);
    }
    return loaded_;
}

// Gives the handle after the current counter in upper-case hexadecimal, without a prefix: a
// counter of 47 gives "30". The buffer holds the 16 digits of a 64-bit value and the terminator.
std::string CadDrawing::handleSeed() const {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(db_.handleCounter + 1));
    return text;
}

// Both kinds of slash end a folder name: "C:\a\plan.dxf" gives "plan.dxf", and a path without any
// slash is its own file name. A drawing without a path has a made-up name here, but path_ stays
// empty.
std::string CadDrawing::fileName() const {
    if (path_.empty())
        return "Drawing1.dxf";
    auto cut = path_.find_last_of("\\/");
    return cut == std::string::npos ? path_ : path_.substr(cut + 1);
}

// Keeps the closing slash, so for a drawing with a path folder() and fileName() joined give the
// path again. Without a folder in the path the result is empty.
std::string CadDrawing::folder() const {
    auto cut = path_.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path_.substr(0, cut + 1);
}

// Writes the drawing to its own path. To leave out the group members that are gone, their nodes
// are unlinked from the GROUP records, the file is written, and the nodes are linked in again;
// nothing is freed in between, so the drawing in memory ends as it began and an undo still finds
// the complete groups.
bool CadDrawing::save() {
    const std::string native = plat::fs::resolve(path_).string();
    // As a CAD keeps them, a group names only the objects the drawing holds:
    // an erase takes its objects out of it, and an undo puts them back, so
    // the members of erased objects are left out of the file only.
    std::unordered_set<std::string> held;
    if (const sectionDxf* entities = db_.section("ENTITIES", false))
        for (int64_t i = 0; i < entities->count(); ++i)
            if (const char* h = groupText(entities->recordAt(i), 5))
                held.insert(plat::text::asciiUpper(h));
    std::vector<std::pair<resbuf_16*, resbuf_16*>> leftOut; // the group before each, each
    if (sectionDxf* objects = db_.section("OBJECTS", false))
        for (int64_t i = 0; i < objects->count(); ++i) {
            if (!equalsNoCase(recordType(objects->recordAt(i)), "GROUP"))
                continue;
            // g is always the node before the one under test. After unlinking it stays where it
            // is, so several missing members in a row are all caught; the record's first node,
            // which holds its type, is never a candidate.
            for (resbuf_16* g = objects->recordAt(i); g && g->next;) {
                resbuf_16* member = g->next;
                if (member->code == 340 && member->value.text &&
                    !held.count(plat::text::asciiUpper(member->value.text))) {
                    g->next = member->next;
                    leftOut.emplace_back(g, member);
                } else {
                    g = g->next;
                }
            }
        }
    const bool written = db_.writeDxf(native.c_str()) == 0;
    // Relinking runs backwards to restore the order. If A and B both stood behind g, the list
    // holds (g,A) and (g,B): B goes back behind g first, then A between g and B. Forwards, B would
    // end up before A. It runs whether or not the write succeeded.
    for (auto it = leftOut.rbegin(); it != leftOut.rend(); ++it) {
        it->second->next = it->first->next;
        it->first->next = it->second;
    }
    return written;
}

// Widens a selection to whole objects: attributes follow their insert, vertices and SEQEND their
// polyline. The flags are kept by position, so the result is in drawing order and free of
// duplicates, whatever the order of `chosen`, and a pointer that is no longer in the section drops
// out.
std::vector<resbuf_16*> CadDrawing::withAttributes(const std::vector<resbuf_16*>& chosen) {
    sectionDxf* entities = db_.section("ENTITIES", false);
    const int64_t count = entities ? entities->count() : 0;
    const std::unordered_set<const resbuf_16*> picked(chosen.begin(), chosen.end());
    std::vector<bool> taken(size_t(count), false);
    for (int64_t i = 0; i < count; ++i) {
        const resbuf_16* r = entities->recordAt(i);
        if (!picked.count(r))
            continue;
        taken[size_t(i)] = true;
        if (equalsNoCase(recordType(r), "INSERT") && attributesFlagged(r))
            for (int64_t k = attributeRunAfter(entities, i).records(); k > 0; --k)
                taken[size_t(i + k)] = true;
        // A heavy polyline's vertices and its SEQEND go with it.
        if (equalsNoCase(recordType(r), "POLYLINE"))
            for (int64_t k = i + 1; k < count; ++k) {
                const char* type = recordType(entities->recordAt(k));
                if (!equalsNoCase(type, "VERTEX") && !equalsNoCase(type, "SEQEND"))
                    break;
                taken[size_t(k)] = true;
                if (equalsNoCase(type, "SEQEND"))
                    break;
            }
    }
    std::vector<resbuf_16*> out;
    for (int64_t i = 0; i < count; ++i)
        if (taken[size_t(i)])
            out.push_back(entities->recordAt(i));
    return out;
}

// Writes the whole drawing when `objects` is null, otherwise only what it selects; the two cases
// differ, as an empty list selects nothing and gives a drawing without entities. Selecting also
// makes these objects the previous set. The return value is true when the writer reports 0.
bool CadDrawing::dxfOut(const std::string& path, bool binary, const std::vector<SelectionOp>* objects) {
    const std::string native = plat::fs::resolve(path).string();
    // Like a CAD's DXFOUT, not synced to disk before the rename: the rename
    // alone keeps a reader from half a file, and the sync cost each exchange
    // 4 to 22 ms of the companion's wait.
    if (!objects)
        return (binary ? writeBinaryDxfFile(&db_, native.c_str(), false)
                       : db_.writeDxf(native.c_str(), false)) == 0;
    // A copy of the drawing that keeps only the selected entities (none: an empty drawing).
    std::vector<resbuf_16*> chosen = select(*objects);
    journal_.write("selected", std::to_string(chosen.size()));
    chosen = withAttributes(chosen);
    dxfDBase out;
    out.copyFrom(&db_);
    sectionDxf* from = db_.section("ENTITIES", false);
    sectionDxf* to = out.section("ENTITIES", false);
    // The chosen pointers are of db_, not of the copy, so the copy's records are matched by
    // position, which is meaningful only with equal counts. Going from the end keeps the positions
    // still to be visited valid while records are removed.
    if (from && to && from->count() == to->count()) {
        for (int64_t i = from->count() - 1; i >= 0; --i)
            if (std::find(chosen.begin(), chosen.end(), from->recordAt(i)) == chosen.end())
                to->removeAt(i, !to->isArena());
    }
    return (binary ? writeBinaryDxfFile(&out, native.c_str(), false) : out.writeDxf(native.c_str(), false)) ==
           0;
}

void CadDrawing::erase(const std::vector<SelectionOp>& objects) {
    // As a CAD's ERASE: an object on a locked layer stays where it is and is
    // only counted; the records that follow it (attributes, vertices) stay with it.
    std::vector<resbuf_16*> chosen = select(objects);
    // The lock state is looked up once per layer, under its upper-case name, since a drawing may
    // hold many entities on few layers.
    std::map<std::string, bool> lockedLayers;
    std::unordered_set<const resbuf_16*> locked;
    size_t onLocked = 0;
    if (const sectionDxf* entities = db_.section("ENTITIES", false)) {
        const std::unordered_set<const resbuf_16*> picked(chosen.begin(), chosen.end());
        bool lockedRun = false;
        for (int64_t i = 0; i < entities->count(); ++i) {
            const resbuf_16* r = entities->recordAt(i);
            const char* type = recordType(r);
            if (!equalsNoCase(type, "ATTRIB") && !equalsNoCase(type, "VERTEX") &&
                !equalsNoCase(type, "SEQEND")) {
                // An entity without a layer group lies on layer "0". Bit 4 of the layer's flags is
                // the lock, and a layer whose state cannot be found counts as unlocked.
                const char* name = groupText(r, 8);
                auto [at, fresh] = lockedLayers.try_emplace(plat::text::asciiUpper(name ? name : "0"), false);
                LayerState state;
                if (fresh)
                    at->second = layerState(db_, at->first, state) && (state.flags & 4);
                lockedRun = at->second;
                // Only records that head an object get here, so a locked insert with three
                // attributes counts once. lockedRun then keeps its value for the records that
                // follow the head, whatever layer they name themselves.
                onLocked += lockedRun && picked.count(r);
            }
            if (lockedRun)
                locked.insert(r);
        }
    }
    // Filtering goes by the whole locked run, so an attribute that was picked without its insert
    // stays too. withAttributes() then widens only what is left.
    std::erase_if(chosen, [&](const resbuf_16* r) { return locked.count(r) > 0; });
    chosen = withAttributes(chosen);
    sectionDxf* entities = db_.section("ENTITIES", false);
    UndoOp op;
    // Records are taken out from the highest index down, so each stored index is the position in
    // the complete section. The list is then reversed, because undoTo() has to insert in ascending
    // order. From here on the log owns the records.
    for (int64_t i = entities ? entities->count() - 1 : -1; i >= 0; --i)
        if (std::find(chosen.begin(), chosen.end(), entities->recordAt(i)) != chosen.end())
            op.erased.emplace_back(i, entities->removeAt(i, false)); // kept for an undo
    std::reverse(op.erased.begin(), op.erased.end());
    const size_t n = op.erased.size();
    // An erase that took nothing leaves the log alone, so the log grows only by real changes.
    // openAdd_ is closed because later appends must come after this operation in the log.
    if (n) {
        undoLog_.push_back(std::move(op));
        openAdd_ = false;
    }
    previous_.clear(); // the erased objects are gone
    journal_.write("erased", std::to_string(n));
    if (onLocked)
        journal_.write("locked", std::to_string(onLocked) + " were on a locked layer");
}

namespace {

// The paragraphs of an MTEXT's text with its format codes taken out.
std::vector<std::string> mtextParagraphs(const std::string& text) {
    // Starts with one paragraph, so an empty text still gives one empty row. For example
    // "{\fArial;One}\PTwo\~x" gives "One" and "Two x": braces and the font code vanish, \P starts
    // a paragraph and \~ becomes a space.
    std::vector<std::string> rows(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '}')
            continue;
        // A backslash that is the last character has no code behind it and is kept as text.
        if (c != '\\' || i + 1 >= text.size()) {
            rows.back() += c;
            continue;
        }
        const char k = text[++i];
        if (k == 'P') {
            rows.emplace_back();
        } else if (k == '~') {
            rows.back() += ' ';
        } else if (k == '\\' || k == '{' || k == '}') {
            rows.back() += k;
        } else if (std::strchr("ACFfHQTWpc", k)) {
            // A code with a value up to its ";".
            while (i + 1 < text.size() && text[i + 1] != ';')
                ++i;
            // The inner loop stops just before the ";"; this step moves onto it and the outer
            // loop's increment passes it. A value without a ";" uses up the rest of the text.
            ++i;
        }
        // \L, \l, \O, \o, \K, \k switch underline and the like: nothing to keep.
    }
    return rows;
}

// The rows of paragraphs set in `width` (0: no wrapping): a row breaks at the
// last space before its text would run past the width and keeps that space,
// so a paragraph's rows add up to it (a reader matches rows to paragraphs by
// their lengths); a word longer than the width keeps a row of its own.
std::vector<std::string> wrapRows(const std::vector<std::string>& paragraphs, double width, double height) {
    // With height 1 a character is 0.75 wide, so width 6 holds 8 of them: "one two" measures 5.25
    // and fits, "one two three" measures 9.75 and does not. The rows are "one two " and "three",
    // and 8 + 5 is the 13 characters of the paragraph.
    std::vector<std::string> rows;
    for (const std::string& paragraph : paragraphs) {
        std::string row;
        size_t at = 0;
        // The "<=" lets an empty paragraph through once, so it keeps a blank row of its own and
        // the rows below it keep their distance.
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(' ', at);
            const std::string word =
                paragraph.substr(at, space == std::string::npos ? std::string::npos : space - at);
            const std::string longer = row.empty() ? word : row + " " + word;
            if (!row.empty() && width > 0 && mtextRowWidth(longer, height) > width) {
                rows.push_back(row + " ");
                row = word;
            } else {
                row = longer;
            }
            if (space == std::string::npos)
                break;
            at = space + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// Turns x and y about the base in place and leaves z alone. Both differences are taken before p is
// written, as the second result needs the old x. A quarter turn (c 0, s 1) about (1,1) takes (3,1)
// to (1,3).
void rotatePoint(double* p, const std::array<double, 3>& base, double c, double s) {
    const double x = p[0] - base[0], y = p[1] - base[1];
    p[0] = base[0] + x * c - y * s;
    p[1] = base[1] + x * s + y * c;
}

// Group 11 is a direction, not a point, in these.
bool elevenIsDirection(const char* type) {
    // In a LINE, by contrast, group 11 is the end point and has to move with the entity, which is
    // why the type decides.
    return type &&
           (equalsNoCase(type, "MTEXT") || equalsNoCase(type, "TOLERANCE") || equalsNoCase(type, "ELLIPSE"));
}

// Entities whose rotation is group 50, 0 when the group is left out.
bool hasRotation(const char* type) {
    for (const char* kind : {"INSERT", "TEXT", "ATTRIB", "ATTDEF", "SHAPE"})
        if (type && equalsNoCase(type, kind))
            return true;
    return false;
}

// Tells which point groups are directions. They must not be shifted by a move, and a rotation
// turns them about the origin instead of the base point; otherwise a direction would pick up the
// entity's position.
bool isVector(const char* type, int code) {
    return (code == 11 && elevenIsDirection(type)) || (code >= 210 && code <= 213);
}

// Shifts the position groups 10 to 18 of one record and nothing else; sizes, angles, normals and
// the directions named by isVector() keep their values. It handles a single record, so callers
// have to pass attributes and vertices as well, which withAttributes() sees to.
void moveRecord(resbuf_16* r, const std::array<double, 3>& by) {
    const char* type = recordType(r);
    for (resbuf_16* g = r; g; g = g->next)
        if (g->code >= 10 && g->code <= 18 && dxfGroupKind(g->code) == kindPoint && !isVector(type, g->code))
            for (int k = 0; k < 3; ++k)
                if (!std::isnan(g->value.point[k]))
                    g->value.point[k] += by[size_t(k)];
}

} // namespace

double mtextRowWidth(const std::string& row, double height) {
    return double(row.size()) * height * 0.75;
}

// Changes entities without touching the originals: each selected record is copied, `change` works
// on the copy, and the copy takes the original's slot. The original goes to the undo log, which
// owns it from then on. The copy keeps its handle, so groups still find the entity, and the number
// of records stays the same, which undoTo() relies on.
void CadDrawing::changeSelected(const std::vector<SelectionOp>& objects,
                                const std::function<void(resbuf_16*)>& change) {
    std::vector<resbuf_16*> chosen = withAttributes(select(objects));
    sectionDxf* entities = db_.section("ENTITIES", true);
    UndoOp op;
    std::vector<resbuf_16*> changed;
    for (int64_t i = 0; i < entities->count(); ++i) {
        resbuf_16* r = entities->recordAt(i);
        if (std::find(chosen.begin(), chosen.end(), r) == chosen.end())
            continue;
        resbuf_16* copy = entities->copyList(r);
        change(copy);
        entities->records.items[i] = copy;
        op.replaced.emplace_back(i, r);
        changed.push_back(copy);
    }
    journal_.write("changed", std::to_string(changed.size()));
    if (!op.replaced.empty()) {
        undoLog_.push_back(std::move(op));
        openAdd_ = false;
    }
    // The previous set has to name the new copies, since the old pointers are no longer in the
    // section and a later "P" would find nothing.
    previous_ = changed;
}

void CadDrawing::move(const std::vector<SelectionOp>& objects, const std::array<double, 3>& by) {
    changeSelected(objects, [&](resbuf_16* r) { moveRecord(r, by); });
}

// Makes one set of copies per displacement, all measured from the originals and not from the copy
// before. Attributes and vertices are copied with their heads and in drawing order, so
// appendUndoable() can give them the right owner. The originals, not the copies, become the
// previous set.
void CadDrawing::copy(const std::vector<SelectionOp>& objects, const std::vector<std::array<double, 3>>& by) {
    std::vector<resbuf_16*> chosen = select(objects);
    const std::vector<resbuf_16*> whole = withAttributes(chosen);
    sectionDxf* entities = db_.section("ENTITIES", true);
    size_t made = 0;
    openAdd_ = false; // one undo step for the copies
    for (const std::array<double, 3>& d : by)
        for (resbuf_16* r : whole) {
            resbuf_16* copy = entities->copyList(r);
            // The copy gets a handle and an owner of its own when appended.
            for (resbuf_16** g = &copy->next; *g;) {
                // The walk starts behind the first node, so the record type can never be unlinked.
                // The node is cut from the list before it is freed, as freeList() would otherwise
                // take the rest of the record with it.
                if ((*g)->code == 5 || (*g)->code == 330) {
                    resbuf_16* gone = *g;
                    *g = gone->next;
                    gone->next = nullptr;
                    if (!entities->isArena())
                        entities->freeList(gone);
                } else {
                    g = &(*g)->next;
                }
            }
            moveRecord(copy, d);
            made += appendUndoable(copy) ? 1 : 0;
        }
    journal_.write("copied", std::to_string(made));
    previous_ = chosen;
}

// Turns the selection about `base` in the x-y plane, counterclockwise for positive degrees. Groups
// an entity has left out because they hold the default are added first, and the loop over the
// groups then turns stored and added values alike.
void CadDrawing::rotate(const std::vector<SelectionOp>& objects, const std::array<double, 3>& base,
                        double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    const std::array<double, 3> origin{0, 0, 0};
    sectionDxf* entities = db_.section("ENTITIES", true);
    changeSelected(objects, [&](resbuf_16* r) {
        const char* type = recordType(r);
        // An MTEXT that runs along x holds neither a direction nor an angle:
        // turned, it gets the direction, as a CAD writes a turned one.
        auto has = [r](int code) {
            for (const resbuf_16* g = r; g; g = g->next)
                if (g->code == code)
                    return true;
            return false;
        };
        // Puts `added` behind the insertion point (group 10, in the entity's own subclass).
        auto addBehindInsertion = [r](resbuf_16* added) {
            for (resbuf_16* g = r; g; g = g->next)
                if (g->code == 10) {
                    added->next = g->next;
                    g->next = added;
                    return;
                }
        };
        if (equalsNoCase(type, "MTEXT") && !has(11) && !has(50)) {
            // The direction added is that of an unturned text; the loop below turns it with the
            // rest, so a quarter turn makes it (0,1,0).
            double x[3] = {1, 0, 0};
            addBehindInsertion(entities->buildList(11, x, LIST_END));
        }
        // A rotation of 0 is not stored (a writer leaves the group out): the
        // entity still has the angle, and turned, it gets it.
        if (hasRotation(type) && !has(50) && has(10))
            addBehindInsertion(entities->buildList(50, 0.0, LIST_END));
        for (resbuf_16* g = r; g; g = g->next) {
            if (dxfGroupKind(g->code) == kindPoint &&
                ((g->code >= 10 && g->code <= 18) || isVector(type, g->code))) {
                if (g->code == 210)
                    continue; // the normal stays
                rotatePoint(g->value.point, isVector(type, g->code) ? origin : base, c, s);
            } else if (g->code == 50 || (g->code == 51 && type && equalsNoCase(type, "ARC"))) {
                // Group 51 is the end angle in an ARC and grows with the start angle in group 50.
                // In a TEXT it is the slant of the letters, which a rotation does not alter, hence
                // the test for the type.
                g->value.real += a; // angle groups are held in radians, whatever the entity
            }
        }
    });
}

// Replaces inserts by the entities of their blocks and MTEXTs by one TEXT per row; other kinds are
// skipped and stay in the drawing. All pieces are built before anything is erased, because they
// are read from the originals. The pieces become the previous set.
void CadDrawing::explode(const std::vector<SelectionOp>& objects) {
    std::vector<resbuf_16*> chosen = select(objects);
    sectionDxf* entities = db_.section("ENTITIES", true);
    std::vector<resbuf_16*> pieces;
    std::vector<resbuf_16*> exploded;
    for (resbuf_16* r : chosen) {
        if (equalsNoCase(recordType(r), "INSERT")) {
            if (explodeInsert(r, pieces))
                exploded.push_back(r);
            continue;
        }
        if (!equalsNoCase(recordType(r), "MTEXT"))
            continue; // cannot be exploded here: it stays
        exploded.push_back(r);
        const char* layer = groupText(r, 8);
        const char* style = groupText(r, 7);
        // These values apply when the MTEXT leaves the group out: height 2.5, single spacing, no
        // wrapping, running along x and attached at its top left.
        double at[3] = {0, 0, 0}, height = 2.5, spacing = 1.0, dir[2] = {1, 0}, angle = 0, width = 0;
        bool direction = false;
        int attach = 1;
        std::string text;
        const resbuf_16* colour = nullptr;
        // The groups are taken in the order they stand, so the parts of a long text, in groups 3
        // and 1, join up correctly.
        for (const resbuf_16* g = r; g; g = g->next) {
            if (g->code == 10)
                std::copy(g->value.point, g->value.point + 3, at);
            else if (g->code == 40)
                height = g->value.real;
            else if (g->code == 44)
                spacing = g->value.real;
            else if (g->code == 41)
                width = g->value.real;
            else if (g->code == 11) {
                dir[0] = g->value.point[0];
                dir[1] = g->value.point[1];
                direction = true;
            } else if (g->code == 50)
                angle = g->value.real; // held in radians, as every angle group
            else if (g->code == 71)
                attach = g->value.i32;
            else if (g->code == 62)
                colour = g;
            else if ((g->code == 1 || g->code == 3) && g->value.text)
                text += g->value.text;
            // From the first 1001 on the groups are extended data of applications and no longer
            // describe the entity.
            if (g->code == 1001)
                break;
        }
        // The direction, when the MTEXT has one, wins over its angle.
        const double len = std::hypot(dir[0], dir[1]);
        // A direction of (0,2) is scaled to (0,1) and gives a row angle of a quarter turn. The
        // unit length matters: the row positions below are multiples of dir, so an unscaled one
        // would stretch the spacing. A zero direction cannot be scaled and falls back to the
        // angle.
        if (!direction || len == 0) {
            dir[0] = std::cos(angle);
            dir[1] = std::sin(angle);
        } else {
            dir[0] /= len;
            dir[1] /= len;
        }
        const double rowAngle = std::atan2(dir[1], dir[0]);
        // The distance between baselines is five thirds of the text height times the spacing
        // factor: height 3 with factor 1 gives 5.
        const double pitch = height * 5.0 / 3.0 * spacing;
        const std::vector<std::string> rows = wrapRows(mtextParagraphs(text), width, height);
        // The block of rows hangs below the point (top attachments), centres
        // on it (middle) or stands on it (bottom); each row starts left of the
        // point by its own width in the centre and right columns.
        const double block = height + double(rows.size() - 1) * pitch;
        const double first = attach <= 3 ? height : attach <= 6 ? height - block / 2 : height - block;
        if (attach < 1 || attach > 9)
            attach = 1;
        const int column = (attach - 1) % 3; // 0 left, 1 centre, 2 right
        const resbuf_16* xdata = r;
        while (xdata && xdata->code != 1001)
            xdata = xdata->next;
        for (size_t i = 0; i < rows.size(); ++i) {
            const double down = first + double(i) * pitch;
            const std::string& row = rows[i];
            // The space wrapRows() leaves at a row's end is not measured, or aligned rows would
            // sit off by half a character or a whole one. A row 10.5 wide starts 5.25 before the
            // point when centred, 10.5 before it when right-aligned, and at it when left-aligned.
            // For a blank row the search result plus one is 0, which gives an empty string.
            const double along =
                -mtextRowWidth(row.substr(0, row.find_last_not_of(' ') + 1), height) * column / 2;
            // (dir[1], -dir[0]) is the text direction turned a quarter clockwise, thus "down" as
            // the reader of the text sees it; for unturned text it is (0,-1).
            double p[3] = {at[0] + dir[1] * down + dir[0] * along, at[1] - dir[0] * down + dir[1] * along,
                           at[2]};
            resbuf_16* t =
                entities->buildList(0, "TEXT", 100, "AcDbEntity", 8, layer ? layer : "0", LIST_END);
            resbuf_16* tail = t;
            while (tail->next)
                tail = tail->next;
            // The colour is written only when the MTEXT had one of its own; otherwise the row
            // leaves it out as its source did.
            if (colour) {
                tail->next = entities->buildList(62, colour->value.i32, LIST_END);
                tail = tail->next;
            }
            tail->next =
                entities->buildList(100, "AcDbText", 10, p, 40, height, 1, rows[i].c_str(), 50, rowAngle, 7,
                                    style ? style : "Standard", 100, "AcDbText", LIST_END);
            while (tail->next)
                tail = tail->next;
            if (xdata)
                tail->next = entities->copyList(xdata); // the MTEXT's extended data on every row
            pieces.push_back(t);
        }
    }
    // The MTEXTs go, their rows come, as one change.
    if (!pieces.empty()) {
        // erase() takes a selection and not records, so the originals are handed over as the
        // previous set and picked with "P". It also brings along attributes and the undo entry.
        // erase() clears previous_ again, which is why the pieces are set as the new one at the
        // very end.
        previous_ = exploded;
        erase({SelectionOp{"P", {}}});
        for (resbuf_16* t : pieces)
            appendUndoable(t);
    }
    journal_.write("exploded", std::to_string(pieces.size()));
    previous_ = pieces;
}

// The entities of an insert's block, placed as the insert places them
// (scale, rotation, insertion point; a uniform scale for radii). False when
// the block is not defined.
bool CadDrawing::explodeInsert(const resbuf_16* insert, std::vector<resbuf_16*>& pieces) {
    // Only builds the pieces and adds them to the caller's list; explode() appends them and erases
    // the insert. A block that is defined but has no entities still counts as a success and adds
    // nothing.
    sectionDxf* blocks = db_.section("BLOCKS", false);
    const int64_t block = blocks ? blocks->findBlock(groupText(insert, 2)) : -1;
    if (block < 0)
        return false;
    // An insert may leave out scale and rotation, so they start at 1 and 0.
    double at[3] = {0, 0, 0}, base[3] = {0, 0, 0}, sx = 1, sy = 1, sz = 1, turn = 0;
    for (const resbuf_16* g = insert; g && g->code != 1001; g = g->next) {
        if (g->code == 10)
            std::copy(g->value.point, g->value.point + 3, at);
        else if (g->code == 41)
            sx = g->value.real;
        else if (g->code == 42)
            sy = g->value.real;
        else if (g->code == 43)
            sz = g->value.real;
        else if (g->code == 50)
            turn = g->value.real; // radians, as angle groups are held
    }
    // The block's base point is what lands on the insertion point, so it is subtracted from the
    // coordinates before they are scaled.
    if (const resbuf_16* b = findGroup(blocks->recordAt(block), 10))
        std::copy(b->value.point, b->value.point + 3, base);
    const double c = std::cos(turn), s = std::sin(turn);
    sectionDxf* entities = db_.section("ENTITIES", true);
    // The entities of a definition are the records between its BLOCK and the next ENDBLK.
    for (int64_t i = block + 1; i < blocks->count(); ++i) {
        const resbuf_16* e = blocks->recordAt(i);
        if (!e || equalsNoCase(recordType(e), "ENDBLK"))
            break;
        const char* type = recordType(e);
        resbuf_16* copy = entities->copyList(e);
        resbuf_16** link = &copy;
        bool extended = false;
        while (*link) {
            resbuf_16* g = *link;
            // Handle and owner are those of the definition's entity; two inserts of a block would
            // otherwise give equal handles. In the extended data, from 1001 on, the groups are
            // left as they are.
            if (!extended && (g->code == 5 || g->code == 330)) {
                *link = g->next;
                g->next = nullptr;
                if (!entities->isArena())
                    entities->freeList(g);
                // link already points at the following node after the unlinking, so it is not
                // advanced; doing so would skip a group.
                continue;
            }
            extended = extended || g->code == 1001;
            if (!extended && g->code >= 10 && g->code <= 18 && dxfGroupKind(g->code) == kindPoint) {
                // Shift, scale, turn, then place, in this order. With base (1,0), scale 2, a
                // quarter turn and insertion point (10,10), the point (3,0) becomes (4,0), is
                // turned to (0,4) and ends at (10,14).
                const double x = (g->value.point[0] - base[0]) * sx, y = (g->value.point[1] - base[1]) * sy;
                g->value.point[0] = at[0] + x * c - y * s;
                g->value.point[1] = at[1] + x * s + y * c;
                g->value.point[2] = at[2] + (g->value.point[2] - base[2]) * sz;
            } else if (!extended && g->code == 40 &&
                       (equalsNoCase(type, "CIRCLE") || equalsNoCase(type, "ARC"))) {
                // A mirrored insert has a negative scale, but a radius has to stay positive.
                g->value.real *= std::fabs(sx);
            } else if (!extended && (g->code == 50 || (g->code == 51 && equalsNoCase(type, "ARC")))) {
                g->value.real += turn;
            } else if (!extended && equalsNoCase(type, "INSERT") &&
                       (g->code == 41 || g->code == 42 || g->code == 43)) {
                // An insert nested in the block keeps being an insert; its scales are multiplied,
                // so 2 within 3 becomes 6, and exploding it again places its entities accordingly.
                g->value.real *= g->code == 41 ? sx : g->code == 42 ? sy : sz;
            }
            link = &g->next;
        }
        pieces.push_back(copy);
    }
    return true;
}

// Three steps: the name leads to a handle through a dictionary entry (group 3 with the name,
// followed by 350 with the handle), the handle to the GROUP record, and its 340 groups to the
// entities. Names and handles compare without regard to case, and an unknown name gives an empty
// result.
std::vector<resbuf_16*> CadDrawing::groupMembers(const std::string& name) {
    // The named group's dictionary entry, the GROUP object, its entity handles.
    std::vector<resbuf_16*> out;
    sectionDxf* objects = db_.section("OBJECTS", false);
    sectionDxf* entities = db_.section("ENTITIES", false);
    if (!objects || !entities)
        return out;
    std::string handle;
    for (int64_t i = 0; i < objects->count() && handle.empty(); ++i) {
        resbuf_16* r = objects->recordAt(i);
        if (!equalsNoCase(recordType(r), "DICTIONARY"))
            continue;
        for (resbuf_16* g = r; g && g->next; g = g->next)
            if (g->code == 3 && g->value.text && equalsNoCase(g->value.text, name.c_str()) &&
                g->next->code == 350 && g->next->value.text)
                handle = g->next->value.text;
    }
    std::vector<std::string> members;
    for (int64_t i = 0; i < objects->count() && !handle.empty(); ++i) {
        resbuf_16* r = objects->recordAt(i);
        const char* h = groupText(r, 5);
        if (!equalsNoCase(recordType(r), "GROUP") || !h || !equalsNoCase(h, handle.c_str()))
            continue;
        for (resbuf_16* g = r; g; g = g->next)
            if (g->code == 340 && g->value.text)
                members.push_back(g->value.text);
    }
    // The entities are walked and looked up in the member list, so the result is in drawing order
    // and not in the group's. The handle of an erased member simply finds nothing; it stays in the
    // GROUP, and after an undo the entity is a member again.
    for (int64_t i = 0; i < entities->count(); ++i) {
        const char* h = groupText(entities->recordAt(i), 5);
        if (!h || std::none_of(members.begin(), members.end(),
                               [&](const std::string& m) { return equalsNoCase(h, m.c_str()); }))
            continue;
        out.push_back(entities->recordAt(i));
        // A polyline's vertices and an insert's attributes, up to their end, are one object with it.
        if (!equalsNoCase(recordType(entities->recordAt(i)), "POLYLINE") &&
            !equalsNoCase(recordType(entities->recordAt(i)), "INSERT"))
            continue;
        for (int64_t k = i + 1; k < entities->count(); ++k) {
            const char* type = recordType(entities->recordAt(k));
            if (!equalsNoCase(type, "VERTEX") && !equalsNoCase(type, "ATTRIB") &&
                !equalsNoCase(type, "SEQEND"))
                break;
            out.push_back(entities->recordAt(k));
            if (equalsNoCase(type, "SEQEND"))
                break;
        }
    }
    return out;
}

namespace {

// The handle of the group named `name` (upper case) in a dictionary of the
// drawing, or empty.
std::string groupHandleOf(sectionDxf* objects, const std::string& name) {
    // Searches the dictionaries in the section's order and returns the first match, accepting a
    // null section. The root's entry ACAD_GROUP has the same form as a group's entry, so
    // groupDictionary() uses it to find the group dictionary too.
    for (int64_t i = 0; objects && i < objects->count(); ++i) {
        resbuf_16* r = objects->recordAt(i);
        if (!equalsNoCase(recordType(r), "DICTIONARY"))
            continue;
        for (resbuf_16* g = r; g && g->next; g = g->next)
            if (g->code == 3 && g->value.text && equalsNoCase(g->value.text, name.c_str()) &&
                g->next->code == 350 && g->next->value.text)
                return g->next->value.text;
    }
    return {};
}

// Walks to the end of a list so that groups can be hung behind it; a null list gives null.
resbuf_16* lastNode(resbuf_16* list) {
    while (list && list->next)
        list = list->next;
    return list;
}

} // namespace

// Gives up copies made by objectsCopy() that were not put back into the drawing. The vector is
// emptied in any case, so calling it again on the same operation does no harm.
void CadDrawing::freeObjectCopies(std::vector<resbuf_16*>& copies) {
    sectionDxf* objects = db_.section("OBJECTS", false);
    for (resbuf_16* r : copies)
        if (objects && !objects->isArena())
            objects->freeList(r);
    copies.clear();
}

// Copies the complete OBJECTS section as it is before a group change. A group touches its own
// record and one or more dictionaries, and undoTo() restores them together by exchanging the
// section. Pointers to object records are thus not valid across such an undo.
std::vector<resbuf_16*> CadDrawing::objectsCopy() {
    std::vector<resbuf_16*> out;
    sectionDxf* objects = db_.section("OBJECTS", true);
    for (int64_t i = 0; i < objects->count(); ++i)
        out.push_back(objects->copyList(objects->recordAt(i)));
    return out;
}

// Finds the position of the dictionary that lists the groups, and creates it when it is missing,
// along with a root dictionary if there is none. As it may add records, objectsCopy() has to be
// called before it; otherwise an undo would leave them behind. The -1 is returned before anything
// has been changed.
int64_t CadDrawing::groupDictionary() {
    sectionDxf* objects = db_.section("OBJECTS", true);
    // The root dictionary comes first; its entry ACAD_GROUP names the group dictionary.
    resbuf_16* root = nullptr;
    for (int64_t i = 0; i < objects->count() && !root; ++i)
        if (equalsNoCase(recordType(objects->recordAt(i)), "DICTIONARY"))
            root = objects->recordAt(i);
    const std::string handle = groupHandleOf(objects, "ACAD_GROUP");
    for (int64_t i = 0; i < objects->count() && !handle.empty(); ++i) {
        const char* h = groupText(objects->recordAt(i), 5);
        if (h && equalsNoCase(h, handle.c_str()))
            return i;
    }
    if (modelSpaceHandle(db_).empty())
        return -1; // a drawing without handles holds no dictionaries
    if (!root) {
        const std::string rootHandle = db_.nextHandle();
        root = objects->buildList(0, "DICTIONARY", 5, rootHandle.c_str(), 330, "0", 100, "AcDbDictionary",
                                  281, 1, LIST_END);
        objects->append(root);
    }
    const std::string rootHandle = groupText(root, 5) ? groupText(root, 5) : "0";
    const std::string groups = db_.nextHandle();
    // The link goes in on both sides: the root gets the entry with the new handle, and the
    // dictionary appended next names the root as its owner.
    lastNode(root)->next = objects->buildList(3, "ACAD_GROUP", 350, groups.c_str(), LIST_END);
    return objects->append(objects->buildList(0, "DICTIONARY", 5, groups.c_str(), 330, rootHandle.c_str(),
                                              100, "AcDbDictionary", 281, 1, LIST_END));
}

// Creates a named group of the selected objects: a GROUP record with their handles and an entry
// for it in the group dictionary. An empty name, a name that is already taken and a drawing
// without handles give false, with no group made, but the selection has become the previous set by
// then. The name is stored in upper case.
bool CadDrawing::createGroup(const std::string& name, const std::string& description,
                             const std::vector<SelectionOp>& objects) {
    const std::string upper = plat::text::asciiUpper(name);
    // Its prompt selects as any other does: the objects become the previous set.
    const std::vector<resbuf_16*> chosen = select(objects);
    sectionDxf* section = db_.section("OBJECTS", true);
    if (upper.empty() || !groupHandleOf(section, upper).empty())
        return false;
    UndoOp op;
    op.objectsChanged = true;
    // The copy must come before groupDictionary(), which may already add dictionaries to the
    // section.
    op.objectsBefore = objectsCopy();
    const int64_t dictionary = groupDictionary();
    if (dictionary < 0) {
        freeObjectCopies(op.objectsBefore);
        return false;
    }
    const std::string dictionaryHandle = groupText(section->recordAt(dictionary), 5);
    const std::string handle = db_.nextHandle();
    resbuf_16* group = section->buildList(0, "GROUP", 5, handle.c_str(), 330, dictionaryHandle.c_str(), 100,
                                          "AcDbGroup", 300, description.c_str(), 70, 0, 71, 1, LIST_END);
    // Its members are objects: a vertex or an attribute selected stands for its polyline or insert.
    std::vector<std::string> members;
    const std::unordered_set<const resbuf_16*> selected(chosen.begin(), chosen.end());
    // With a polyline 2A and its vertices 2B and 2C selected, the three records add the single
    // member 2A: each part is replaced by the last record before it that is not a part, and a
    // handle already in the list is not added again.
    if (const sectionDxf* entities = db_.section("ENTITIES", false)) {
        const resbuf_16* owner = nullptr;
        for (int64_t i = 0; i < entities->count(); ++i) {
            const resbuf_16* r = entities->recordAt(i);
            const char* type = recordType(r);
            const bool part =
                equalsNoCase(type, "ATTRIB") || equalsNoCase(type, "VERTEX") || equalsNoCase(type, "SEQEND");
            if (!part)
                owner = r;
            const char* h = groupText(part && owner ? owner : r, 5);
            if (selected.count(r) && h && std::find(members.begin(), members.end(), h) == members.end())
                members.emplace_back(h);
        }
    }
    for (const std::string& h : members)
        lastNode(group)->next = section->buildList(340, h.c_str(), LIST_END);
    section->append(group);
    // The position found earlier is still right, because the group was appended at the end of the
    // section.
    lastNode(section->recordAt(dictionary))->next =
        section->buildList(3, upper.c_str(), 350, handle.c_str(), LIST_END);
    undoLog_.push_back(std::move(op));
    openAdd_ = false;
    journal_.write("grouped", upper + " " + std::to_string(members.size()));
    return true;
}

// Dissolves a group by removing its GROUP record and the dictionary entry that names it; the
// entities themselves are not touched. An empty or unknown name gives false before anything is
// copied or logged.
bool CadDrawing::explodeGroup(const std::string& name) {
    const std::string upper = plat::text::asciiUpper(name);
    sectionDxf* section = db_.section("OBJECTS", true);
    const std::string handle = groupHandleOf(section, upper);
    if (upper.empty() || handle.empty())
        return false;
    UndoOp op;
    op.objectsChanged = true;
    op.objectsBefore = objectsCopy();
    // Running backwards lets a record be removed without the loop skipping the one that moves into
    // its place.
    for (int64_t i = section->count() - 1; i >= 0; --i) {
        resbuf_16* r = section->recordAt(i);
        const char* h = groupText(r, 5);
        if (equalsNoCase(recordType(r), "GROUP") && h && equalsNoCase(h, handle.c_str())) {
            section->removeAt(i, !section->isArena());
            continue;
        }
        if (!equalsNoCase(recordType(r), "DICTIONARY"))
            continue;
        // The dictionary's entry of the group: its name and the handle behind it.
        for (resbuf_16* g = r; g && g->next && g->next->next; g = g->next) {
            // g is the node before the entry, so unlinking needs no second walk, and the loop's
            // condition makes sure that the name has a node behind it to look at.
            resbuf_16* entry = g->next;
            if (entry->code == 3 && entry->value.text && equalsNoCase(entry->value.text, upper.c_str()) &&
                entry->next->code == 350) {
                // Name and handle leave together. The pair is cut off from the rest of the
                // dictionary before it is freed, or freeing the entry would take the following
                // groups with it.
                g->next = entry->next->next;
                entry->next->next = nullptr;
                if (!section->isArena())
                    section->freeList(entry);
                break;
            }
        }
    }
    undoLog_.push_back(std::move(op));
    openAdd_ = false;
    journal_.write("ungrouped", upper);
    return true;
}

// Plays the answers to a "select objects" prompt one after the other and returns the result in
// drawing order, each record at most once. Only flags by position are kept while the steps run.
// The result replaces the previous set, even when it is empty. Attributes and vertices are not
// added here; callers that need whole objects pass the result through withAttributes().
std::vector<resbuf_16*> CadDrawing::select(const std::vector<SelectionOp>& ops) {
    constexpr double pickDistance = 0.01;
    sectionDxf* entities = db_.section("ENTITIES", false);
    const int64_t count = entities ? entities->count() : 0;
    std::vector<bool> chosen(size_t(count), false);
    // Compares pointers without looking into the records, so a pointer from an older selection
    // that has left the section gives -1, which mark() ignores.
    auto indexOf = [&](const resbuf_16* r) {
        for (int64_t i = 0; i < count; ++i)
            if (entities->recordAt(i) == r)
                return i;
        return int64_t(-1);
    };
    // One word that is not a point voids the whole step: it is journalled, the step is passed
    // over, and the selection goes on with the next. Only x and y are kept, so selecting works in
    // plan view.
    auto points = [&](const std::vector<std::string>& args) {
        std::vector<Point2> out;
        for (const auto& a : args) {
            // An object snap override before a point ("_non") changes nothing here.
            if (a == "_non" || a == "_NON" || a == "non" || a == "NON")
                continue;
            double p[3] = {0, 0, 0};
            if (!parsePoint_(a, p)) {
                journal_.write("error", "select point " + a);
                return std::vector<Point2>{};
            }
            out.push_back({p[0], p[1]});
        }
        return out;
    };
    // As a CAD: what lies on a frozen layer is not seen, so no window, fence
    // or pick takes it.
    std::map<std::string, bool> frozenLayers;
    // Asks for each layer once and keeps the answer under its upper-case name. Bit 1 of the flags
    // is the frozen state; an entity without a layer group is on "0", and a layer that cannot be
    // found counts as not frozen.
    auto onFrozenLayer = [&](const resbuf_16* r) {
        const char* name = groupText(r, 8);
        auto [at, fresh] = frozenLayers.try_emplace(plat::text::asciiUpper(name ? name : "0"), false);
        LayerState state;
        if (fresh)
            at->second = layerState(db_, at->first, state) && (state.flags & 1);
        return at->second;
    };
    // A heavy polyline's shape is in the VERTEX records that follow it.
    auto shapeAt = [&](int64_t i, Shape& s) {
        const resbuf_16* r = entities->recordAt(i);
        if (!equalsNoCase(recordType(r), "POLYLINE"))
            return shapeOf(r, s);
        std::vector<const resbuf_16*> vertices;
        for (int64_t j = i + 1; j < count && equalsNoCase(recordType(entities->recordAt(j)), "VERTEX"); ++j)
            vertices.push_back(entities->recordAt(j));
        return polylineShape(r, vertices, s);
    };
    // After "R" the steps take objects out instead of adding them, until an "A" turns it back.
    // "ALL", "R", "L" thus selects everything but the last object.
    bool removing = false;
    auto mark = [&](int64_t i) {
        if (i >= 0)
            chosen[size_t(i)] = !removing;
    };
    for (const auto& op : ops) {
        if (op.mode == "R" || op.mode == "A") {
            removing = op.mode == "R";
        } else if (op.mode == "ALL") {
            for (int64_t i = 0; i < count; ++i)
                mark(i);
        } else if (op.mode == "L") {
            Shape s;
            // Records without a shape are passed over from the end, so the last one that can be
            // drawn is taken.
            for (int64_t i = count - 1; i >= 0; --i)
                if (shapeAt(i, s)) {
                    mark(i);
                    break;
                }
        } else if (op.mode == "P") {
            // previous_ is replaced only at the end of the call, so "P" means the set from before
            // this selection, wherever it stands among the steps.
            for (resbuf_16* r : previous_)
                mark(indexOf(r));
        } else if (op.mode == "G") {
            // The step must carry the group's name as its first argument; it is read without a
            // check of the count.
            for (resbuf_16* r : groupMembers(drawingStripQuotes(op.args[0])))
                mark(indexOf(r));
        } else {
            std::vector<Point2> pts = points(op.args);
            if (pts.empty())
                continue;
            std::vector<Point2> area = pts;
            // Two opposite corners are made into the four of a rectangle: (0,0) and (4,3) give
            // (0,0), (4,0), (4,3), (0,3). The polygon modes use their points as given.
            if ((op.mode == "W" || op.mode == "C") && pts.size() == 2)
                area = {pts[0], {pts[1][0], pts[0][1]}, pts[1], {pts[0][0], pts[1][1]}};
            int64_t nearest = -1;
            double best = pickDistance;
            for (int64_t i = 0; i < count; ++i) {
                Shape s;
                if (!shapeAt(i, s) || onFrozenLayer(entities->recordAt(i)))
                    continue;
                bool hit = false;
                if (op.mode == "W" || op.mode == "WP")
                    hit = shapeInside(s, area);
                else if (op.mode == "C" || op.mode == "CP")
                    hit = shapeCrosses(s, area);
                else if (op.mode == "F")
                    hit = shapeTouchesFence(s, pts);
                else if (double d = shapeDistance(s, pts[0]); d <= best) {
                    // A pick takes the closest shape within 0.01 of the first point. As the
                    // comparison allows equality, the later of two equally close entities wins.
                    best = d;
                    nearest = i;
                }
                if (hit)
                    mark(i);
            }
            // Only a pick sets nearest; for windows and fences it is still -1 and nothing is
            // marked.
            mark(nearest);
        }
    }
    std::vector<resbuf_16*> out;
    for (int64_t i = 0; i < count; ++i)
        if (chosen[size_t(i)])
            out.push_back(entities->recordAt(i));
    previous_ = out;
    return out;
}

// The line is built without handle and owner, which it gets on being appended. A failure shows in
// the journal only, as there is no return value.
void CadDrawing::addLine(const double from[3], const double to[3], const std::string& layer) {
    sectionDxf* entities = db_.section("ENTITIES", true);
    resbuf_16* line = entities->buildList(0, "LINE", 100, "AcDbEntity", 8, layer.c_str(), 100, "AcDbLine", 10,
                                          from, 11, to, LIST_END);
    if (!appendUndoable(line))
        journal_.write("error", "LINE not added");
}

// Brings in the table records and blocks that `source` has, and logs them as one operation. The
// new records are found by comparing the sections before and after by pointer, so the merge
// functions need not report them. The map returned leads from handles in the source to those of
// the drawing's records, for references in extended data.
std::map<std::string, std::string> CadDrawing::mergeDefinitionsUndoable(dxfDBase& source) {
    sectionDxf* sections[] = {db_.section("TABLES", true), db_.section("BLOCKS", true)};
    std::unordered_set<resbuf_16*> before;
    for (sectionDxf* s : sections)
        for (int64_t i = 0; i < s->count(); ++i)
            before.insert(s->recordAt(i));
    mergeTableRecords(db_, source, journal_);
    std::map<std::string, std::string> recordHandles;
    mergeBlocks(db_, source, journal_, &recordHandles);
    UndoOp op;
    // Each new record is stored with its section, since one operation covers both TABLES and
    // BLOCKS and undoTo() has to know where to remove it.
    for (sectionDxf* s : sections)
        for (int64_t i = 0; i < s->count(); ++i)
            if (!before.count(s->recordAt(i)))
                op.definitions.emplace_back(s, s->recordAt(i));
    if (!op.definitions.empty()) {
        undoLog_.push_back(std::move(op));
        openAdd_ = false; // the entities that follow are a change of their own
    }
    return recordHandles;
}

// Reads a file and adds its contents to the drawing. The definitions come first, so that the
// entities find their layers, styles and blocks. Without `exploded` only the definitions are
// added; with it the entities follow, shifted by `at`. An unreadable file gives false and leaves
// the drawing unchanged.
bool CadDrawing::insertDrawing(const std::string& path, const double at[3], bool exploded) {
    // Any name is read as a DXF file: the stand-in's drawings are DXF, whatever their extension.
    dxfDBase source;
    const std::string native = plat::fs::resolve(path).string();
    if (readDxf(&source, native.c_str()) != 0)
        return false;
    // Table records and block definitions the drawing lacks come with the file;
    // an undo of the insert takes them back.
    const std::map<std::string, std::string> recordHandles = mergeDefinitionsUndoable(source);
    if (!exploded) {
        // The block reference itself is not kept by the stand-in; the definitions come with it.
        if (sectionDxf* tables = source.section("TABLES", false))
            for (int64_t i = 0; i < tables->count(); ++i)
                if (resbuf_16* r = tables->recordAt(i); r && equalsNoCase(recordType(r), "DIMSTYLE"))
                    if (const char* name = groupText(r, 2); name && *name)
                        insertedDimStyles_.push_back(name);
        return true;
    }
    // The entities, moved by the insertion point, with handles and owner of this drawing.
    sectionDxf* entities = db_.section("ENTITIES", true);
    const std::string owner = modelSpaceHandle(db_); // looked up once, not per entity
    if (sectionDxf* src = source.section("ENTITIES", false)) {
        // The file's records become the drawing's with their storage instead
        // of being copied (a copy only when either keeps its lists on the heap).
        const bool moved = entities->takeStorage(src);
        for (int64_t i = 0; i < src->count(); ++i) {
            // With the storage taken over, the file's own record is reworked in place and then
            // appended; otherwise a copy in the drawing's section is. The rest of the loop treats
            // both alike.
            resbuf_16* copy = moved ? src->recordAt(i) : entities->copyList(src->recordAt(i));
            resbuf_16** link = &copy;
            while (*link) {
                resbuf_16* g = *link;
                if (g->code == 5 || g->code == 330) {
                    *link = g->next;
                    g->next = nullptr;
                    if (!entities->isArena())
                        entities->freeList(g); // an arena keeps the node
                    continue;
                }
                if (g->code >= 10 && g->code <= 18 && dxfGroupKind(g->code) == kindPoint)
                    for (int k = 0; k < 3; ++k)
                        if (!std::isnan(g->value.point[k]))
                            g->value.point[k] += at[k];
                // A handle in the extended data (a LEADER's arrow block) follows its
                // block to the drawing's record, as a CAD's insert does.
                if (g->code == 1005 && g->value.text)
                    if (auto to = recordHandles.find(g->value.text); to != recordHandles.end())
                        entities->setText(g, to->second.c_str());
                link = &g->next;
            }
            // A failure in the middle leaves the entities added so far in the drawing; they are
            // covered by the open undo operation.
            if (!appendUndoable(copy, &owner))
                return false;
        }
    }
    return true;
}

// Adds a reference to a block the drawing already defines; an unknown name gives false and changes
// nothing. The rotation is stored as given and so has to be in radians, the way explodeInsert()
// reads it back. The z scale is fixed at 1, and no attributes are created.
bool CadDrawing::insertBlock(const std::string& name, const double at[3], double xScale, double yScale,
                             double rotation, const std::string& layer) {
    sectionDxf* blocks = db_.section("BLOCKS", false);
    const int64_t block = blocks ? blocks->findBlock(name.c_str()) : -1;
    if (block < 0)
        return false;
    // The reference carries the definition's own spelling of the name.
    const char* defined = groupText(blocks->recordAt(block), 2);
    sectionDxf* entities = db_.section("ENTITIES", true);
    resbuf_16* insert = entities->buildList(0, "INSERT", 100, "AcDbEntity", 8, layer.c_str(), 100,
                                            "AcDbBlockReference", 2, defined ? defined : name.c_str(), 10, at,
                                            41, xScale, 42, yScale, 43, 1.0, 50, rotation, LIST_END);
    return appendUndoable(insert);
}

bool CadDrawing::addPoint(const double at[3], const std::string& layer) {
    sectionDxf* entities = db_.section("ENTITIES", true);
    resbuf_16* point = entities->buildList(0, "POINT", 100, "AcDbEntity", 8, layer.c_str(), 100, "AcDbPoint",
                                           10, at, LIST_END);
    return appendUndoable(point);
}

// Looks the name up in the text from textStyles() and not in the tables, so both give the same
// answer. In a drawing without any style "Standard" is therefore found.
bool CadDrawing::hasTextStyle(const std::string& name) {
    const std::string all = textStyles();
    // Lines of three: name, font, big font.
    size_t at = 0;
    // Every third line is a name: in "Standard", "txt" and an empty line only the first is
    // compared, so a font called "txt" is not taken for a style. The empty line of a missing big
    // font has to be counted, or the names after it would be missed.
    for (int line = 0; at < all.size(); ++line) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        if (line % 3 == 0 && equalsNoCase(all.substr(at, end - at).c_str(), name.c_str()))
            return true;
        at = end + 1;
    }
    return false;
}

// Looks first among the styles that came with inserted files and then, for a drawing loaded from a
// file, in its own tables. Names compare without regard to case.
bool CadDrawing::hasDimStyle(const std::string& name) {
    for (const std::string& s : insertedDimStyles_)
        if (equalsNoCase(s.c_str(), name.c_str()))
            return true;
    if (sectionDxf* tables = loaded_ ? db_.section("TABLES", false) : nullptr)
        for (int64_t i = 0; i < tables->count(); ++i)
            if (resbuf_16* r = tables->recordAt(i); r && equalsNoCase(recordType(r), "DIMSTYLE"))
                if (const char* n = groupText(r, 2); n && equalsNoCase(n, name.c_str()))
                    return true;
    return false;
}

// Gives three lines per style, and a font that is missing still takes up its empty line, since
// hasTextStyle() counts lines. Records without a name are left out.
std::string CadDrawing::textStyles() {
    // name, font file, big-font file of every STYLE record of the drawing.
    std::string out;
    // Also a new drawing's: inserted drawings bring their styles.
    if (sectionDxf* tables = db_.section("TABLES", false)) {
        for (int64_t i = 0; i < tables->count(); ++i) {
            resbuf_16* r = tables->recordAt(i);
            if (!r || r->code != 0 || !r->value.text || std::string(r->value.text) != "STYLE")
                continue;
            std::string name, font, big;
            for (resbuf_16* g = r->next; g; g = g->next) {
                if (g->code == 2 && g->value.text)
                    name = g->value.text;
                else if (g->code == 3 && g->value.text)
                    font = g->value.text;
                else if (g->code == 4 && g->value.text)
                    big = g->value.text;
            }
            if (!name.empty())
                out += name + "\n" + font + "\n" + big + "\n";
        }
    }
    // A drawing without a usable STYLE record still reports one style, so a reader of the result
    // gets at least one complete group of three lines.
    return out.empty() ? "Standard\ntxt\n\n" : out;
}

std::uint32_t CadDrawing::writeLayerKeys(const std::string& path) {
    // The drawing's own keys from its block VORNEX_LAYER_KEYS; without them
    // the file has the tag line and no key.
    return writeLayerKeysFile(db_, path);
}

// Returns true whatever the command does, so the result tells a caller nothing about success.
// `clayer` is handed on by reference.
bool CadDrawing::layerCommand(const std::vector<std::string>& args, std::string& clayer) {
    runLayerCommand(db_, args, clayer, journal_);
    return true;
}

// Takes names separated by commas; "A,,B" purges A and B and passes over the empty one. Names are
// not trimmed. Only blocks that were really purged are journalled, and the result is true even if
// none was. No undo entry is made, so an earlier insert's undo may find its definitions gone,
// which undoTo() allows for.
bool CadDrawing::purgeBlocks(const std::string& names) {
    size_t at = 0;
    while (at <= names.size()) {
        size_t comma = names.find(',', at);
        std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!name.empty() && purgeBlock(db_, name))
            journal_.write("purge", name);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

} // namespace vxcad
