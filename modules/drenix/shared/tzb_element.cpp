// A building-services element as the drawing holds it (an insert with the
// TZB_ extended data), in this order:
//   the category tables of the database library (slots bound a letter) and
//     the list helpers;
//   the element's attributes and connection points read from the database;
//   the element wizard's loading and sessions;
//   property names and indexes, finding the TZB data and telling an element
//     from other inserts;
//   TzbElement: parameters, attributes, connection points, direction and
//     slope; reading from the data, an insert or an id; the extended data
//     rebuilt; regenerating, building the block, writing the insert.

#include "modules/drenix/shared/tzb_element.h"

#include "common/export2d.h"
#include "modules/drenix/shared/drenix_app.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "varnadb/tzb_database.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace drenix {

namespace {

// In index order: 0 _MATERIAL ... 9 _ANGLE.
const char* fixedName(int i) {
    // The position is the property index that also subscripts TzbElement::parameters, so a name
    // inserted in the middle would move stored values to other properties.
    static const char* const names[] = {"_MATERIAL", "_LABEL",  "_NAME",     "_DIM",     "_LENGTH",
                                        "_WIDTH",    "_HEIGHT", "_DIAMETER", "_COMMENT", "_ANGLE"};
    return i >= 0 && i < 10 ? names[i] : nullptr;
}

// What the module remembers for one category letter. The database is borrowed from the host and
// not deleted here; names caches property names by index, where an empty string means not looked
// up yet.
struct CategorySlot {
    tzbDatabase::Database* database = nullptr;
    std::unique_ptr<std::vector<std::string>> names;
};
CategorySlot slots[4];

// Upper-cases the caller's letter in place, so bindSlot asks the host with the same letter that
// chose the slot: 'z' and 'Z' share one database. Letters other than E, T, V and Z have no slot.
CategorySlot* tzbCategorySlot(char& letter) {
    letter = plat::text::asciiUpper(letter);
    switch (letter) {
    case 'E':
        return &slots[0];
    case 'T':
        return &slots[1];
    case 'V':
        return &slots[2];
    case 'Z':
        return &slots[3];
    default:
        return nullptr;
    }
}

// The slot bound with the API's database; null when it has none yet.
CategorySlot* bindSlot(void** api, char letter) {
    CategorySlot* slot = tzbCategorySlot(letter);
    if (!slot)
        return nullptr;
    // The host is asked only while no database is held. A null answer is not remembered, so the
    // next call tries again; a database once bound stays until releaseCategorySlots(), whatever
    // API table is passed later.
    if (!slot->database)
        if (auto get = export2d::slot<export2d::slotGetDatabase>(api))
            slot->database = get(letter);
    if (!slot->names)
        slot->names = std::make_unique<std::vector<std::string>>();
    return slot->database ? slot : nullptr;
}

// The case of the application name is ignored, and a 1001 item without text matches nothing.
bool isApp(const resbuf_16* item, const char* name) {
    return item && item->code == 1001 && item->value.text &&
           plat::text::equalsAsciiNoCase(item->value.text, name);
}

const resbuf_16* findApp(const resbuf_16* list, const char* name) {
    for (; list; list = list->next)
        if (isApp(list, name))
            return list;
    return nullptr;
}

// Reads the text member without looking at the group code, so use it only on items known to hold a
// string.
const char* text(const resbuf_16* item) {
    return item ? item->value.text : nullptr;
}

// A key and its value are two 1000 items in a row. Loops over pairs step by next->next, so they
// end at the next 1001 or at a key left without a value.
bool isPair(const resbuf_16* item) {
    return item && item->code == 1000 && item->next && item->next->code == 1000;
}

GcGePoint2d point2(const resbuf_16* item) {
    return {item->value.point[0], item->value.point[1]};
}

// TZB_INSPT positions are relative to the insertion point, so the connection point the element
// hangs on shows up at the origin. The tolerance absorbs rounding from the subtraction.
bool nearOrigin(const resbuf_16* item) {
    return std::fabs(item->value.point[0]) < 1e-10 && std::fabs(item->value.point[1]) < 1e-10 &&
           std::fabs(item->value.point[2]) < 1e-10;
}

resbuf_16* textNode(int code, const char* value) {
    resbuf_16* node = newNode(code, nullptr);
    node->value.text = dupText(value);
    return node;
}

resbuf_16* pointNode(int code, const GcGePoint2d& p) {
    resbuf_16* node = newNode(code, nullptr);
    node->value.point[0] = p.x;
    node->value.point[1] = p.y;
    return node;
}

// Frees the old text, so a pointer taken from this node before the call dangles afterwards, and
// value must not point into the node itself.
void setText(resbuf_16* node, const char* value) {
    std::free(node->value.text);
    node->value.text = dupText(value);
}

// A connection point's flag line: a byte value, 0 when it is none.
unsigned char connectionFlag(const std::string& line) {
    return static_cast<unsigned char>(plat::text::parseLeadingInteger(line, nullptr, 0, 255).value_or(0));
}

// Returns the line at `at` and moves `at` behind its line feed: "12\r\n/a" from 0 gives "12" and
// leaves 4. At the end of the text it returns an empty line and stays put, so a caller tells the
// end from a blank line by `at`. A line over 1023 characters is cut, but `at` still passes all of
// it.
std::string lineOf(const std::string& textBlock, size_t& at) {
    if (at >= textBlock.size())
        return {};
    size_t end = textBlock.find('\n', at);
    std::string line = textBlock.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? textBlock.size() : end + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > 1023)
        line.resize(1023);
    return line;
}

