/*
 * Builds a tree of profile families from a database file and fills each family with its items on
 * demand. LoadDatabase refuses a damaged or incomplete file, then makes one family node for each
 * listed table that has a master row; ClassifyProfile gives the node its family number and the
 * columns to read. LoadRows needs both, and the parent chain up to the root, to query the table
 * and hang its rows below the family, directly or in sub-groups. Nodes own their children, except
 * that an item's views are the document's shared nodes, lent to whichever item was enumerated
 * last.
 */
#include "modules/ts2d270/profiles/profile_catalogue.h"

#include "modules/ts2d270/profiles/profile_document.h"
#include "modules/ts2d270/profiles/profile_geometry.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"
#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

using SQLite::vxString;
using SQLite::Helper::fromACP;
using SQLite::Helper::toACP;

namespace {

// Caption string ids of the tables whose master row's name is not shown.
struct CaptionId {
    // Compared with the family's table name without regard to case.
    const char* table;
    int id;
};
const CaptionId captionIds[] = {
    {"EXT_CZ_UPE", 153},
    {"EXT_Pipe", 154},
    {"EXT_CZ_Pipe", 155},
    {"EXT_RHS_Sections_rectang_c", 156},
    {"EXT_RHS_Sections_rectang_w", 157},
    {"EXT_RHS_Sections_square_c", 158},
    {"EXT_RHS_Sections_square_w", 159},
    {"EXT_UE_CSN425571", 164},
};

// The column keys read per family (column 0 first), the keys also kept as
// text, and the keys read in degrees.
struct FamilyColumns {
    int last;                 // columns 5 to `last` are read (besides 0)
    std::vector<int> text;    // also stored as text
    std::vector<int> degrees; // converted to radians
    std::vector<int> sizes;   // the section's own sizes: a row needs each, above 0
};
// Indexed by the family number, so the rows must stay in the order of `letters` in
// ClassifyProfile. Row 5 (Q), for example, reads columns 0, 5 and 6 and keeps 5 and 6 as text, but
// demands only column 5 above 0.
const FamilyColumns familyColumns[8] = {
    {14, {5, 6, 7}, {11}, {5, 6, 7, 8}},     // I
    {14, {5, 6, 7}, {13}, {5, 6, 7, 8}},     // U
    {14, {5, 6, 7}, {}, {5, 6, 7}},          // W
    {16, {5, 6, 7}, {13, 14}, {5, 6, 7, 8}}, // T
    {6, {5, 6}, {}, {5, 6}},                 // O
    {6, {5, 6}, {}, {5}},                    // Q
    {9, {5, 6, 7}, {}, {5, 6, 7}},           // H
    {5, {5}, {}, {5}},                       // D
};

// A text written as a number whose value is none ("9e999", "nan", "-inf"):
// a damaged value, not a caption.
bool damagedNumber(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-'))
        t.remove_prefix(1);
    if (plat::fs::equalsNoCase(t, "nan") || plat::fs::equalsNoCase(t, "inf") ||
        plat::fs::equalsNoCase(t, "infinity"))
        return true;
    // Digits on both sides of the separator are counted together, so ".5" and "5." both pass as
    // numbers while a lone "." does not.
    size_t i = 0, digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
        ++i, ++digits;
    if (i < t.size() && (t[i] == '.' || t[i] == ','))
        for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            ++digits;
    if (!digits)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i;
    }
    // Only a text that is a number from end to end can be damaged. "9e999" is consumed whole and
    // parseNumber gives no value, so it is true; "100x10" stops at the "x" and is false.
    return i == t.size() && !plat::text::parseNumber(t);
}

bool sameText(std::string_view a, std::string_view b) {
    return plat::fs::equalsNoCase(a, b);
}

} // namespace

// ---- every node ----

TsSHandle::~TsSHandle() {
    // A node may stand in the child list of one owner only, or it would be deleted twice.
    for (TsSHandle* child : children_)
        delete child;
}

// Visits the direct children only and stops when the functor returns false. The functor comes back
// so that the caller can read what it gathered.
TsSEnumFunctor& TsSHandle::Enumerate(TsSEnumFunctor& functor) {
    for (TsSHandle* child : children_)
        if (!functor(child))
            break;
    return functor;
}

