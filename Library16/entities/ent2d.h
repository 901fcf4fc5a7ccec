#pragma once
// Typed entity wrappers over group-code lists: the shared list holder, the
// wrapper base ltEnt2D with its list and dirty-flag protocol, the owning
// wrapper array, the wrappers of every entity kind, the block definition
// reader and the wrapper factory.
//
// A list handed to a wrapper is copied and stays the caller's; a list that a
// wrapper hands out (rawList, getList) stays the wrapper's holder's. Copies,
// clones and split or trim pieces share one holder (a reference count, one
// thread at a time). Results are return values only; nothing throws and
// nothing is shown.

#include "Library16/entities/entbuilder.h"

#include <string>
#include <vector>

// Reference-counted holder of one heap list.
struct sharedResbuf {
    int refCount = 1;
    resbuf_16* list = nullptr;

    static void release(sharedResbuf*& handle);
    static sharedResbuf*& assign(sharedResbuf*& target, sharedResbuf* source);
    // A new holder with a deep copy of `list` (null leaves the handle empty).
    static void reset(sharedResbuf*& handle, const resbuf_16* list);
};

// Arrays of list handles for per-record lists of other subsystems.
struct sharedResbufArray {
    static sharedResbuf** allocate(int n);
    static void free(sharedResbuf** handles, int n);
};

class ltEnt2D;

// Growable array of wrappers that owns its elements.
class entityArray {
  public:
    entityArray() = default;
    ~entityArray() { deleteAll(); }
    entityArray(const entityArray&) = delete;
    entityArray& operator=(const entityArray&) = delete;