// Attributes and connection points of an element from the database.
bool loadFromDatabase(void** api, int variant, const char* id, std::vector<TzbAttribute>& attributes,
                      std::vector<TzbConnPoint>& points, int& lengthIndex, std::string* layer) {
    // Cleared before the first check, so an early failure leaves nothing of a previous element. A
    // later failure can leave them partly filled; readFromInsert and createFromId reset the
    // element then.
    attributes.clear();
    points.clear();
    lengthIndex = -1;
    if (!id || !*id)
        return false;
    CategorySlot* slot = bindSlot(api, id[0]);
    if (!slot)
        return false;
    tzbDatabase::Database* db = slot->database;
    unsigned indexId = 0;
    // The numeric index is kept because the item is looked up again by it before the points are
    // read, after the part type lookups have moved the database on.
    if (db->GoIndexID(id) != 0 || db->GetIndexIDI(indexId) != 0)
        return false;
    // Only createFromId asks for the layer; an insert brings its own. An item without a readable
    // layer goes on "0".
    if (layer) {
        tzbDatabase::vxString value;
        *layer = db->GetIndexLayer(value) == 0 ? value : "0";
    }
    tzbDatabase::vxString params;
    // Missing parameter text is no failure, the element just has no attributes, whereas missing
    // point text further down fails the load.
    if (db->GetParmsParams(params) == 0) {
        size_t at = 0;
        while (at < params.size()) {
            const std::string line = lineOf(params, at);
            if (line.empty())
                continue;
            TzbAttribute a;
            // A line reads tag|caption|part type: "L|Length|7" gives tag "L", caption "Length" and
            // type 7. Without bars the whole line is the tag; with one bar the rest is the
            // caption.
            size_t bar1 = line.find('|');
            a.tag = line.substr(0, bar1);
            std::string typeId;
            if (bar1 != std::string::npos) {
                size_t bar2 = line.find('|', bar1 + 1);
                a.caption = line.substr(bar1 + 1, bar2 == std::string::npos ? bar2 : bar2 - bar1 - 1);
                if (bar2 != std::string::npos)
                    typeId = line.substr(bar2 + 1);
            }
            // The status belongs to the part type, not to the line. An unreadable type is looked
            // up as 0, and a failed lookup gives status 0, which the length search below accepts.
            unsigned status = 0;
            const auto partType = plat::text::parseLeadingInteger(typeId, nullptr, 0, UINT_MAX).value_or(0);
            if (db->GoPartypeIDI(static_cast<unsigned>(partType)) != 0 || db->GetPartypeStatus(status) != 0)
                status = 0;
            a.status = static_cast<int>(status);
            attributes.push_back(a);
        }
    }
    // The points: bound again through the host as the process finds it.
    slot = bindSlot(FindExport2D(), id[0]);
    if (!slot)
        return false;
    tzbDatabase::vxString pointText;
    if (slot->database->GoIndexIDI(indexId) != 0 || slot->database->GetItemsPoints(pointText) != 0)
        return false;
    size_t at = 0;
    // The sets follow one another, a count line and then four lines a point, and have no index. So
    // each set up to the wanted one is read and replaced by the next: variant 1 reads set 0,
    // clears it and reads set 1. A variant beyond the text fails.
    for (int set = 0; set <= variant; ++set) {
        if (at >= pointText.size())
            return false;
        const long long count = plat::text::parseLeadingInteger(lineOf(pointText, at)).value_or(0);
        points.clear();
        // The count is tested after the body, so a set whose count is 0 or unreadable still takes
        // one point.
        do {
            TzbConnPoint p;
            std::string path = lineOf(pointText, at);
            if (path.size() > 124)
                path.resize(124);
            p.setPath(path.c_str());
            p.flagA = connectionFlag(lineOf(pointText, at));
            p.flagB = connectionFlag(lineOf(pointText, at));
            // An empty line gives kind 0, since c_str() ends in a terminator even then.
            p.kind = lineOf(pointText, at).c_str()[0];
            p.index = static_cast<int>(points.size());
            points.push_back(p);
            // A count beyond the text reads as the points it holds.
        } while (static_cast<long long>(points.size()) < count && at < pointText.size());
    }
    // Among attributes of status 0 or 16, the last one wins until a tag "L" is met, which then
    // stays. Tags A, L, B give index 1; A, B also give 1, as B replaces A. With no such attribute
    // the index stays -1.
    for (size_t i = 0; i < attributes.size(); ++i) {
        const TzbAttribute& a = attributes[i];
        if (a.status != 16 && a.status != 0)
            continue;
        if (lengthIndex < 0 || attributes[static_cast<size_t>(lengthIndex)].tag != "L")
            lengthIndex = static_cast<int>(i);
    }
    return true;
}

} // namespace

// Must run before the host's databases go away or another host is bound, since bindSlot would go
// on using the old pointer. Names handed out by tzbPropertyName end here too.
void releaseCategorySlots() {
    for (CategorySlot& s : slots)
        s = CategorySlot();
}

// Keeps the path whole and also split at '/': a part with '#' goes to first without the sign,
// another part to second. "#A/5" gives first "A", then second "5". An empty path still makes one
// part with an empty second; null makes none.
void TzbConnPoint::setPath(const char* textValue) {
    path = textValue ? std::optional<std::string>(textValue) : std::nullopt;
    pathParts.clear();
    if (!textValue)
        return;
    std::string rest = textValue;
    for (;;) {
        const size_t cut = rest.find('/');
        const std::string part = rest.substr(0, cut);
        strPair pair;
        if (!part.empty() && part[0] == '#')
            pair.first = part.substr(1);
        else
            pair.second = part;
        pathParts.push_back(pair);
        if (cut == std::string::npos)
            break;
        rest.erase(0, cut + 1);
    }
}

// Takes the list over: the last sharer frees it, so the caller must neither free it nor hang it
// into another list.
sharedResbuf shareList(resbuf_16* list) {
    return sharedResbuf(list, freeResbufList);
}