// Climbs to the nearest node that knows its document. A view answers for itself, so it needs no
// parent; any other node whose chain does not reach the root gets null.
TsSDocument* TsSHandle::Document() const {
    for (const TsSHandle* n = this; n; n = n->parent_) {
        if (n->kind_ == kindRoot)
            return static_cast<const TsSHandleVornex*>(n)->OwnDocument();
        if (n->kind_ == kindView)
            return static_cast<const TsSHandleView*>(n)->OwnDocument();
    }
    return nullptr;
}

// The search starts at the node itself, so a family returns itself. For a view the answer depends
// on the item it was last given as parent.
TsSHandleProfile* TsSHandle::Profile() {
    for (TsSHandle* n = this; n; n = n->parent_)
        if (n->kind_ == kindProfile)
            return static_cast<TsSHandleProfile*>(n);
    return nullptr;
}

TsSHandleItem* TsSHandle::Item() {
    for (TsSHandle* n = this; n; n = n->parent_)
        if (n->kind_ == kindItem)
            return static_cast<TsSHandleItem*>(n);
    return nullptr;
}

// Adding a node twice has no effect. The node's own parent is not set here; the caller must do
// that, or Document() and Profile() cannot climb from it.
void TsSHandle::AddChild(TsSHandle* node) {
    if (std::find(children_.begin(), children_.end(), node) == children_.end())
        children_.push_back(node);
}

// Depth first, the first match wins; sub-groups are searched but items are not entered. Only rows
// already loaded are found, since nothing here calls LoadRows.
TsSHandleItem* TsSHandle::FindItem(int key, const char* text) {
    if (!text)
        return nullptr;
    for (TsSHandle* child : children_) {
        if (child->kind_ == kindItem) {
            auto* item = static_cast<TsSHandleItem*>(child);
            if (sameText(item->Text(key), text))
                return item;
        } else if (TsSHandleItem* found = child->FindItem(key, text)) {
            return found;
        }
    }
    return nullptr;
}

TsSHandleProfile* TsSHandleVornex::FindProfile(const char* tableName) {
    if (!tableName)
        return nullptr;
    for (TsSHandle* child : children_) {
        if (child->Kind() != kindProfile)
            continue;
        auto* profile = static_cast<TsSHandleProfile*>(child);
        std::string name;
        // A family whose table name cannot be converted is passed over.
        if (profile->TableNameACP(name) && sameText(name, tableName))
            return profile;
    }
    return nullptr;
}

// ---- families ----

bool TsSHandleProfile::TableNameACP(std::string& out) const {
    bool ok = false;
    out = toACP(tableName_, &ok);
    return ok;
}

// Must agree with the flags TsSHandleItem::Enumerate gives the views: the ids that are true here
// are those it asks for with flag 1.
bool TsSHandleProfile::HasOppositeView(int viewId) const {
    switch (family) {
    case familyU:
        return viewId == 1 || viewId == 3;
    case familyW:
        return viewId != 0;
    case familyT:
        return viewId == 2 || viewId == 4;
    default:
        return false;
    }
}

