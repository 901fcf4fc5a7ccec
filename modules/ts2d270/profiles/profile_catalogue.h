#pragma once
// The steel-profile catalogue in memory: a tree of nodes whose root stands for
// the catalogue, with one node per database table (a family of profiles), an
// optional level of sub-groups, the profile rows (items) with their column
// values, and the seven view nodes that the document shares among all items.
//
// Items read their rows from the profile database on first demand
// (TsSHandleProfile::LoadRows). Names of tables and columns reach SQL only as
// quoted identifiers taken from the database's own definitions; texts are
// CP1250 (the ANSI code page), the database's UTF-16 converted.
// Everything runs on the browser's thread.

#include "common/resbuf.h"
#include "modules/ts2d270/vxMFC/vx_tree_handle.h"
#include "modules/ts2d270/vxsqlite3/vxsqlite3.h"
#include "platform/gege/curve2d.h"

#include <string>
#include <vector>

class TsSDocument;
class TsSHandle;
struct ProfileGeometry;

// Node kinds.
enum : int {
    kindRoot = 1,
    kindProfile = 2,
    kindSub = 3,
    kindItem = 4,
    kindView = 5,
};

// Profile families, chosen by the master row's sub-type name.
enum ProfileFamily : int {
    familyI = 0,
    familyU = 1,
    familyW = 2,
    familyT = 3,
    familyO = 4,
    familyQ = 5,
    familyH = 6,
    familyD = 7,
};

// What EnumChildren and Enumerate hand each child to; false stops the walk.
class TsSEnumFunctor {
  public:
    virtual bool operator()(TsSHandle* node) = 0;

  protected:
    ~TsSEnumFunctor() = default;
};

// A line parallel to an axis that a family generator leaves on an item.
struct ProfileLineEntry {
    double value = 0;    // the line's coordinate (y for orientations 1 and 3, x for 2 and 4)
    int orientation = 0; // the view it is seen in, 1 to 4
    int kind = 0;        // 0 visible edge, 1 hidden edge, 3 axis line
    int axisIndex = -1;  // axis lines: 0 fastener line, 1 middle of the extents, 2 through the origin
};

class TsSHandle : public vxTreeBrowserHandle {
  public:
    explicit TsSHandle(int kind, TsSHandle* parent = nullptr) : kind_(kind), parent_(parent) {}
    ~TsSHandle() override;
    TsSHandle(const TsSHandle&) = delete;
    TsSHandle& operator=(const TsSHandle&) = delete;

    int Kind() const override { return kind_; }
    // Answered 0 by every node (the tree view asks; nothing depends on it).
    virtual int Reserved(int, int) { return 0; }
    virtual TsSEnumFunctor& Enumerate(TsSEnumFunctor& functor);

    TsSHandle* Parent() const { return parent_; }
    void SetParent(TsSHandle* parent) { parent_ = parent; }
    // The document: up the parents to the root's or a view node's.
    TsSDocument* Document() const;
    // The node itself or its nearest ancestor of the kind; null when none.
    class TsSHandleProfile* Profile();
    class TsSHandleItem* Item();
    void AddChild(TsSHandle* node);
    const std::vector<TsSHandle*>& Children() const { return children_; }
    // Depth-first in child order: the first item whose text with `key`
    // equals `text` (case-insensitive); null for a null text or none.
    class TsSHandleItem* FindItem(int key, const char* text);

  protected:
    int kind_;
    std::vector<TsSHandle*> children_; // owned
    TsSHandle* parent_;
};

class TsSHandleVornex : public TsSHandle {
  public:
    explicit TsSHandleVornex(TsSDocument* document) : TsSHandle(kindRoot), document_(document) {}
    TsSDocument* OwnDocument() const { return document_; }
    // The first family whose table name equals `tableName` (case-insensitive).
    class TsSHandleProfile* FindProfile(const char* tableName);

  private:
    TsSDocument* document_;
};

class TsSHandleProfile : public TsSHandle {
  public:
    TsSHandleProfile(TsSHandle* parent, SQLite::vxString tableName)
        : TsSHandle(kindProfile, parent), tableName_(std::move(tableName)) {}

    int family = 0;
    SQLite::vxString subTypeName;
    std::vector<SQLite::vxString> orderBy;
    std::vector<int> columnKeys;
    std::string caption;

    const SQLite::vxString& TableName() const { return tableName_; }
    // The table name in the ANSI code page; false when it cannot be converted.
    bool TableNameACP(std::string& out) const;
    bool RowsLoaded() const { return rowsLoaded_; }
    // Whether the family offers the view of the other side for `viewId`.
    bool HasOppositeView(int viewId) const;
    // Reads the family's rows once.
    void LoadRows();
    // The order-by columns from a comma-separated text.
    void SplitOrderBy(const SQLite::vxString& text);
    // Whether the family keeps column `key` also as text, and reads it in degrees.
    bool KeepsText(int key) const;
    bool InDegrees(int key) const;

  private:
    SQLite::vxString tableName_;
    bool rowsLoaded_ = false;
};

class TsSHandleSub : public TsSHandle {
  public:
    TsSHandleSub(TsSHandle* parent, std::string caption)
        : TsSHandle(kindSub, parent), caption(std::move(caption)) {}
    std::string caption;
};

struct TsSRealValue {
    int key = -1;
    double value = 0.0;
};
struct TsSValue {
    int key = -1;
    std::string text;
};

class TsSHandleItem : public TsSHandle {
  public:
    explicit TsSHandleItem(TsSHandle* parent = nullptr) : TsSHandle(kindItem, parent) {}
    ~TsSHandleItem() override;
    TsSEnumFunctor& Enumerate(TsSEnumFunctor& functor) override;

    std::string Text(int key) const;
    double Real(int key) const;
    void SetText(int key, const char* text);
    void SetReal(int key, double value);
    // 0 the designation, 1 the size ("h x b"), 2 the thickness, 3 "SubModify".
    std::string DetailText(int aspect);
    // A new list 1001 "VX2D_S", 1070 0, 1000 table, 1070 1, 1000 designation; null without a family.
    resbuf_16* MakeXData();
    // "VX_S_" + table name + designation, with the characters blocks cannot have replaced by "_".
    std::string BlockName();

    // The section's two corners; false when there is no section.
    bool SectionExtents(GcGePoint2d& first, GcGePoint2d& second);
    // The line entries of an orientation: edges and axis lines of `axisIndex` (ViewLines), or axis lines
    // only.
    void ViewLines(int orientation, int axisIndex, std::vector<ProfileLineEntry>& out) const;
    void SectionAxes(int orientation, int axisIndex, std::vector<ProfileLineEntry>& out) const;

    std::vector<TsSRealValue> reals;
    std::vector<TsSValue> texts;
    std::vector<ProfileGeometry*> geometry; // owned, one per view id
    std::vector<ProfileLineEntry> lines;
};

class TsSHandleView : public TsSHandle {
  public:
    TsSHandleView(TsSDocument* document, int viewId, unsigned char flag, std::string caption)
        : TsSHandle(kindView), flag(flag), viewId(viewId), caption(std::move(caption)), document_(document) {}
    unsigned char flag;
    int viewId;
    std::string caption;
    TsSDocument* OwnDocument() const { return document_; }

  private:
    TsSDocument* document_;
};
