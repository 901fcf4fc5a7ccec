/*
 * Answers catalogue queries from a read-only SQLite file of building-services elements, behind an
 * interface whose objects are made and freed in this library. Open must succeed first: it
 * connects, then checks the format and the columns the queries need. After that a caller positions
 * the object on an item or a part type, and the getters read from that position; the name lookups
 * and enumerations need none. Texts are CP1250 outside and UTF-8 in the file, so they are
 * converted on the way in and out. Failures come back as error codes.
 */
#include "varnadb/tzb_database.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/sqlite/sqlite.h"
#include "platform/text/cp1250.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#define VARNADB_EXPORT __attribute__((visibility("default")))

namespace tzbDatabase {
namespace {

// Compared as text with the `format` row of `info`; a file with another value, or without the row,
// is refused as errorNotTzb.
constexpr const char* knownFormat = "1";
// How long an open waits for another process's lock on the file.
constexpr int busyTimeoutMs = 5000;

// Holds two independent positions, one for items and one for part types, with -1 meaning none.
// Moving one leaves the other alone, and Open clears both.
class SqliteDatabase final : public Database {
  public:
    explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}

    eCode Open() override {
        // Opening again starts afresh: the earlier connection and both positions go first, so a
        // failed second Open cannot leave the object answering from the first.
        db_.close();
        item_ = partype_ = -1;
        tried_ = false;
        // Only read here: a read-only file, folder or share opens, and the
        // user's file is left as it is (no journal mode switch).
        // Refused as the file's access list would refuse it, also for root.
        if (plat::fs::readDenied(path_))
            return errorNotOpen;
        plat::sqlite::OpenOptions options;
        options.create = false;
        options.readOnly = true;
        options.busyTimeoutMs = busyTimeoutMs;
        if (!db_.open(plat::fs::resolve(path_), options))
            return errorNotOpen;
        // Both checks run their statements inside helper functions, so these have ended by the
        // time the connection is closed below.
        if (!hasKnownFormat() || !hasItems()) {
            db_.close(); // after the statement's end
            return errorNotTzb;
        }
        return errorNone;
    }
    void EnableExceptionMessaging(bool enable) override { messaging_ = enable; }
    eCode GetCategory(vxString& category) override {
        plat::sqlite::Statement st(db_, "SELECT value FROM info WHERE key = 'category'");
        if (!st.ok() || st.step() != plat::sqlite::Statement::Step::row)
            return errorNotFound;
        category = plat::text::utf8ToCp1250(st.text(0));
        return errorNone;
    }
    const char* GetPathName() const override { return path_.c_str(); }

