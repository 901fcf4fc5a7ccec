/*
 * Keeps the state shared by the browser's panes and the insertion: the catalogue tree, the view
 * nodes, the selection, the history and the drawing styles. The constructor prepares the images,
 * table names and nodes; the panes then query nodes through accessors that branch on Kind(), so
 * they need not know the node classes. LoadLayerStyles takes units, colours and lineweights from
 * the host and leaves the defaults where a service is absent. Nodes travel as raw pointers that
 * must not be used after the document is destroyed.
 */
#include "modules/ts2d270/profiles/profile_document.h"

#include "Library16/palette/aci_palette.h"
#include "modules/ts2d270/profiles/profile_geometry.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/text/number.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

using ts2d270::service;

const char* const profileLayerKeys[4] = {"CSPROFILY_POHLEDY", "CSPROFILY_REZY", "CSPROFILY_SKRYTE",
                                         "CSPROFILY_OSY"};

namespace {

// Starts at 0.001, which matches the document's default of 1000 drawing units. The value is shared
// by the whole module and stays set after a document is gone.
double pointTolerance = 1000 * 1e-6;

// The catalogue tables, in load order.
const char16_t* const catalogueTables[] = {
    u"EXT_I",
    u"EXT_IPE",
    u"EXT_HEB",
    u"EXT_HEA",
    u"EXT_HEM",
    u"EXT_Channels",
    u"EXT_UPE_Section",
    u"EXT_CZ_UPE",
    u"EXT_UE_CSN425571",
    u"EXT_Angle_eq",
    u"EXT_Angle_uneq",
    u"EXT_T",
    u"EXT_Pipe",
    u"EXT_CZ_Pipe",
    u"EXT_RHS_Sections_rectang_c",
    u"EXT_RHS_Sections_rectang_w",
    u"EXT_RHS_Sections_square_c",
    u"EXT_RHS_Sections_square_w",
    u"EXT_Round",
    u"EXT_Square",
};

// The shared view nodes: view id, flag, caption string.
struct ViewNodeDef {
    int viewId;
    unsigned char flag;
    int caption;
};
// Views 1 and 2 exist with both flags, view 0 only with flag 0, views 3 and 4 only with flag 1.
// FindViewNode searches for these exact pairs, so a pair absent here has no node.
const ViewNodeDef viewNodeDefs[] = {{0, 0, 100}, {2, 0, 101}, {2, 1, 105}, {4, 1, 103},
                                    {1, 0, 102}, {1, 1, 106}, {3, 1, 104}};

} // namespace

double profilePointTolerance() {
    return pointTolerance;
}

void setProfilePointTolerance(double tolerance) {
    pointTolerance = tolerance;
}

// The icons of the image lists, in their positions: folders, the families I, U, W, T, O, Q, H, D, a side
// view.
const int iconIds[11] = {161, 162, 160, 168, 169, 170, 171, 174, 172, 173, 167};

TsSDocument::TsSDocument() {
    // Both lists are made for 11 images, the length of iconIds; GetItemImage returns positions in
    // that array, so the two must change together.
    smallImages.Create(16, 16, plat::ILC_COLOR24 | plat::ILC_MASK, 11, 1);
    largeImages.Create(32, 32, plat::ILC_COLOR24 | plat::ILC_MASK, 11, 1);
    // A missing icon leaves its position empty: the positions after it must not move.
    for (int id : iconIds)
        for (auto [list, size] : {std::pair{&smallImages, 16}, std::pair{&largeImages, 32}}) {
            plat::HICON icon = plat::LoadIconImage(static_cast<unsigned>(id), size, size);
            if (icon) {
                list->Add(icon);
                icons_.push_back(icon);
            } else {
                plat::CBitmap blank;
                blank.CreateBitmap(size, size);
                list->Add(&blank, plat::RGB(255, 255, 255));
            }
        }
    for (const char16_t* name : catalogueTables)
        tableNames.emplace_back(name);
    root_ = new TsSHandleVornex(this);
    // The captions are read from the module's strings at this point, so its resources must already
    // be current when a document is constructed.
    for (const ViewNodeDef& v : viewNodeDefs)
        viewNodes.push_back(new TsSHandleView(this, v.viewId, v.flag, ts2d270::moduleText(v.caption)));
}

TsSDocument::~TsSDocument() {
    delete root_;
    // One set of view nodes serves all items, so the nodes belong to this vector and are deleted
    // from it once, apart from the tree.
    for (TsSHandleView* v : viewNodes)
        delete v;
    database.close();
    for (plat::HICON icon : icons_)
        plat::DestroyIcon(icon);
}

