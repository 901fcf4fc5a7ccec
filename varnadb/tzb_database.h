#pragma once
// The building-services database library "varnadb.dll": one object per
// opened database file of building-services elements (categories Z, E, T and
// V), kept in SQLite through the platform's SQLite layer.
//
// The library is loaded by name and never linked: a client binds the two
// static members by their exported names (openDatabaseSymbol,
// deleteDatabaseSymbol) and calls the rest through the object, whose
// operations are virtual. Objects are made and freed only by the library.
//
// Paths are Windows-style CP1250 texts (plat::fs::resolve). A database file
// holds the table `info` with the format and the category, and the table
// `items` with the elements; data/tzb builds the sample files. Results are
// error codes (`eCode`, 0 success); nothing throws. One object is used by one
// thread at a time.

#include <string>

struct resbuf_16;
namespace vxmodule {
struct ByteBlock;
}

namespace tzbDatabase {

using eCode = int;

enum : eCode {
    errorNone = 0,
    errorNotOpen = 1,       // the file cannot be opened as a database
    errorNotTzb = 2,        // the file is no building-services database of a known format
    errorNotFound = 3,      // no such item, part type or name
    errorNotPositioned = 4, // a query before a successful Go... call
};

// Texts the queries hand out (CP1250).
using vxString = std::string;

// One name of an enumeration: its text and id.
struct TNameStruct {
    const char* name;
    unsigned id;
};
// One route item of an enumeration: the caller's context, the item's index id and type code.
struct TRouteItem {
    void* context;
    unsigned idi;
    unsigned typeCode;
};
// Enumeration callbacks: 0 stops, 1 goes on.
using NameCallback = int (*)(const TNameStruct& name, void* context);
using DimensionCallback = int (*)(const char* dn, void* context);
using RouteItemCallback = int (*)(const TRouteItem& item);

class Database {
  public:
    // A new object for the database file `path`; null for a null or empty
    // path, or when `mustExist` is set and there is no such file or its
    // folder may not be entered (no empty database is ever made then). The file is not read until Open.
    static Database* openDatabase(const char* path, bool mustExist);
    // Closes and frees an object made by openDatabase; null does nothing.
    static void deleteDatabase(Database* database);
    // Encodes entity lists for the building-services manager into `bytes`
    // (grown with realloc; the holder frees it with free): the text "VXRB1"
    // and a NUL, then per list each node as its group code, '=', its value
    // and a NUL, and a NUL after the list. Values: texts as they are, whole
    // numbers in decimal, reals with 17 significant digits ("%.17g"), points
    // as x,y,z, binary chunks and handles in upper-case hexadecimal; nodes of
    // codes without a value type are left out. No lists write nothing. 0, or
    // errorNotOpen when memory runs out (the bytes then as they were).
    static eCode convertRbArray(const resbuf_16* const* lists, int count, vxmodule::ByteBlock& bytes);

    // Opens the file for reading and checks that it is a building-services
    // database: 0 when it is open and usable, else errorNotOpen (also when
    // another process holds the file locked for longer than a few seconds,
    // a writer's unfinished journal lies beside it, or the user may not read it)
    // or errorNotTzb (no known format, or no table of items with the columns
    // the queries read). The file is never changed.
    virtual eCode Open() = 0;
    // Whether the library may show its own message boxes for errors; this
    // library reports errors through results only, whatever the setting.
    virtual void EnableExceptionMessaging(bool enable) = 0;
    // The path as given to openDatabase.
    virtual const char* GetPathName() const = 0;

    // The catalogue. Go... calls position the object on an item (by element
    // id or index id) or a part type; the queries read the positioned one
    // (errorNotPositioned before, errorNotFound after a failed Go...). A
    // database without a catalogue answers errorNotFound to every call.
    virtual eCode GoIndexID(const char* id) { return (void)id, errorNotFound; }
    virtual eCode GoIndexIDI(unsigned idi) { return (void)idi, errorNotFound; }
    virtual eCode GetIndexIDI(unsigned& idi) { return (void)idi, errorNotFound; }
    virtual eCode GetIndexID(vxString& id) { return (void)id, errorNotFound; }
    // The item's description.
    virtual eCode GetIndexText(vxString& text) { return (void)text, errorNotFound; }
    // Property lines separated by "\n": 2 name, 3 dimension path, 8 angle in degrees.
    virtual eCode GetItemsProperties(vxString& text) { return (void)text, errorNotFound; }
    // One point set per variant: a count line, then four lines a point (path, two flags, kind).
    virtual eCode GetItemsPoints(vxString& text) { return (void)text, errorNotFound; }
    // One line a parameter: tag|caption|part-type id.
    virtual eCode GetParmsParams(vxString& text) { return (void)text, errorNotFound; }
    virtual eCode GetIndexLayer(vxString& layer) { return (void)layer, errorNotFound; }
    virtual eCode GoPartypeIDI(unsigned id) { return (void)id, errorNotFound; }
    virtual eCode GetPartypeStatus(unsigned& status) { return (void)status, errorNotFound; }
    // The name of a part type ("TYPE") or property ("PROP") by id.
    virtual eCode GetNamesNameing(const char* category, unsigned id, vxString& name) {
        return (void)category, (void)id, (void)name, errorNotFound;
    }
    // Every name of a category ("PROD": the product routes) in id order.
    virtual eCode EnumNames(const char* category, NameCallback callback, void* context, bool unused) {
        return (void)category, (void)callback, (void)context, (void)unused, errorNotFound;
    }
    // Every DN of a route in one material.
    virtual eCode EnumDimensionsForPM(unsigned routeId, const char* material, DimensionCallback callback,
                                      void* context, bool unused) {
        return (void)routeId, (void)material, (void)callback, (void)context, (void)unused, errorNotFound;
    }
    // Every item of the routes in the materials whose type code is one of `typeCodes`.
    virtual eCode EnumRouteItems(const char* const* materials, int materialCount, int reserved,
                                 const unsigned* routeIds, int routeCount, const unsigned* typeCodes,
                                 int typeCount, RouteItemCallback callback, void* context) {
        (void)materials, (void)materialCount, (void)reserved, (void)routeIds, (void)routeCount;
        return (void)typeCodes, (void)typeCount, (void)callback, (void)context, errorNotFound;
    }

    // The category letter the file says it holds ("Z", "E", "T" or "V"), errorNotFound when it names none.
    virtual eCode GetCategory(vxString& category) { return (void)category, errorNotFound; }

  protected:
    virtual ~Database() = default;
};

} // namespace tzbDatabase

// The exported names of the static members, for binding by name.
inline constexpr const char* openDatabaseSymbol = "_ZN11tzbDatabase8Database12openDatabaseEPKcb";
inline constexpr const char* deleteDatabaseSymbol = "_ZN11tzbDatabase8Database14deleteDatabaseEPS0_";
inline constexpr const char* convertRbArraySymbol =
    "_ZN11tzbDatabase8Database14convertRbArrayEPKPK9resbuf_16iRN8vxmodule9ByteBlockE";