// For lists that belong to someone else. Null gives an empty pointer, which regenerate tests for.
sharedResbuf shareCopy(const resbuf_16* list) {
    return list ? shareList(copyResbufList(list)) : sharedResbuf();
}

namespace {
// The link of the outermost living WizardSession, or null. regenerate uses it instead of loading
// the library for each element.
WizardLink* heldWizard = nullptr;
long wizardLoads = 0;
} // namespace

// May be called repeatedly: a module already held is kept and only its entry points are looked up
// again. One missing entry point makes the result false, yet the module stays held until
// release().
bool WizardLink::load() {
    if (!module) {
        // Beside the module; inside a test program the module's code is linked in: its folder stands in.
        plat::ModuleHandle self = plat::findModule("Drenix.vrx");
        module = vxmodule::loadLibraryBeside(self ? self : plat::programModule(), "WIZARD.DLL");
        if (module)
            ++wizardLoads;
    }
    if (!module)
        return false;
    PPDlg = plat::moduleSymbol(module, "PPDlg");
    PPFree = plat::moduleSymbol(module, "PPFree");
    SetPP2Date = plat::moduleSymbol(module, "SetPP2Date");
    PPGetResbufEx = plat::moduleSymbol(module, "PPGetResbufEx");
    SetPPData = plat::moduleSymbol(module, "SetPPData");
    return PPDlg && PPFree && SetPP2Date && PPGetResbufEx && SetPPData;
}

// Assigning a fresh link also clears the entry points, which would otherwise point into unloaded
// code. With no module held this does nothing harmful.
void WizardLink::release() {
    if (module)
        plat::freeModule(module);
    *this = WizardLink();
}

// Loads nothing itself; it offers its link, and the first regenerate within the session fills it.
// A session opened inside another finds heldWizard set and takes no part, so sessions must end in
// the reverse order of their start.
WizardSession::WizardSession() : outermost_(heldWizard == nullptr) {
    if (outermost_)
        heldWizard = &link_;
}

// An inner session's end leaves the library to the outer one. heldWizard is cleared before the
// unload so that it does not point at a link about to go.
WizardSession::~WizardSession() {
    if (!outermost_)
        return;
    heldWizard = nullptr;
    link_.release();
}

long wizardLoadCount() {
    return wizardLoads;
}

// Looks in the cache, then in the database's "PROP" names, then in the fixed names: with no
// database name, index 3 gives "_DIM" and index 10 gives null. The pointer goes into the cached
// string; a later call for a higher index may grow the vector and invalidate it, so copy the name
// if it must last.
const char* tzbPropertyName(void** api, char category, int i) {
    CategorySlot* slot = bindSlot(api, category);
    if (!slot || i < 0)
        return nullptr;
    std::vector<std::string>& names = *slot->names;
    if (static_cast<size_t>(i) < names.size() && !names[static_cast<size_t>(i)].empty())
        return names[static_cast<size_t>(i)].c_str();
    tzbDatabase::vxString name;
    std::string value;
    if (slot->database->GetNamesNameing("PROP", static_cast<unsigned>(i), name) == 0 && !name.empty())
        value = name;
    else if (const char* fixed = fixedName(i))
        value = fixed;
    else
        return nullptr;
    // Growing fills skipped indexes with empty strings, which the test above reads as not looked
    // up yet.
    if (names.size() <= static_cast<size_t>(i))
        names.resize(static_cast<size_t>(i) + 1);
    names[static_cast<size_t>(i)] = value;
    return names[static_cast<size_t>(i)].c_str();
}

// Walks the names from 0 to the first index that has none, ignoring case; a name behind such a gap
// is not found by this walk.
int tzbPropertyIndex(void** api, char category, const char* key) {
    if (!key)
        return -1;
    for (int i = 0;; ++i) {
        const char* name = tzbPropertyName(api, category, i);
        if (!name)
            break;
        if (plat::text::equalsAsciiNoCase(name, key))
            return i;
    }
    // Catches the fixed names when no database is bound, or when the database names that index
    // otherwise: "_MATERIAL" still gives 0.
    for (int i = 0; i < 10; ++i)
        if (plat::text::equalsAsciiNoCase(fixedName(i), key))
            return i;
    return -1;
}

// Returns the first item behind the element's code, where the key and value pairs start, as a
// pointer into the caller's list. Null can mean no TZB_DATA group, no 1000 item after it, a
// malformed "E@" code or nothing behind the code. `code` is set as soon as the code item is found,
// even if the result is then null.
const resbuf_16* findTzbData(const resbuf_16* list, std::string* code) {
    const resbuf_16* app = findApp(list, "TZB_DATA");
    if (!app || !app->next || app->next->code != 1000)
        return nullptr;
    const resbuf_16* codeItem = app->next;
    const char* c = text(codeItem);
    if (code)
        *code = c ? c : "";
    // A code of the form "E@NxM" is followed by N times M items that are not pairs: for "E@2x3"
    // six items are skipped and the pairs start at the seventh.
    if (!c || std::strncmp(c, "E@", 2) != 0)
        return codeItem->next;
    char* end = nullptr;
    const unsigned long n = std::strtoul(c + 2, &end, 10);
    if (end == c + 2 || *end != 'x')
        return nullptr;
    char* end2 = nullptr;
    const unsigned long m = std::strtoul(end + 1, &end2, 10);
    // Refuses products above 100000. Dividing instead of multiplying keeps the test itself from
    // overflowing, and n is tested first so that it cannot divide by zero.
    if (end2 == end + 1 || (n && m > 100000 / n))
        return nullptr;
    const resbuf_16* item = codeItem->next;
    for (unsigned long skip = n * m; skip > 0; --skip) {
        if (!item)
            return nullptr;
        item = item->next;
    }
    return item;
}

