#pragma once
// A building-services element as it stands in a drawing: an INSERT of an
// anonymous block whose extended data carries the element's identity and
// parameters in two groups this module owns for the whole system:
//
//   TZB_DATA:  1001 "TZB_DATA", 1000 element code (first letter the
//              category; an "E@<n>x<m>" code is followed by n x m header
//              items), then pairs 1000 key, 1000 value;
//   TZB_INSPT: 1001 "TZB_INSPT", 1070 variant, then per connection point
//              two 1010 points: P1 relative to the insertion connection
//              point and P1 + the point's direction.
//
// TzbElement reads an element from an INSERT, creates one from a database
// id, regenerates geometry and extended data through the element-properties
// library WIZARD.DLL beside the module, and writes it back as an INSERT into
// the host's binary output. Results: 0 success, small positive codes as
// listed. Lists handed in are only read; the drawing's input is never
// trusted: a damaged group reads as no element. Main thread only; the
// category slots and the anonymous block counter are module-wide.

#include "Library16/entities/entbuilder.h"
#include "common/resbuf.h"
#include "platform/gege/gege.h"
#include "platform/module/module.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tzbDatabase {
class Database;
}

namespace drenix {

// Two nullable texts.
struct strPair {
    std::optional<std::string> first, second;
    void setFirst(const char* t) { first = t ? std::optional<std::string>(t) : std::nullopt; }
    void setSecond(const char* t) { second = t ? std::optional<std::string>(t) : std::nullopt; }
    bool empty() const { return !first && !second; }
};

struct TzbAttribute {
    std::string tag, caption;
    std::optional<std::string> value;
    int status = -1;
    int reserved = 4;
};

struct TzbConnPoint {
    unsigned char flagA = 0, flagB = 0;
    char kind = 0;
    int index = 0;
    std::optional<std::string> path;
    std::vector<strPair> pathParts;
    GcGePoint2d point;
    GcGeVector2d direction;
    // Stores the path and splits it at "/": "#part" a key, any other a value.
    void setPath(const char* text);
};

// A reference-counted group-code list (the copies share it).
using sharedResbuf = std::shared_ptr<resbuf_16>;
sharedResbuf shareList(resbuf_16* list); // takes the list
sharedResbuf shareCopy(const resbuf_16* list);

// The element-properties library WIZARD.DLL and its five entry points.
struct WizardLink {
    plat::ModuleHandle module = nullptr;
    void* PPDlg = nullptr;
    void* PPGetResbufEx = nullptr;
    void* PPFree = nullptr;
    void* SetPPData = nullptr;
    void* SetPP2Date = nullptr;
    bool load();
    void release();
};
// Keeps WIZARD.DLL loaded for every regeneration while it lives (one
// command), instead of a load and an unload per element; the library is
// released when the outermost session ends. Main thread only.
class WizardSession {
  public:
    WizardSession();
    ~WizardSession();
    WizardSession(const WizardSession&) = delete;
    WizardSession& operator=(const WizardSession&) = delete;

  private:
    WizardLink link_;
    bool outermost_;
};
// How many times this process has loaded WIZARD.DLL.
long wizardLoadCount();

// PPGetResbufEx as the library exports it: 1 when the lists were made (they stay the library's).
using PPGetResbufExFn = int (*)(tzbDatabase::Database* database, int variant, resbuf_16** geometry,
                                resbuf_16** xdata, const unsigned char* flags, int flagCount,
                                const char* tags, const char* values, const char* product, const char* slope,
                                const char* branch);
using SetPP2DateFn = void (*)(const char* date);

class TzbElement {
  public:
    TzbElement();
    ~TzbElement();
    TzbElement(const TzbElement&) = delete;
    TzbElement& operator=(const TzbElement&) = delete;

    unsigned char source = 0;
    unsigned char markCode = 0;
    std::optional<std::string> blockName;
    std::vector<strPair> parameters;
    std::vector<TzbAttribute> attributes;
    std::vector<TzbConnPoint> connectionPoints, loadedConnectionPoints;
    std::vector<strPair> extras;
    std::vector<sharedResbuf> otherXdata;
    int lengthAttributeIndex = -1;
    int insertionIndex = 0;
    int variant = 0;
    GcGePoint2d insertion;
    GcGeVector2d directionVector{1, 0};
    sharedResbuf geometry, xdata;
    unsigned char mirrored = 0;
    double scale = 1.0;
    entBuilder2D properties;

    void reset();
    int readFromInsert(const resbuf_16* list, void** api);
    int createFromId(const char* id, int variant, void** api);
    int regenerate(void** api, GcGeVoidPointerArray* curves);
    int buildBlock(void** api, bool previewOnly, GcGeVoidPointerArray* curves);
    int writeInsert(void** api);

    const char* id() const { return id_ ? id_->c_str() : nullptr; }
    bool hasId() const { return id_.has_value(); }
    bool hasGeometry() const;
    const char* parameterValue(int i) const;
    void setParameter(int i, const char* value);
    TzbAttribute* findAttribute(const char* tag);
    TzbAttribute* lengthAttribute();
    TzbConnPoint* connectionPoint(int i);
    int setInsertionConnection(int i);
    GcGePoint2d insertionPoint() const { return insertion; }
    void setInsertionPoint(const GcGePoint2d& p) { insertion = p; }
    void setDirection(const GcGeVector2d& v);
    GcGeVector2d direction() const { return directionVector; }
    const char* extraValue(const char* key) const;
    void setSlope(const char* value);
    void setLayer(const char* name) { properties.layer = name ? name : ""; }

  private:
    bool readTzbData(void** api, const resbuf_16* list);
    void rebuildXdata(const std::vector<std::string>& protectedKeys);
    std::optional<std::string> id_;
};

// Element regeneration codes.
enum : int {
    elementOk = 0,
    elementNoId = 2,
    elementNoGeometry = 3,
    elementBadIndex = 4,
    elementNoLibrary = 5,
    elementRefused = 6,
    elementBlockExists = 7,
    elementNotInDatabase = 8,
    elementUnreadable = 9,
};

// True for an INSERT with a readable TZB_DATA of the category whose "_TYPE"
// matches the mask (exactly, or with all the mask's bits set).
bool isTzbElement(const resbuf_16* list, char category, int mask, bool exact);
// The first pair item of TZB_DATA and the element code; null when unreadable.
const resbuf_16* findTzbData(const resbuf_16* list, std::string* code);
// The value of the first pair with the key (exact compare), scanning from the first pair item.
const char* tzbDataValue(const char* key, const resbuf_16* firstPair);
bool readInsertionData(const resbuf_16* list, int* variant, int* insertionIndex, GcGePoint2d* insertionPoint,
                       GcGeVector2d* direction);
resbuf_16* buildTzbInspt(const std::vector<GcGePoint2d>& points, const std::vector<GcGeVector2d>& directions,
                         int variant, const GcGePoint2d& insertionPoint);
// Property names of a category's database, else the ten fixed ones.
const char* tzbPropertyName(void** api, char category, int i);
int tzbPropertyIndex(void** api, char category, const char* key);
// Inserts a whole list after `node`; returns `node`.
resbuf_16* spliceList(resbuf_16* node, resbuf_16* list);
// Forgets the category slots' databases and names (module unload; tests).
void releaseCategorySlots();

} // namespace drenix