TsSEnumFunctor& TsSDocument::EnumChildren(TsSHandle* node, TsSEnumFunctor& functor) {
    // The range test relies on the order of the kind constants: root to item can be enumerated,
    // and a view falls outside. HasChildren uses the same range and must stay in step.
    if (!node || node->Kind() < kindRoot || node->Kind() > kindItem)
        return functor;
    // A family's rows are requested just before its children are walked, so the enumeration finds
    // them in place.
    if (node->Kind() == kindProfile)
        static_cast<TsSHandleProfile*>(node)->LoadRows();
    node->Enumerate(functor);
    return functor;
}

void* TsSDocument::GetImageList(int size) {
    return size == 1 ? smallImages.GetSafeHandle() : size == 2 ? largeImages.GetSafeHandle() : nullptr;
}

TsSHandle* TsSDocument::GetRoot() {
    return root_;
}

std::string TsSDocument::GetItemText(TsSHandle* node) {
    if (!node)
        return {};
    switch (node->Kind()) {
    case kindRoot:
        return "VORNEX_S";
    case kindProfile:
        return static_cast<TsSHandleProfile*>(node)->caption;
    case kindSub:
        return static_cast<TsSHandleSub*>(node)->caption;
    case kindItem:
        // The name shown for an item comes from Text, whereas GetColumnText takes even column 0
        // from DetailText; the two calls are not interchangeable.
        return static_cast<TsSHandleItem*>(node)->Text(0);
    case kindView:
        return static_cast<TsSHandleView*>(node)->caption;
    default:
        return {};
    }
}

std::string TsSDocument::GetColumnText(TsSHandle* node, int column) {
    if (!node)
        return {};
    switch (node->Kind()) {
    case kindRoot:
        return "VORNEX_S";
    case kindProfile:
    case kindSub:
        return column == 0 ? GetItemText(node) : std::string();
    case kindItem:
        return static_cast<TsSHandleItem*>(node)->DetailText(column);
    case kindView:
        if (column == 0)
            return static_cast<TsSHandleView*>(node)->caption;
        // Columns after the first describe the item the view belongs to; a view without an item
        // leaves them empty.
        if (TsSHandleItem* item = node->Item())
            return item->DetailText(column);
        return {};
    default:
        return {};
    }
}

int TsSDocument::GetItemImage(TsSHandle* node, int& /*overlay*/) {
    if (!node)
        return -1;
    const int kind = node->Kind();
    if (kind == kindRoot || kind == kindProfile || kind == kindSub)
        return 0;
    if (kind != kindItem && kind != kindView)
        return -1;
    // View 0 falls through to the family's icon, as an item does; other views share the last
    // position.
    if (kind == kindView && static_cast<TsSHandleView*>(node)->viewId != 0)
        return 10;
    static const int byFamily[8] = {2, 3, 4, 5, 6, 7, 8, 9};
    TsSHandleProfile* profile = node->Profile();
    // Family 1 gives position 3, which holds icon 168. A missing profile or a family outside 0 to
    // 7 falls back to position 2.
    return profile && profile->family >= 0 && profile->family < 8 ? byFamily[profile->family] : 2;
}

bool TsSDocument::HasChildren(TsSHandle* node) {
    // Decided by kind alone without loading rows, so a family reports children even if its table
    // turns out empty.
    return node && node->Kind() >= kindRoot && node->Kind() <= kindItem;
}

TsSHandleItem* TsSDocument::CurrentItem() const {
    return current_ ? current_->Item() : nullptr;
}

int TsSDocument::CurrentViewId() const {
    // Zero means either view 0 or no view at all. Callers that must tell them apart check the
    // node's kind first, as the dialog's OnOK does before ProfileCommand picks the insertion.
    return current_ && current_->Kind() == kindView ? static_cast<TsSHandleView*>(current_)->viewId : 0;
}

int TsSDocument::CurrentFamily() const {
    TsSHandleProfile* profile = current_ ? current_->Profile() : nullptr;
    return profile ? profile->family : 0;
}

TsSHandleView* TsSDocument::FindViewNode(int viewId, TsSHandle* node) {
    TsSHandleProfile* profile = node ? node->Profile() : nullptr;
    // For view 1, a profile with an opposite view gets the node with flag 1 and caption 106, any
    // other the node with flag 0 and caption 102. View 3 without an opposite view yields null.
    const unsigned char flag = profile && profile->HasOppositeView(viewId) ? 1 : 0;
    for (TsSHandleView* v : viewNodes)
        if (v->viewId == viewId && v->flag == flag)
            return v;
    return nullptr;
}