// Finds the first pair whose key matches exactly, case included. The result points into the list
// and lasts no longer than it.
const char* tzbDataValue(const char* key, const resbuf_16* firstPair) {
    for (const resbuf_16* item = firstPair; isPair(item); item = item->next->next)
        if (key && text(item) && std::strcmp(text(item), key) == 0)
            return text(item->next);
    return nullptr;
}

// Needs an INSERT whose code starts with the category letter and whose pairs hold a _TYPE. With
// _TYPE 6, mask 2 matches when exact is false, as the bit is set, but not when it is true. Text
// that is not a number counts as 0.
bool isTzbElement(const resbuf_16* list, char category, int mask, bool exact) {
    const resbuf_16* type = findGroup(list, 0);
    if (!type || !text(type) || !plat::text::equalsAsciiNoCase(text(type), "INSERT"))
        return false;
    std::string code;
    const resbuf_16* pairs = findTzbData(list, &code);
    if (!pairs || code.empty() || plat::text::asciiUpper(code[0]) != plat::text::asciiUpper(category))
        return false;
    const char* value = tzbDataValue("_TYPE", pairs);
    if (!value)
        return false;
    const long long v = plat::text::parseLeadingInteger(value).value_or(0);
    return exact ? v == mask : (v & mask) == mask;
}

bool readInsertionData(const resbuf_16* list, int* variant, int* insertionIndex, GcGePoint2d* insertionPoint,
                       GcGeVector2d* direction) {
    const resbuf_16* at = findGroup(list, 10);
    if (!at)
        return false;
    // Written before TZB_INSPT is looked for, so on a false result the point may already have
    // changed.
    if (insertionPoint)
        *insertionPoint = point2(at);
    // The direction is the X axis turned by the insert's rotation and then by the local direction
    // of the connection at the origin: a quarter turn and a local (0,1) give (-1,0). writeInsert
    // subtracts the same local angle to get the rotation back.
    GcGeVector2d dir(1, 0);
    if (const resbuf_16* rotation = findGroup(list, 50))
        dir.rotateBy(rotation->value.real);
    const resbuf_16* app = findApp(list, "TZB_INSPT");
    if (!app)
        return false;
    const resbuf_16* item = app->next;
    if (item && item->code == 1070 && variant)
        *variant = item->value.i16;
    if (item)
        item = item->next;
    int index = 0, count = 0;
    GcGeVector2d local;
    bool matched = false;
    // Each connection is two 1010 items, its position and the end of its direction. If several lie
    // at the origin the last one wins; if none does, the index is 0 and the direction is the
    // insert's rotation alone.
    for (; item && item->code == 1010 && item->next && item->next->code == 1010;
         item = item->next->next, ++count)
        if (nearOrigin(item)) {
            index = count;
            local = point2(item->next) - point2(item);
            matched = true;
        }
    if (insertionIndex)
        *insertionIndex = index;
    if (direction) {
        if (matched)
            dir.rotateBy(local.angle());
        *direction = dir;
    }
    return true;
}

// Writes what readInsertionData reads: the name, the variant, then two points a connection
// relative to the insertion point. Points (5,5) and (8,5) with insertion (5,5) become (0,0) and
// (3,0), so the first is recognised as the insertion connection.
resbuf_16* buildTzbInspt(const std::vector<GcGePoint2d>& points, const std::vector<GcGeVector2d>& directions,
                         int variant, const GcGePoint2d& insertionPoint) {
    resbuf_16* head = textNode(1001, "TZB_INSPT");
    resbuf_16* tail = head->next = newNode(1070, nullptr);
    tail->value.i16 = static_cast<int16_t>(variant);
    for (size_t i = 0; i < points.size(); ++i) {
        const GcGePoint2d p1 = GcGePoint2d::kOrigin + (points[i] - insertionPoint);
        tail = tail->next = pointNode(1010, p1);
        // A point without a direction still gets its second item, since readers step through the
        // group in twos.
        tail = tail->next = pointNode(1010, p1 + (i < directions.size() ? directions[i] : GcGeVector2d()));
    }
    return head;
}

// With node or list null nothing is joined, and the list remains the caller's to free.
resbuf_16* spliceList(resbuf_16* node, resbuf_16* list) {
    if (node && list)
        insertListAfter(node, list);
    return node;
}

TzbElement::TzbElement() {
    reset();
}

TzbElement::~TzbElement() = default;

void TzbElement::reset() {
    source = markCode = 0;
    id_.reset();
    blockName.reset();
    parameters.clear();
    attributes.clear();
    connectionPoints.clear();
    loadedConnectionPoints.clear();
    extras.clear();
    otherXdata.clear();
    lengthAttributeIndex = -1;
    insertionIndex = variant = 0;
    insertion = GcGePoint2d::kOrigin;
    directionVector = {1, 0};
    geometry.reset();
    xdata.reset();
    mirrored = 0;
    scale = 1.0;
    properties.reset();
}

bool TzbElement::hasGeometry() const {
    return geometry && xdata;
}

// Null means either an index out of range or a property without a value; an empty string is a
// value.
const char* TzbElement::parameterValue(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= parameters.size())
        return nullptr;
    const auto& v = parameters[static_cast<size_t>(i)].second;
    return v ? v->c_str() : nullptr;
}

// Growing leaves empty pairs in between, which rebuildXdata passes over. No name is stored here;
// rebuildXdata takes it from tzbPropertyName.
void TzbElement::setParameter(int i, const char* value) {
    if (i < 0)
        return;
    if (parameters.size() <= static_cast<size_t>(i))
        parameters.resize(static_cast<size_t>(i) + 1);
    parameters[static_cast<size_t>(i)].setSecond(value);
}

// The pointer goes into the attributes vector, so it ends with the next reset or load.
TzbAttribute* TzbElement::findAttribute(const char* tag) {
    for (TzbAttribute& a : attributes)
        if (tag && plat::text::equalsAsciiNoCase(a.tag, tag))
            return &a;
    return nullptr;
}