    int append(ltEnt2D* e) { return items_.push_back(e), length() - 1; }
    int length() const { return static_cast<int>(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    ltEnt2D* operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    ltEnt2D*& at(int i) { return items_[static_cast<size_t>(i)]; }
    void setLogicalLength(int n) { items_.resize(static_cast<size_t>(n)); }
    void deleteAll();

  private:
    std::vector<ltEnt2D*> items_;
};

// Type ids.
enum : int {
    ltTypeAbscissa = 0,
    ltTypeArc = 1,
    ltTypePolyline = 2,
    ltTypeEllipse = 3,
    ltTypeRay = 4,
    ltTypeLine = 5,
    ltTypeHatch = 6,
    ltTypePoint = 7,
    ltTypeSolid = 8,
    ltTypeInsert = 9,
    ltTypeImage = 10,
    ltTypeWipeout = 11,
    ltTypeUnknown = 12,
    ltTypeText = 13,
};

class ltEnt2D {
  public:
    ltEnt2D() = default;
    ltEnt2D(const ltEnt2D& other);
    ltEnt2D& operator=(const ltEnt2D&) = delete;
    virtual ~ltEnt2D();

    virtual resbuf_16* rawList() const;
    // Mode 0 rebuilds a dirty wrapper's list, 2 always rebuilds, others never;
    // null while the wrapper is dirty.
    virtual resbuf_16* getList(int mode);
    // Shares `handle`'s holder; with `parse` the list is read into the
    // geometry first: 3 when it is not of this kind, else 0.
    virtual int setList(sharedResbuf* handle, bool parse);
    virtual int setListCopy(const resbuf_16* list, bool parse);
    virtual GcGeCurve2d* curve() { return nullptr; }
    virtual const GcGeCurve2d* curve() const { return nullptr; }
    virtual void rebuildList() {}
    virtual int type() const = 0;
    virtual int split(const GcGeCurve2d& cutter, entityArray& out);
    // -1 when a region wrapper's boolean could not close a loop (nothing appended).
    virtual int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
                     const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box);
    virtual ltEnt2D* clone() const = 0;
    virtual entBuilder2D& builder() { return props_; }
    virtual const entBuilder2D& builder() const { return props_; }
    virtual bool transformBy(const GcGeMatrix2d& m) = 0;
    virtual bool reverse() { return false; }
    virtual bool getBoundBlock(GcGeBoundBlock2d& box, bool extend) const;

    // Takes `list` over (no copy) as the held list and reads the common properties from it.
    void attachList(resbuf_16* list);
    bool isDirty() const { return dirty_; }
    // Shares `handle`'s holder without reading anything from its list.
    void shareList(sharedResbuf* handle) { sharedResbuf::assign(list_, handle); }
    sharedResbuf* handle() const { return list_; }

  protected:
    // Releases the held list; the extended-data pointer of the common
    // properties is cleared when the list it may point into could go.
    void dropList();

    sharedResbuf* list_ = nullptr;
    entBuilder2D props_;
    bool dirty_ = true;
};

// Shared behaviour of the six curve wrappers: Curve is the geometry class.
template <class Curve, int TypeId> class ltCurveEnt2D : public ltEnt2D {
  public:
    Curve geometry;

    ltCurveEnt2D() = default;
    ltCurveEnt2D(const Curve& c, sharedResbuf* handle) : geometry(c) { ltEnt2D::setList(handle, false); }
    GcGeCurve2d* curve() override { return &geometry; }
    const GcGeCurve2d* curve() const override { return &geometry; }
    int type() const override { return TypeId; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    bool transformBy(const GcGeMatrix2d& m) override {
        geometry.transformBy(m);
        return true;
    }
    bool reverse() override;
    bool getBoundBlock(GcGeBoundBlock2d& box, bool extend) const override;
    void rebuildList() override;

  protected:
    // Reads the list into the geometry and the common properties.
    virtual bool read(const resbuf_16* list) = 0;
    virtual resbuf_16* write(const resbuf_16* source) const = 0;
    int setListParsed(sharedResbuf* handle, bool parse) {
        if (parse && !read(handle ? handle->list : nullptr))
            return 3;
        return ltEnt2D::setList(handle, false);
    }
};

#define VX_CURVE_WRAPPER(Name, Curve, Id)                                                                    \
    class Name : public ltCurveEnt2D<Curve, Id> {                                                            \
      public:                                                                                                \
        Name() = default;                                                                                    \
        Name(const Curve& c, sharedResbuf* handle) : ltCurveEnt2D(c, handle) {}                              \
        int setList(sharedResbuf* handle, bool parse) override { return setListParsed(handle, parse); }      \
        ltEnt2D* clone() const override { return new Name(*this); }                                          \
                                                                                                             \
      protected:                                                                                             \
        bool read(const resbuf_16* list) override;                                                           \
        resbuf_16* write(const resbuf_16* source) const override;                                            \
    }

VX_CURVE_WRAPPER(ltAbscissa2D, GcGeLineSeg2d, ltTypeAbscissa);
VX_CURVE_WRAPPER(ltArc2D, GcGeCircArc2d, ltTypeArc);
VX_CURVE_WRAPPER(ltPolyline2D, GcGeCompositeCurve2d, ltTypePolyline);
VX_CURVE_WRAPPER(ltEllipse2D, GcGeEllipArc2d, ltTypeEllipse);
VX_CURVE_WRAPPER(ltRay2D, GcGeRay2d, ltTypeRay);
VX_CURVE_WRAPPER(ltLine2D, GcGeLine2d, ltTypeLine);
#undef VX_CURVE_WRAPPER

class ltHatch2D : public ltEnt2D {
  public:
    bool clipMode = false;
    std::vector<hatchLoop> loops;

    int setList(sharedResbuf* handle, bool parse) override;
    void rebuildList() override;
    int type() const override { return ltTypeHatch; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    ltEnt2D* clone() const override { return new ltHatch2D(*this); }
    bool transformBy(const GcGeMatrix2d& m) override;
    bool getBoundBlock(GcGeBoundBlock2d& box, bool extend) const override;
    // Appends a copy of `curve` as a boundary path.
    void addLoop(const GcGeCurve2d& curve, int flags);
};

class ltText2D : public ltEnt2D {
  public:
    GcGePoint2d insertion, alignment;
    double height = 1.0, rotation = 0, widthFactor = 1.0, oblique = 0;
    int generation = 0, hJust = 0, vJust = 0;
    std::string text, style = "STANDARD";

    int setList(sharedResbuf* handle, bool parse) override;
    void rebuildList() override;
    int type() const override { return ltTypeText; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    ltEnt2D* clone() const override { return new ltText2D(*this); }
    bool transformBy(const GcGeMatrix2d& m) override;
    bool reverse() override;
    bool getBoundBlock(GcGeBoundBlock2d& box, bool extend) const override;
    // The text's rectangle without a font: a corner and the width and height vectors.
    void textBox(GcGePoint2d& corner, GcGeVector2d& widthVector, GcGeVector2d& heightVector) const;
};

class ltInsert2D : public ltEnt2D {
  public:
    std::string blockName;
    GcGePoint2d insertion, basePoint;
    GcGeScale3d scale;
    double rotation = 0;

    int setList(sharedResbuf* handle, bool parse) override;
    void rebuildList() override;
    int type() const override { return ltTypeInsert; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    ltEnt2D* clone() const override { return new ltInsert2D(*this); }
    bool transformBy(const GcGeMatrix2d&) override { return false; }
    // Block coordinates to drawing coordinates.
    void blockTransform(GcGeMatrix2d& m) const;
    // Appends the wrappers of the block's entities (read through the block
    // cursor of the host's module API table, vxmodule::hostTable) and takes
    // the block's base point.
    bool getBlockEntities(entityArray& out);
};

// A block definition read through a module API table's block cursor
// (alt_blknext: the input drawing's BLOCKS section, 1 restarts).
class ltBlockDef2D {
  public:
    std::string name;
    entityArray entities;
    GcGePoint2d basePoint;

    bool read(void* const* moduleApi, const char* name);
    void takeEntities(entityArray& out, bool clone);
};

class ltSolid2D : public ltEnt2D {
  public:
    GcGeCompositeCurve2d outline;

    int setList(sharedResbuf* handle, bool parse) override;
    void rebuildList() override;
    int type() const override { return ltTypeSolid; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    ltEnt2D* clone() const override { return new ltSolid2D(*this); }
    bool transformBy(const GcGeMatrix2d& m) override;
    bool getBoundBlock(GcGeBoundBlock2d& box, bool extend) const override;
};

class ltPoint2D : public ltEnt2D {
  public:
    GcGePoint2d position;

    int setList(sharedResbuf* handle, bool parse) override;
    void rebuildList() override;
    int type() const override { return ltTypePoint; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    ltEnt2D* clone() const override { return new ltPoint2D(*this); }
    bool transformBy(const GcGeMatrix2d& m) override;
    bool getBoundBlock(GcGeBoundBlock2d& box, bool extend) const override;
};

class ltImage2D : public ltEnt2D {
  public:
    GcGeCompositeCurve2d clipBoundary;
    GcGePoint2d origin;
    GcGeVector2d u, v, size;

    int setList(sharedResbuf* handle, bool parse) override;
    void rebuildList() override;
    int type() const override { return ltTypeImage; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    // The clone and the pieces of a wipeout are image wrappers.
    ltEnt2D* clone() const override { return new ltImage2D(*this); }
    bool transformBy(const GcGeMatrix2d& m) override;
    bool getBoundBlock(GcGeBoundBlock2d& box, bool extend) const override;
    virtual const char* entityName() const { return "IMAGE"; }
    virtual const char* subclassName() const { return "AcDbRasterImage"; }
};

class ltWipeout2D : public ltImage2D {
  public:
    int type() const override { return ltTypeWipeout; }
    const char* entityName() const override { return "WIPEOUT"; }
    const char* subclassName() const override { return "AcDbWipeout"; }
};

// Any other entity, held as read; MTEXT and aligned dimensions can be moved.
class ltUnknown2D : public ltEnt2D {
  public:
    int setList(sharedResbuf* handle, bool parse) override;
    void rebuildList() override;
    int type() const override { return ltTypeUnknown; }
    int split(const GcGeCurve2d& cutter, entityArray& out) override;
    int trim(const GcGeCurve2d& cutter, entityArray& out, bool keepInside, bool* changed,
             const GcGePoint2d* pickPoint, const GcGeBoundBlock2d* box) override;
    ltEnt2D* clone() const override { return new ltUnknown2D(*this); }
    bool transformBy(const GcGeMatrix2d& m) override;
};

// The wrapper of one of the twelve specific classes that reads the list, or null.
ltEnt2D* createCurveEnt2D(const resbuf_16* list);
// createCurveEnt2D, else an insert wrapper, else the wrapper for any other entity.
ltEnt2D* createEnt2D(const resbuf_16* list);
// Wraps the curves of the array (removing and deleting each one wrapped);
// returns how many were wrapped. Curves of other kinds stay in the array.
int curvesToEnts(GcGeVoidPointerArray& curves, entityArray& out, sharedResbuf* source,
                 const entBuilder2D& sourceProperties);