bool TsSHandleProfile::KeepsText(int key) const {
    // The clamp keeps a family number outside 0 to 7 from indexing past the table.
    const auto& keys = familyColumns[std::clamp(family, 0, 7)].text;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool TsSHandleProfile::InDegrees(int key) const {
    const auto& keys = familyColumns[std::clamp(family, 0, 7)].degrees;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void TsSHandleProfile::SplitOrderBy(const vxString& text) {
    orderBy.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(u',', start);
        if (comma == vxString::npos)
            comma = text.size();
        // Empty parts are dropped: "A,,B" gives "A" and "B". A text without a comma gives one
        // name, an empty text none.
        if (comma > start)
            orderBy.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

void TsSHandleProfile::LoadRows() {
    if (rowsLoaded_)
        return;
    // Leaves before rowsLoaded_ is set, so a family not yet tied to a document can be loaded
    // later.
    TsSDocument* document = Document();
    if (!document)
        return;
    // Only columns the table really has reach the query, named as its own
    // definition names them; order-by names the table lacks are left out.
    std::vector<int> keys;
    std::vector<vxString> names, order;
    SQLite::TableDefinition definition(document->database);
    if (definition.open(tableName_)) {
        // A key is the column's position in the table, so a table with fewer columns just yields
        // fewer keys.
        for (int key : columnKeys)
            if (key < definition.fieldDefCount())
                if (const SQLite::FieldDef* f = definition.fieldDef(key)) {
                    // Both lists grow together: keys[i] is the table position of result column i,
                    // which the row loop relies on.
                    keys.push_back(key);
                    names.push_back(f->name);
                }
        for (const vxString& o : orderBy)
            if (definition.hasField(o))
                order.push_back(o);
    }
    definition.close();
    rowsLoaded_ = true; // also when the query fails: there is no second attempt
    if (names.empty())
        return;
    plat::sqlite::SqlWithNames sql("SELECT ");
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            sql.add(",");
        sql.name(plat::text::utf16ToUtf8(names[i]));
    }
    sql.add(" FROM ").name(plat::text::utf16ToUtf8(tableName_));
    for (size_t i = 0; i < order.size(); ++i) {
        if (i)
            sql.add(",");
        else
            sql.add(" ORDER BY ");
        sql.name(plat::text::utf16ToUtf8(order[i])).add(" ASC");
    }
    // exec() already stands on the first row, hence the do-while below that calls next() only
    // after a row is handled.
    SQLite::StatementSelect select(document->database);
    if (!select.prepare(sql) || !select.exec())
        return;
    const std::vector<int>& sizes = familyColumns[std::clamp(family, 0, 7)].sizes;
    do {
        auto* item = new TsSHandleItem;
        bool hidden = false;
        // The sizes this row gave above 0; a damaged number anywhere refuses the row.
        std::size_t sizesGiven = 0;
        // Counts only the sizes the table has columns for. A family 0 table that ends at column 6
        // is asked for 2 sizes (5 and 6) instead of 4, so its rows are not all refused.
        std::size_t sizesAsked = 0;
        for (int key : keys)
            sizesAsked += std::count(sizes.begin(), sizes.end(), key) != 0;
        for (size_t i = 0; i < keys.size() && !hidden; ++i) {
            vxString text;
            if (!select.columnValue(static_cast<int>(i), text))
                continue;
            bool ok = false;
            std::string acp = toACP(text, &ok);
            if (!ok)
                acp.clear();
            if (keys[i] == 0) {
                if (acp.find("zzzzz") != std::string::npos)
                    hidden = true;
                else
                    item->SetText(0, acp.c_str());
                // The designation is never read as a number.
                continue;
            }
            // Text and number are stored side by side, so column 5 can answer both Text(5) and
            // Real(5).
            if (KeepsText(keys[i]))
                item->SetText(keys[i], acp.c_str());
            double value = 0;
            if (!select.columnValue(static_cast<int>(i), value)) {
                // A plain caption in a number column only leaves the value unset, and Real() then
                // gives 0; a damaged number drops the whole row.
                hidden = hidden || damagedNumber(acp);
                continue;
            }
            if (std::count(sizes.begin(), sizes.end(), keys[i])) {
                if (value <= 0) {
                    hidden = true;
                    continue;
                }
                ++sizesGiven;
            }
            // Degrees to radians, pi / 180: 90 becomes about 1.5708.
            if (InDegrees(keys[i]))
                value *= 0.017453292519943295;
            item->SetReal(keys[i], value);
        }
        // A row without one of its sizes (NULL, no number) would draw nothing sound.
        hidden = hidden || sizesGiven < sizesAsked;
        if (hidden) {
            // Not yet linked to a parent's list, so it must be deleted here.
            delete item;
            continue;
        }
        // These three families get a level between family and item: rows with the same text in
        // column 5 share one sub-group. All children are searched, so equal rows need not follow
        // one another, and groups stand in the order of their first row.
        if (family == familyW || family == familyO || family == familyH) {
            const std::string group = item->Text(5);
            TsSHandle* sub = nullptr;
            for (TsSHandle* child : children_)
                if (child->Kind() == kindSub && sameText(static_cast<TsSHandleSub*>(child)->caption, group)) {
                    sub = child;
                    break;
                }
            if (!sub) {
                sub = new TsSHandleSub(this, group);
                children_.push_back(sub);
            }
            item->SetParent(sub);
            sub->AddChild(item);
        } else {
            item->SetParent(this);
            AddChild(item);
        }
    } while (select.next());
}

// ---- items ----

TsSHandleItem::~TsSHandleItem() {
    // The item owns its geometry objects.
    for (ProfileGeometry* g : geometry)
        delete g;
}

std::string TsSHandleItem::Text(int key) const {
    for (const TsSValue& v : texts)
        if (v.key == key)
            return v.text;
    return {};
}

// A missing key and a stored 0 look the same to the caller.
double TsSHandleItem::Real(int key) const {
    for (const TsSRealValue& v : reals)
        if (v.key == key)
            return v.value;
    return 0.0;
}

// Keeps one entry per key: a second call replaces the text, and null is stored as an empty text.
void TsSHandleItem::SetText(int key, const char* text) {
    for (TsSValue& v : texts)
        if (v.key == key) {
            v.text = text ? text : "";
            return;
        }
    texts.push_back({key, text ? text : ""});
}

void TsSHandleItem::SetReal(int key, double value) {
    for (TsSRealValue& v : reals)
        if (v.key == key) {
            v.value = value;
            return;
        }
    reals.push_back({key, value});
}

std::string TsSHandleItem::DetailText(int aspect) {
    TsSHandleProfile* profile = Profile();
    switch (aspect) {
    case 0:
        return Text(0);
    case 1:
        if (!profile)
            return {};
        // With "100" in column 5 and "50" in column 6 this gives "100x50"; family D reads no
        // column 6 and shows column 5 alone.
        return profile->family == familyD ? Text(5) : Text(5) + "x" + Text(6);
    case 2:
        // Family O reads no column 7, so its column 6 stands in.
        return profile && profile->family == familyO ? Text(6) : Text(7);
    case 3:
        return "SubModify";
    default:
        return {};
    }
}

// Returns null when the item has no family or the table name cannot be converted. The list holds
// the application name, then the table name after a 0 and the designation after a 1.
resbuf_16* TsSHandleItem::MakeXData() {
    TsSHandleProfile* profile = Profile();
    std::string table;
    if (!profile || !profile->TableNameACP(table))
        return nullptr;
    const std::string designation = Text(0);
    return buildList(1001, "VX2D_S", 1070, 0, 1000, table.c_str(), 1070, 1, 1000, designation.c_str(),
                     LIST_END);
}

std::string TsSHandleItem::BlockName() {
    std::string table;
    if (TsSHandleProfile* profile = Profile())
        profile->TableNameACP(table);
    std::string name = "VX_S_" + table + Text(0);
    // Characters from this set become underscores, blanks stay: table "T1" with designation "A
    // 21,3" gives "VX_S_T1A 21_3".
    for (char& c : name)
        if (std::string_view("\\<>/?\":;*|,='").find(c) != std::string_view::npos)
            c = '_';
    return name;
}

// Offers the views that suit the family, in a fixed order, from the nodes all items share. Without
// a document or family the functor is never called.
TsSEnumFunctor& TsSHandleItem::Enumerate(TsSEnumFunctor& functor) {
    TsSDocument* document = Document();
    TsSHandleProfile* profile = Profile();
    if (!document || !profile)
        return functor;
    const int family = profile->family;
    // f is the flag for view 2 and, when 1, adds view 4; g does the same for views 1 and 3. Family
    // U (f 0, g 1) gives 0, 2, 1, 3; family T (f 1, g 0) gives 0, 2, 4, 1.
    const int f = family == familyW || family == familyT ? 1 : 0;
    const int g = family == familyU || family == familyW ? 1 : 0;
    std::vector<std::pair<int, int>> views = {{0, 0}, {2, f}};
    if (f == 1)
        views.push_back({4, 1});
    if (family != familyO && family != familyQ && family != familyD) {
        views.push_back({1, g});
        if (g == 1)
            views.push_back({3, 1});
    }
    for (auto [viewId, flag] : views)
        for (TsSHandleView* view : document->viewNodes)
            if (view->viewId == viewId && view->flag == flag) {
                // The parent is set before the functor runs, so it can ask the view for its item.
                // The view keeps this parent until another item takes it.
                view->SetParent(this);
                if (!functor(view))
                    return functor;
                break;
            }
    return functor;
}

// ---- the document's catalogue ----

void TsSDocument::ClassifyProfile(TsSHandleProfile* profile) {
    static const char* const letters[] = {"I", "U", "W", "T", "O", "Q", "H", "D"};
    const std::string subType = toACP(profile->subTypeName);
    // A sub type that matches no letter stays family 0.
    profile->family = 0;
    for (int i = 0; i < 8; ++i)
        if (sameText(subType, letters[i])) {
            profile->family = i;
            break;
        }
    // Column 0 and then 5 to `last`: family 6 (H) gets 0, 5, 6, 7, 8, 9.
    profile->columnKeys = {0};
    for (int key = 5; key <= familyColumns[profile->family].last; ++key)
        profile->columnKeys.push_back(key);
}

bool TsSDocument::LoadDatabase(const char* path) {
    if (!path || !*path)
        return false;
    if (!database.open(fromACP(path), 1)) {
        // A file that is there but no database is refused aloud; a missing one quietly.
        if (plat::fs::isFile(path)) {
            char text[600];
            std::snprintf(text, sizeof text, ts2d270::moduleText(165).c_str(), path);
            ts2d270::messageBox(text, plat::MB_OK | plat::MB_ICONEXCLAMATION);
        }
        return false;
    }
    // A damaged file, or one without the master table's columns, is refused
    // whole rather than read in part.
    SQLite::TableDefinition master(database);
    // The order matters: the master table is opened only if the integrity check passed, and its
    // columns are asked for only if it opened.
    bool usable = database.checkIntegrity() && master.open(u"ProfileMasterTable");
    for (const char16_t* column : {u"TableName", u"SubTypeName", u"OrderBy", u"Cesky"})
        usable = usable && master.hasField(column);
    if (!usable) {
        database.close();
        char text[600];
        std::snprintf(text, sizeof text, ts2d270::moduleText(165).c_str(), path);
        ts2d270::messageBox(text, plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return false;
    }
    SQLite::StatementSelect select(database);
    if (!select.prepare("SELECT [TableName],[SubTypeName],[OrderBy],[Cesky] FROM [ProfileMasterTable] "
                        "WHERE [TableName] = ?1"))
        return true;
    // The order of tableNames becomes the order of the families in the tree; a table without a
    // master row gets no node.
    for (const vxString& table : tableNames) {
        select.bindParameter(1, table);
        if (select.exec()) {
            auto* profile = new TsSHandleProfile(GetRoot(), table);
            vxString text;
            if (select.columnValue(1, text))
                profile->subTypeName = text;
            if (select.columnValue(2, text))
                profile->SplitOrderBy(text);
            const std::string acpTable = toACP(table);
            int captionId = 0;
            for (const CaptionId& c : captionIds)
                if (sameText(acpTable, c.table))
                    captionId = c.id;
            // A caption from the resource strings takes precedence over the master row's name.
            if (captionId) {
                profile->caption = ts2d270::moduleText(captionId);
            } else if (select.columnValue(3, text)) {
                std::string caption = toACP(text);
                // Erases every occurrence, 7 characters at a time; blanks around it stay.
                for (size_t at; (at = caption.find("DIN 997")) != std::string::npos;)
                    caption.erase(at, 7);
                profile->caption = caption;
            }
            // Has to follow the reading of subTypeName, which decides the family, and precede
            // LoadRows, which reads by columnKeys.
            ClassifyProfile(profile);
            GetRoot()->AddChild(profile);
        }
        // The one statement serves all tables, so it is reset before the next name is bound, also
        // when no row was found.
        select.reset();
    }
    return true;
}