TzbAttribute* TzbElement::lengthAttribute() {
    if (lengthAttributeIndex < 0 || static_cast<size_t>(lengthAttributeIndex) >= attributes.size())
        return nullptr;
    return &attributes[static_cast<size_t>(lengthAttributeIndex)];
}

TzbConnPoint* TzbElement::connectionPoint(int i) {
    return i >= 0 && static_cast<size_t>(i) < connectionPoints.size()
               ? &connectionPoints[static_cast<size_t>(i)]
               : nullptr;
}

// Set this before the block is built: buildBlock takes the base point from this marker, and
// writeInsert takes the rotation from this connection.
int TzbElement::setInsertionConnection(int i) {
    if (i < 0 || static_cast<size_t>(i) >= connectionPoints.size())
        return elementBadIndex;
    insertionIndex = i;
    return elementOk;
}

void TzbElement::setDirection(const GcGeVector2d& v) {
    directionVector = v.normal();
}

// Null stands for a missing key as well as for a key without a value, so regenerate treats both as
// not given.
const char* TzbElement::extraValue(const char* key) const {
    for (const strPair& p : extras)
        if (key && p.first && plat::text::equalsAsciiNoCase(*p.first, key))
            return p.second ? p.second->c_str() : nullptr;
    return nullptr;
}

void TzbElement::setSlope(const char* value) {
    for (strPair& p : extras)
        if (p.first && plat::text::equalsAsciiNoCase(*p.first, "_SLOPE")) {
            p.setSecond(value);
            return;
        }
    strPair pair;
    pair.setFirst("_SLOPE");
    pair.setSecond(value);
    extras.push_back(pair);
}

// Fills the element from the extended data in a fixed order: the variant first, since it chooses
// the database's point set, then attributes and points from the database, then the drawing's
// values over them.
bool TzbElement::readTzbData(void** api, const resbuf_16* list) {
    parameters.clear();
    attributes.clear();
    connectionPoints.clear();
    extras.clear();
    otherXdata.clear();
    lengthAttributeIndex = -1;
    std::string code;
    const resbuf_16* pairs = findTzbData(list, &code);
    if (!pairs)
        return false;
    int readVariant = 0;
    if (!readInsertionData(list, &readVariant, nullptr, nullptr, nullptr))
        return false;
    if (!loadFromDatabase(api, readVariant, code.c_str(), attributes, connectionPoints, lengthAttributeIndex,
                          nullptr))
        return false;
    // Connection points from TZB_INSPT: positions relative to the insertion point.
    const resbuf_16* item = findApp(list, "TZB_INSPT")->next;
    // findApp cannot have given null here, because readInsertionData has already found the group.
    // This step passes the variant item.
    if (item)
        item = item->next;
    // The database decides how many connections there are: drawn pairs beyond that number are
    // ignored, and points without a drawn pair keep what they had.
    for (size_t i = 0; item && item->code == 1010 && item->next && item->next->code == 1010;
         item = item->next->next, ++i)
        if (i < connectionPoints.size()) {
            connectionPoints[i].point = point2(item);
            connectionPoints[i].direction = point2(item->next) - point2(item);
        }
    // The code is not empty here, as loadFromDatabase refuses an empty id.
    const char category = code[0];
    for (const resbuf_16* p = pairs; isPair(p); p = p->next->next) {
        const char* key = text(p);
        const char* value = text(p->next);
        if (!key || !value || std::strcmp(key, "_TYPE") == 0 || std::strcmp(key, "_PTS") == 0)
            continue;
        // A key is tried as a property first, then as an attribute tag with exact case, and
        // otherwise kept as an extra. With the fixed names, "_DIM" goes to parameters[3].
        const int i = tzbPropertyIndex(api, category, key);
        if (i >= 0) {
            if (parameters.size() <= static_cast<size_t>(i))
                parameters.resize(static_cast<size_t>(i) + 1);
            parameters[static_cast<size_t>(i)].setFirst(key);
            parameters[static_cast<size_t>(i)].setSecond(value);
            continue;
        }
        TzbAttribute* attribute = nullptr;
        for (TzbAttribute& a : attributes)
            if (a.tag == key) {
                attribute = &a;
                break;
            }
        if (attribute) {
            attribute->value = value;
            continue;
        }
        strPair extra;
        extra.setFirst(key);
        extra.setSecond(value);
        extras.push_back(extra);
    }
    // The other applications' groups: a copy from the first 1001 on, cut before every 1001.
    const resbuf_16* first = list;
    while (first && first->code != 1001)
        first = first->next;
    // A copy, because the cutting below changes links and frees pieces, and the caller's list must
    // stay whole.
    resbuf_16* rest = first ? copyResbufList(first) : nullptr;
    while (rest) {
        resbuf_16* piece = rest;
        resbuf_16* last = piece;
        while (last->next && last->next->code != 1001)
            last = last->next;
        rest = last->next;
        last->next = nullptr;
        // These two groups are dropped because regenerating and buildBlock write them anew; the
        // others are kept so that rebuildXdata can give them back.
        if (isApp(piece, "TZB_DATA") || isApp(piece, "TZB_INSPT"))
            freeResbufList(piece);
        else
            otherXdata.push_back(shareList(piece));
    }
    return true;
}

int TzbElement::readFromInsert(const resbuf_16* list, void** api) {
    reset();
    source = 1;
    properties.readCommon(list);
    properties.xdataHead = nullptr; // points into the caller's list
    if (!readTzbData(api, list)) {
        reset();
        return elementUnreadable;
    }
    // Kept as read from the drawing, since buildBlock overwrites connectionPoints with the markers
    // of the new geometry.
    loadedConnectionPoints = connectionPoints;
    std::string code;
    findTzbData(list, &code);
    id_ = code;
    if (!readInsertionData(list, &variant, &insertionIndex, &insertion, &directionVector)) {
        reset();
        return elementUnreadable;
    }
    // The sign of the X scale carries the mirroring: -2 is kept as mirrored with scale 2, and
    // writeInsert puts the sign back. Without group 41 the scale is 1.
    const resbuf_16* sx = findGroup(list, 41);
    scale = sx ? sx->value.real : 1.0;
    if (scale < 0) {
        mirrored = 1;
        scale = -scale;
    }
    return elementOk;
}