    // An element id comes in as CP1250 and is converted before it is bound; a null id is looked up
    // as an empty text.
    eCode GoIndexID(const char* id) override {
        return position("SELECT idi FROM items WHERE id = ?1", [&](Statement& st) { st.bind(1, utf8(id)); });
    }
    eCode GoIndexIDI(unsigned idi) override {
        return position("SELECT idi FROM items WHERE idi = ?1",
                        [&](Statement& st) { st.bind(1, static_cast<std::int64_t>(idi)); });
    }
    // Answered from the stored position without a query, since the index id is what the position
    // consists of.
    eCode GetIndexIDI(unsigned& idi) override {
        if (item_ < 0)
            return positionError();
        idi = static_cast<unsigned>(item_);
        return errorNone;
    }
    eCode GetIndexID(vxString& id) override { return column("SELECT id FROM items WHERE idi = ?1", id); }
    eCode GetIndexText(vxString& text) override {
        return column("SELECT text FROM items WHERE idi = ?1", text);
    }
    eCode GetItemsProperties(vxString& text) override {
        return column("SELECT properties FROM items WHERE idi = ?1", text);
    }
    eCode GetItemsPoints(vxString& text) override {
        return column("SELECT points FROM items WHERE idi = ?1", text);
    }
    eCode GetParmsParams(vxString& text) override {
        return column("SELECT params FROM items WHERE idi = ?1", text);
    }
    eCode GetIndexLayer(vxString& layer) override {
        return column("SELECT layer FROM items WHERE idi = ?1", layer);
    }
    eCode GoPartypeIDI(unsigned id) override {
        // Cleared before the lookup, so after a failed call GetPartypeStatus answers
        // errorNotPositioned. Items differ: they remember the attempt and answer errorNotFound.
        partype_ = -1;
        Statement st(db_, "SELECT status FROM partypes WHERE id = ?1");
        if (!st.ok())
            return errorNotFound;
        st.bind(1, static_cast<std::int64_t>(id));
        if (st.step() != Statement::Step::row)
            return errorNotFound;
        // The status itself is kept, not the part type's id, which spares GetPartypeStatus a
        // second query. As -1 stands for "none", statuses have to be zero or more.
        partype_ = st.i64(0);
        return errorNone;
    }
    eCode GetPartypeStatus(unsigned& status) override {
        if (partype_ < 0)
            return errorNotPositioned;
        status = static_cast<unsigned>(partype_);
        return errorNone;
    }
    eCode GetNamesNameing(const char* category, unsigned id, vxString& name) override {
        Statement st(db_, "SELECT name FROM names WHERE category = ?1 AND id = ?2");
        if (!category || !st.ok())
            return errorNotFound;
        st.bind(1, utf8(category)).bind(2, static_cast<std::int64_t>(id));
        if (st.step() != Statement::Step::row)
            return errorNotFound;
        name = plat::text::utf8ToCp1250(st.text(0));
        return errorNone;
    }
    eCode EnumNames(const char* category, NameCallback callback, void* context, bool) override {
        Statement st(db_, "SELECT id, name FROM names WHERE category = ?1 ORDER BY id");
        if (!category || !callback || !st.ok())
            return errorNotFound;
        st.bind(1, utf8(category));
        while (st.step() == Statement::Step::row) {
            // The converted text lives for this one round of the loop; a callback that wants to
            // keep the name must copy it.
            const std::string name = plat::text::utf8ToCp1250(st.text(1));
            if (!callback({name.c_str(), static_cast<unsigned>(st.i64(0))}, context))
                break;
        }
        return errorNone;
    }
    // Many pieces can share a size, so the rows are grouped to give each size once. They come in
    // the order of their lowest index id, not as texts, which would put "110" before "32". Pieces
    // with an empty size are left out.
    eCode EnumDimensionsForPM(unsigned routeId, const char* material, DimensionCallback callback,
                              void* context, bool) override {
        Statement st(db_,
                     "SELECT dn FROM items WHERE route = ?1 AND material = ?2 AND type = ?3 AND dn <> '' "
                     "GROUP BY dn ORDER BY min(idi)");
        if (!material || !callback || !st.ok())
            return errorNotFound;
        st.bind(1, static_cast<std::int64_t>(routeId)).bind(2, utf8(material)).bind(3, pipePieceType);
        while (st.step() == Statement::Step::row) {
            const std::string dn = plat::text::utf8ToCp1250(st.text(0));
            if (!callback(dn.c_str(), context))
                break;
        }
        return errorNone;
    }
    eCode EnumRouteItems(const char* const* materials, int materialCount, int, const unsigned* routeIds,
                         int routeCount, const unsigned* typeCodes, int typeCount, RouteItemCallback callback,
                         void* context) override {
        // A null array is accepted as long as its count is 0; the loops then make no round and the
        // call succeeds without a callback.
        if (!callback || (materialCount > 0 && !materials) || (routeCount > 0 && !routeIds) ||
            (typeCount > 0 && !typeCodes))
            return errorNotFound;
        // One literal statement, run for every route, material and type asked for.
        for (int r = 0; r < routeCount; ++r)
            for (int m = 0; m < materialCount; ++m)
                for (int t = 0; t < typeCount; ++t) {
                    // Results come grouped by route, then material, then type in the order the
                    // caller listed them, and by index id within a group. A pair of arrays with 2
                    // materials and 3 types makes 6 runs for a route.
                    Statement st(db_, "SELECT idi, type FROM items WHERE route = ?1 AND material = ?2 "
                                      "AND type = ?3 ORDER BY idi");
                    // A null material is noticed when its turn comes, so items of earlier
                    // combinations may already have gone to the callback before errorNotFound is
                    // returned.
                    if (!st.ok() || !materials[m])
                        return errorNotFound;
                    st.bind(1, static_cast<std::int64_t>(routeIds[r]))
                        .bind(2, utf8(materials[m]))
                        .bind(3, static_cast<std::int64_t>(typeCodes[t]));
                    // The caller's context travels inside the item, as this callback has no
                    // separate parameter for it. A 0 from it leaves all three loops at once and
                    // still counts as success.
                    while (st.step() == Statement::Step::row)
                        if (!callback({context, static_cast<unsigned>(st.i64(0)),
                                       static_cast<unsigned>(st.i64(1))}))
                            return errorNone;
                }
        return errorNone;
    }