bool TsSDocument::addHistory(TsSHandle* node, bool front) {
    TsSHandle* family = node ? node->Profile() : nullptr;
    if (!family)
        return false;
    const HistoryEntry entry{family, node};
    // A repeated entry keeps its old place, even when pushed to the front, and the call returns
    // false.
    if (std::find(history.begin(), history.end(), entry) != history.end())
        return false;
    history.insert(front ? history.begin() : history.end(), entry);
    return true;
}

bool TsSDocument::PushHistory(TsSHandle* node) {
    return addHistory(node, true);
}

bool TsSDocument::AppendHistory(TsSHandle* node) {
    return addHistory(node, false);
}

bool TsSDocument::LayoutSizesValid() const {
    if (paneSizes[0] <= 0 || paneSizes[4] <= 0)
        return false;
    // The shown flags cover list, preview and details, whose sizes sit one index higher because
    // the tree comes first. With the default flags 1, 1, 0 the details size may stay at -1, but
    // the other four must be positive.
    for (int i = 0; i < 3; ++i)
        if (paneShown[i] && paneSizes[i + 1] <= 0)
            return false;
    return true;
}

std::string TsSDocument::GetDatabasePath() {
    char folder[260] = "";
    auto libraryPath = service<export2d::slotGetLibraryPath>();
    // Without the service or the library folder the path is empty, and ProfileCommand still hands
    // it to LoadDatabase.
    if (!libraryPath || !libraryPath(10, folder, sizeof folder))
        return {};
    return std::string(folder) + "\\KalvorProfiles2012.sqlite";
}

void TsSDocument::LoadLayerStyles() {
    if (auto units = service<export2d::slotGetDrawingUnits>())
        if (int u = units(); u != 0)
            drawingUnits = u;
    // Set even when the host reports no units: the default 1000 gives 0.001, and a drawing with 1
    // unit gives 0.000001.
    setProfilePointTolerance(drawingUnits * 1e-6);
    if (auto env = service<export2d::slotGetAcadEnv>()) {
        if (const char* value = env("Background"))
            background = static_cast<int>(
                plat::text::parseLeadingInteger(value, nullptr, INT_MIN, INT_MAX).value_or(0));
    } else {
        background = 0;
    }
    GDI::colorTable colours;
    // The palette is loaded with the background, so the background has to be read before the key
    // colours are converted.
    colours.loadAci(1, static_cast<COLORREF>(background));
    if (auto layerKey = service<export2d::slotGetLayerKey>())
        for (int i = 0; i < 4; ++i) {
            char layer[260], linetype[260], description[260];
            int colour = 7, flags = 0, lineweight = 0, plot = 0, internal = 0;
            // The drawing's keys first; a drawing without them takes the companion's own.
            auto found = [&](int table) {
                return layerKey(profileLayerKeys[i], layer, sizeof layer, linetype, sizeof linetype,
                                description, sizeof description, &colour, &flags, &lineweight, &plot,
                                &internal, table);
            };
            // A key found in neither table keeps the document's previous colour, lineweight and
            // RGB value.
            if (found(1) || found(0)) {
                keyColours[i] = colour;
                keyLineweights[i] = lineweight;
                // Only the palette lookup is clamped: a colour of 300 is looked up as 256, while
                // keyColours keeps 300.
                keyRgb[i] = static_cast<int>(colours.color(std::clamp(colour, 0, 256)));
            }
        }
    // Pen widths rank the distinct lineweights: the thinnest draws 1 pixel wide.
    std::vector<int> distinct(keyLineweights, keyLineweights + 4);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Lineweights 25, 50, 25, 13 reduce to 13, 25, 50 and give the widths 2, 3, 2, 1; four equal
    // lineweights all give 1.
    for (int i = 0; i < 4; ++i)
        penWidths[i] =
            static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), keyLineweights[i]) -
                             distinct.begin()) +
            1;
    if (auto getVar = service<export2d::slotGetVar>())
        if (const resbuf_16* v = getVar("UCSXDIR", typePoint3d); v && v->code == typePoint3d) {
            GcGeVector2d d(v->value.point[0], v->value.point[1]);
            // Dropping Z can shorten the axis, so it is scaled back to length 1: (3, 4) becomes
            // (0.6, 0.8). An axis along Z leaves no length to divide by and falls back to (1, 0).
            ucsXDir = d.length() > 0 ? d / d.length() : GcGeVector2d(1, 0);
        }
}