int TzbElement::createFromId(const char* idText, int variantNumber, void** api) {
    reset();
    std::string layer;
    const bool loaded = idText && loadFromDatabase(api, variantNumber, idText, attributes, connectionPoints,
                                                   lengthAttributeIndex, &layer);
    variant = variantNumber;
    if (!loaded) {
        // Attributes may have been loaded before the points failed, so the whole element is
        // cleared; the variant asked for survives.
        reset();
        variant = variantNumber;
        return elementUnreadable;
    }
    loadedConnectionPoints = connectionPoints;
    properties.layer = layer;
    mirrored = 0;
    auto units = export2d::slot<export2d::slotGetDrawingUnits>(api);
    // A drawing unit value of 1000 gives scale 1, a value of 1 gives 0.001.
    scale = (units ? units() : 0) * 0.001;
    id_ = idText;
    return elementOk;
}

namespace {

// The xdata group of an application name (first 1001 item's text).
std::string appName(const resbuf_16* group) {
    return group && group->code == 1001 && group->value.text ? group->value.text : "";
}

bool isProtected(const std::vector<std::string>& keys, const char* key) {
    for (const std::string& k : keys)
        if (key && plat::text::equalsAsciiNoCase(k, key))
            return true;
    return false;
}

} // namespace

// Lays the element's own values over the extended data the library returned. Pairs already there
// are changed in place, the element's missing pairs go to the end of TZB_DATA, and other
// applications' groups follow at the end of the list. Protected keys keep the library's value.
void TzbElement::rebuildXdata(const std::vector<std::string>& protectedKeys) {
    resbuf_16* list = copyResbufList(xdata.get());
    const char category = id_ && !id_->empty() ? (*id_)[0] : 'Z';
    std::vector<bool> paramDone(parameters.size()), extraDone(extras.size());
    // Empty parameters count as done from the start, so they neither overwrite the library's value
    // nor get added.
    for (size_t i = 0; i < parameters.size(); ++i)
        paramDone[i] = parameters[i].empty();
    std::vector<std::string> groups;
    resbuf_16* lastOfData = nullptr;
    bool inData = false;
    for (resbuf_16* item = list; item; item = item->next) {
        if (item->code == 1001) {
            inData = isApp(item, "TZB_DATA");
            // The code after TZB_DATA is also a 1000 item; unless it is stepped over, it would be
            // taken as a key and each pair after it would be read shifted by one.
            if (!inData)
                groups.push_back(appName(item));
            else if (item->next && item->next->code == 1000)
                item = item->next; // the code
            lastOfData = inData ? item : lastOfData;
            continue;
        }
        if (!inData)
            continue;
        lastOfData = item;
        if (!isPair(item))
            continue;
        const char* key = text(item);
        resbuf_16* value = item->next;
        if (!isProtected(protectedKeys, key)) {
            const int i = tzbPropertyIndex(hostApi, category, key);
            if (i >= 0) {
                // The flag lets a parameter be written once; a second pair with the same key keeps
                // the library's value.
                if (static_cast<size_t>(i) < parameters.size() && !paramDone[static_cast<size_t>(i)]) {
                    setText(value, parameterValue(i));
                    paramDone[static_cast<size_t>(i)] = true;
                }
            } else {
                for (size_t e = 0; e < extras.size(); ++e)
                    if (extras[e].first && key && plat::text::equalsAsciiNoCase(*extras[e].first, key)) {
                        setText(value, extras[e].second ? extras[e].second->c_str() : "");
                        extraDone[e] = true;
                        break;
                    }
            }
        }
        // Steps over the value, so that the loop goes on with the next key and does not read a
        // value as one.
        item = value;
        lastOfData = item;
    }
    // The missing pairs are collected in a list of their own, with tail at the link to fill next,
    // so they keep their order and do not disturb the walk above.
    resbuf_16* added = nullptr;
    resbuf_16** tail = &added;
    auto addPair = [&](const char* key, const char* value) {
        *tail = textNode(1000, key);
        (*tail)->next = textNode(1000, value);
        tail = &(*tail)->next->next;
    };
    for (size_t i = 0; i < parameters.size(); ++i)
        if (!paramDone[i] && parameters[i].second)
            if (const char* name = tzbPropertyName(hostApi, category, static_cast<int>(i)))
                addPair(name, parameters[i].second->c_str());
    for (size_t e = 0; e < extras.size(); ++e) {
        const strPair& x = extras[e];
        if (extraDone[e] || !x.second || !x.first)
            continue;
        // A protected extra spelled exactly like its key is not added even if the library left it
        // out.
        bool exactProtected = false;
        for (const std::string& k : protectedKeys)
            exactProtected |= k == *x.first;
        if (!exactProtected)
            addPair(x.first->c_str(), x.second->c_str());
    }
    // Without a TZB_DATA group there is nowhere to put the new pairs, so they are freed.
    if (added && lastOfData)
        spliceList(lastOfData, added);
    else
        freeResbufList(added);
    // A group the library has written itself is not added a second time; names are compared with
    // their case here.
    for (const sharedResbuf& group : otherXdata) {
        bool present = false;
        for (const std::string& g : groups)
            present |= g == appName(group.get());
        if (!present)
            *listTail(&list) = copyResbufList(group.get());
    }
    xdata = shareList(list);
}