  private:
    using Statement = plat::sqlite::Statement;
    // Route parts of type 387 are the pipe pieces that give a route its sizes.
    static constexpr std::int64_t pipePieceType = 387;

    static std::string utf8(const char* text) { return plat::text::cp1250ToUtf8(text ? text : ""); }

    // Tells "no Go... call yet" from "the last Go... call found nothing"; used when item_ is
    // negative.
    eCode positionError() const { return tried_ ? errorNotFound : errorNotPositioned; }

    // Positions on the item the statement finds (its first column the index id).
    template <typename Bind> eCode position(plat::sqlite::Sql sql, Bind bind) {
        // The old position is dropped and the attempt noted before anything can fail, so each
        // error return below leaves the object on no item and the getters answer errorNotFound.
        item_ = -1;
        tried_ = true;
        Statement st(db_, sql);
        if (!st.ok())
            return errorNotFound;
        bind(st);
        if (st.step() != Statement::Step::row)
            return errorNotFound;
        // The index id is taken from the row found, so both ways of positioning end in the same
        // state and the column queries need just this one key.
        item_ = st.i64(0);
        return errorNone;
    }
    // One text column of the positioned item.
    eCode column(plat::sqlite::Sql sql, vxString& out) {
        // Checked before the statement is prepared. `out` is assigned on success alone, so a
        // caller's text stays as it was after an error.
        if (item_ < 0)
            return positionError();
        Statement st(db_, sql);
        if (!st.ok())
            return errorNotFound;
        st.bind(1, item_);
        if (st.step() != Statement::Step::row)
            return errorNotFound;
        out = plat::text::utf8ToCp1250(st.text(0));
        return errorNone;
    }

    // Without it every element would be unknown, and a picked selection
    // would read as one without building-services elements.
    bool hasItems() {
        // Preparing the statement is the whole test: SQLite rejects it when the table or one of
        // the columns is missing. No row is read, so an empty items table passes. A column that a
        // new query reads has to be added here too.
        plat::sqlite::Statement st(db_, "SELECT idi, id, text, layer, properties, params, points, route, "
                                        "material, dn, type FROM items LIMIT 0");
        return st.ok();
    }

    bool hasKnownFormat() {
        plat::sqlite::Statement st(db_, "SELECT value FROM info WHERE key = 'format'");
        // The step has to reach a row before the text is read; a table that prepares but cannot be
        // read fails at this point.
        return st.ok() && st.step() == plat::sqlite::Statement::Step::row && st.text(0) == knownFormat;
    }

    // Kept as the caller gave it, for GetPathName; Open resolves it anew each time.
    std::string path_;
    plat::sqlite::Database db_;
    bool messaging_ = true;
    std::int64_t item_ = -1;    // the positioned item's index id
    bool tried_ = false;        // a Go... call was made
    std::int64_t partype_ = -1; // the positioned part type's status
};

} // namespace

// With mustExist false an object is made even for a missing file, and the failure shows in Open
// instead. The caller owns the result and gives it back through deleteDatabase.
VARNADB_EXPORT Database* Database::openDatabase(const char* path, bool mustExist) {
    if (!path || !*path)
        return nullptr;
    std::error_code ec;
    const std::filesystem::path file = plat::fs::resolve(path);
    // A file in a folder the user may not enter cannot be found, also by root.
    if (mustExist &&
        (plat::fs::readDeniedNative(file.parent_path()) || !std::filesystem::is_regular_file(file, ec)))
        return nullptr;
    return new (std::nothrow) SqliteDatabase(path);
}

VARNADB_EXPORT void Database::deleteDatabase(Database* database) {
    // The base destructor is protected, so clients cannot delete the object themselves; being
    // virtual, it destroys the SQLite object and its connection as well. Deleting null does
    // nothing.
    delete database;
}

} // namespace tzbDatabase