// Has the wizard library draw the element from its id, variant, parameters and attributes, then
// merges the extended data. The old result is dropped first, so after a failure hasGeometry() is
// false and writeInsert writes nothing. No block is made yet.
int TzbElement::regenerate(void** api, GcGeVoidPointerArray* curves) {
    geometry.reset();
    xdata.reset();
    blockName.reset();
    if (!id_)
        return elementNoId;
    // The command's library when it holds one; else loaded for this call alone.
    WizardLink own;
    WizardLink& wizard = heldWizard ? *heldWizard : own;
    // Unloads the call's own library on each way out. When a session's link is in use, `own` stays
    // empty and this does nothing.
    struct Release {
        WizardLink& w;
        ~Release() { w.release(); }
    } release{own};
    if (!wizard.load())
        return elementNoLibrary;
    // Two parallel lists joined by '/': L = 500 and D = 20 become "#L/#D" and "500/20". An
    // attribute left out must be missing from both, or the values would shift against the tags.
    std::string tags, values;
    for (const TzbAttribute& a : attributes) {
        if (a.tag.empty() || !a.value || a.value->empty() || (a.status & 1))
            continue;
        if (!tags.empty())
            tags += '/', values += '/';
        tags += "#" + a.tag;
        values += *a.value;
    }
    if (tags.size() > 2047)
        tags.resize(2047);
    if (values.size() > 2047)
        values.resize(2047);
    char category = (*id_)[0];
    CategorySlot* slot = bindSlot(api, category);
    if (!slot)
        return elementUnreadable;
    std::vector<unsigned char> flags;
    for (size_t i = 0; i < parameters.size(); ++i)
        flags.push_back(i < 4 || !parameters[i].empty() ? 1 : 0);
    // The call below passes the flags from the fifth on, so there must be at least four. With six
    // parameters, the fifth filled and the sixth empty, it gets {1, 0} and a count of 2; with four
    // or fewer, a count of 0.
    while (flags.size() < 4)
        flags.push_back(1);
    // The library gets the database and no id, so the database must already stand on the element's
    // item.
    if (slot->database->GoIndexID(id_->c_str()) != 0)
        return elementNotInDatabase;
    std::vector<std::string> protectedKeys;
    // These extras are handed to the library, so what it writes for them holds and rebuildXdata
    // must leave it alone.
    for (const char* key : {"_QDATE", "_QPROD", "_SLOPE", "_BRANCH"})
        if (extraValue(key))
            protectedKeys.emplace_back(key);
    auto setDate = reinterpret_cast<SetPP2DateFn>(wizard.SetPP2Date);
    if (const char* date = extraValue("_QDATE"))
        setDate(date);
    resbuf_16* geometryOut = nullptr;
    resbuf_16* xdataOut = nullptr;
    const int made = reinterpret_cast<PPGetResbufExFn>(wizard.PPGetResbufEx)(
        slot->database, variant, &geometryOut, &xdataOut, flags.data() + 4,
        static_cast<int>(flags.size()) - 4, tags.c_str(), values.c_str(), extraValue("_QPROD"),
        extraValue("_SLOPE"), extraValue("_BRANCH"));
    if (made != 1)
        return elementRefused;
    setDate(nullptr);
    // The lists stay the library's.
    geometry = shareCopy(geometryOut);
    xdata = shareCopy(xdataOut);
    // Geometry without extended data, or the reverse, is of no use to writeInsert, so half a
    // result is dropped.
    if (!geometry || !xdata) {
        geometry.reset();
        xdata.reset();
        return elementRefused;
    }
    rebuildXdata(protectedKeys);
    std::string code;
    const resbuf_16* pairs = findTzbData(xdata.get(), &code);
    // The attributes take the values found in the finished data, so they agree with what will be
    // written even where the library changed one.
    for (TzbAttribute& a : attributes)
        if (const char* v = tzbDataValue(a.tag.c_str(), pairs))
            a.value = v;
    // The preview run sets the connection points and collects the curves; blockName stays unset,
    // which lets writeInsert build the block later.
    buildBlock(api, true, curves);
    return elementOk;
}

// Sorts the geometry into connection markers and block entities. A preview stops after the points
// and curves; otherwise the block is written through the host and TZB_INSPT is put in front of the
// extended data.
int TzbElement::buildBlock(void** api, bool previewOnly, GcGeVoidPointerArray* curves) {
    // A second build would put another TZB_INSPT in front of the extended data.
    if (blockName)
        return elementBlockExists;
    char name[260] = {};
    if (!previewOnly)
        nextAnonBlockName(name);
    // Entities: marker LINEs on DEFPOINTS give the connection points; other
    // DEFPOINTS entities are dropped; the rest is the block.
    std::vector<GcGePoint2d> markers;
    std::vector<GcGeVector2d> directions;
    std::vector<resbuf_16*> blockLists;
    // A copy of the geometry cut before every group 0: one list an entity.
    resbuf_16* rest = copyResbufList(geometry.get());
    // Items before the first group 0 belong to no entity and are freed.
    while (rest && rest->code != 0) {
        resbuf_16* lead = rest;
        rest = rest->next;
        lead->next = nullptr;
        freeResbufList(lead);
    }
    while (rest) {
        resbuf_16* head = rest;
        resbuf_16* last = head;
        while (last->next && last->next->code != 0)
            last = last->next;
        rest = last->next;
        last->next = nullptr;
        const resbuf_16* layer = findGroup(head, 8);
        // An entity without a layer counts as DEFPOINTS for the marker test only; if it is no
        // marker it still goes into the block, as the branch below also asks for a layer.
        const bool defpoints =
            !layer || (text(layer) && plat::text::equalsAsciiNoCase(text(layer), "DEFPOINTS"));
        const bool isLine = text(head) && plat::text::equalsAsciiNoCase(text(head), "LINE");
        const resbuf_16* colour = findGroup(head, 62);
        const int c = colour ? colour->value.i16 : 256;
        const bool markerColour = !colour || c == 7 || c == 256 || c == -7 || c == -256;
        // A DEFPOINTS line of another colour, or one lacking an end point, is no marker and falls
        // to the branches below.
        if (isLine && defpoints && markerColour && findGroup(head, 10) && findGroup(head, 11)) {
            markers.push_back(point2(findGroup(head, 10)));
            directions.push_back(point2(findGroup(head, 11)) - markers.back());
            freeResbufList(head);
        } else if (layer && defpoints) {
            freeResbufList(head);
        } else {
            blockLists.push_back(head);
        }
    }
    auto freeAll = [&] {
        for (resbuf_16* l : blockLists)
            freeResbufList(l);
    };
    GcGePoint2d base;
    // The insertion index is held within the markers: index 5 with three markers uses the third.
    // Without markers the base stays as default constructed.
    if (!markers.empty())
        base = markers[std::min(static_cast<size_t>(std::max(insertionIndex, 0)), markers.size() - 1)];
    if (curves)
        for (resbuf_16* l : blockLists) {
            GcGeCurve2d* curve = nullptr;
            if (readCurve2D(curve, l))
                curves->append(curve);
        }
    if (!previewOnly) {
        // Starts as a failure, so missing geometry or a host without this slot ends in
        // elementUnreadable.
        int result = -5004;
        if (geometry) {
            auto make = export2d::slot<export2d::slotAltBlkMakeBin>(api);
            result = -1;
            if (make) {
                // First argument 0 opens the definition with name and base point, 1 adds an
                // entity, 2 closes it and gives the name written. An opened definition must be
                // closed before returning.
                result = make(0, name, name[0] == '*' ? 1 : 0, base.x, base.y, 0.0);
                int refused = resultOk;
                for (size_t i = 0; result == resultOk && refused == resultOk && i < blockLists.size(); ++i)
                    refused = make(1, blockLists[i]);
                // The definition is closed even after a refused entity, but
                // a block that lacks one is not the element's block.
                char written[260] = {};
                if (result == resultOk)
                    result = make(2, written);
                if (result == resultOk && refused != resultOk)
                    result = refused;
                // The host may have given the block another name than the one proposed; the INSERT
                // must use the host's.
                if (result == resultOk && written[0])
                    std::snprintf(name, sizeof name, "%s", written);
            }
        }
        if (result != resultOk) {
            // The entity lists are still this function's after the host calls, so each way out
            // from here frees them.
            freeAll();
            return elementUnreadable;
        }
        blockName = std::string(name);
        const GcGePoint2d at = markers.empty() ? GcGePoint2d() : base;
        resbuf_16* inspt = buildTzbInspt(markers, directions, variant, at);
        *listTail(&inspt) = copyResbufList(xdata.get());
        xdata = shareList(inspt);
    }
    // The positions are now those of the geometry, not yet relative to the insertion point.
    // Surplus markers or connections are left as they are.
    for (size_t i = 0; i < markers.size() && i < connectionPoints.size(); ++i) {
        connectionPoints[i].point = markers[i];
        connectionPoints[i].direction = directions[i];
    }
    freeAll();
    return elementOk;
}

// Writes the INSERT for geometry made by regenerate, building the block first if there is none
// yet.
int TzbElement::writeInsert(void** api) {
    if (!hasGeometry())
        return elementNoGeometry;
    // No INSERT of a block that was not written.
    if (!blockName)
        if (int built = buildBlock(api, false, nullptr); built != elementOk)
            return built;
    // The insert is turned so that this connection points along directionVector: with a local
    // angle of 90 degrees and a wanted 180, the rotation is 90. Without such a connection the X
    // axis stands in.
    const TzbConnPoint* at = connectionPoint(insertionIndex);
    GcGeVector2d local = at ? at->direction : GcGeVector2d(1, 0);
    // A negative X scale flips the block's X, so the local direction is flipped before its angle
    // is taken: (1,0) counts as (-1,0).
    if (mirrored)
        local.x = -local.x;
    const double s = scale;
    const GcGeScale3d scales(mirrored ? -s : s, s, s);
    entBuilder2D builder = properties;
    builder.xdataHead = nullptr;
    resbuf_16* list = builder.insert(insertion, blockName->c_str(), scales,
                                     directionVector.angle() - local.angle(), nullptr, false);
    if (!list)
        return elementNoGeometry;
    // A copy, so that the mark set below goes into the drawing and not into the element's own
    // data.
    resbuf_16* extended = copyResbufList(xdata.get());
    // The section's element: its code's 8th character is an i. A code of
    // seven (a WC's) takes it on its end, or a later run over the section
    // would read the element as a plan's.
    if (markCode)
        for (resbuf_16* item = extended; item; item = item->next)
            if (isApp(item, "TZB_DATA") && item->next && item->next->code == 1000 && item->next->value.text) {
                resbuf_16* code = item->next;
                const size_t length = std::strlen(code->value.text);
                // Index 7 is the eighth character: "ABCDEFGH" becomes "ABCDEFGi" and "ABCDEFG"
                // becomes "ABCDEFGi". Shorter codes stay as they are.
                if (length >= 8) {
                    code->value.text[7] = 'i';
                } else if (length == 7) {
                    // The longer text is built from the old one, so the old one is freed only
                    // afterwards.
                    char* longer = dupText((std::string(code->value.text) + "i").c_str());
                    freeIfSet(code->value.text);
                    code->value.text = longer;
                }
                break;
            }
    *listTail(&list) = extended;
    if (auto make = export2d::slot<export2d::slotAltEntMakeBin>(api))
        make(list);
    // The extended data hangs on this list and is freed with it.
    freeResbufList(list);
    return elementOk;
}

} // namespace drenix
