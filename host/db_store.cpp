/*
 * Hands out four databases from one process-wide state that all holder objects share through a
 * reference count. A request passes through database(), which makes sure the library is loaded,
 * returns a database that is already open, or else binds the library's two calls, opens the file
 * and checks its category before keeping it. Holders carry no data of their own, so the pointers
 * they return belong to the shared state and dangle once closeAll has run. GetDatabase reaches the
 * same state by letter through a holder of its own.
 */
#include "host/db_store.h"

#include "common/tzb_database_path.h"
#include "host/bridge.h"
#include "host/errors.h"
#include "host/host_lookup.h"
#include "platform/module/module.h"
#include "platform/msgbox/msgbox.h"
#include "varnadb/tzb_database.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// The position of a letter is its index everywhere: in paths, in databases and in the numbers 0 to
// 3 that databaseZ to databaseV pass on. Reordering one means reordering all.
constexpr char categories[4] = {'Z', 'E', 'T', 'V'};
constexpr const char* libraryName = "varnadb.dll";

using OpenDatabaseFn = tzbDatabase::Database* (*)(const char* path, bool mustExist);
using DeleteDatabaseFn = void (*)(tzbDatabase::Database* database);

// The state every DBPointerStore shares.
struct DatabaseState {
    int references = 0;
    // Kept apart from the count because closeAll can clear the paths while holders remain.
    bool pathsRead = false;
    std::array<std::string, 4> paths;
    std::array<tzbDatabase::Database*, 4> databases{};
    plat::ModuleHandle library = nullptr;
    // Bound by name on first use after each load.
    OpenDatabaseFn openDatabase = nullptr;
    DeleteDatabaseFn deleteDatabase = nullptr;
};
DatabaseState state;

void readPaths() {
    char profile[516] = "";
    GetProfilePath(0, profile, sizeof profile);
    for (int i = 0; i < 4; ++i)
        state.paths[i] = tzbDatabasePath(profile, categories[i]);
    state.pathsRead = true;
}

// The library comes first because a request after closeAll has to load it, and with it the paths,
// before a path is used. A failure leaves the slot null, so the next request tries the whole
// opening again.
tzbDatabase::Database* database(int i) {
    if (!DBPointerStore::loadLibrary())
        return nullptr;
    if (state.databases[i])
        return state.databases[i];
    if (!state.openDatabase)
        state.openDatabase =
            reinterpret_cast<OpenDatabaseFn>(plat::moduleSymbol(state.library, openDatabaseSymbol));
    if (!state.deleteDatabase)
        state.deleteDatabase =
            reinterpret_cast<DeleteDatabaseFn>(plat::moduleSymbol(state.library, deleteDatabaseSymbol));
    if (!state.openDatabase || !state.deleteDatabase)
        return nullptr; // a library without the calls is no database library
    const char* path = state.paths[i].c_str();
    tzbDatabase::Database* db = state.openDatabase(path, true);
    if (!db) {
        DBPointerStore::openErrorBox(path);
        return nullptr;
    }
    // Another letter's database in this one's place would be read as a catalogue it is not.
    tzbDatabase::vxString category;
    // A category that can be read must equal the slot's letter; a failed GetCategory does not
    // reject the file by itself.
    if (db->Open() != 0 ||
        (db->GetCategory(category) == tzbDatabase::errorNone && category != std::string(1, categories[i]))) {
        // The object came from the library, so the library's own call deletes it.
        state.deleteDatabase(db);
        return nullptr;
    }
    db->EnableExceptionMessaging(false);
    state.databases[i] = db;
    return db;
}

} // namespace

DBPointerStore::DBPointerStore() {
    // The old count decides: the first holder sees 0 and reads the paths, a second sees 1 and does
    // not.
    if (state.references++ == 0)
        readPaths();
}

DBPointerStore::~DBPointerStore() {
    if (--state.references == 0)
        closeAll();
}

tzbDatabase::Database* DBPointerStore::databaseZ() {
    return database(0);
}
tzbDatabase::Database* DBPointerStore::databaseE() {
    return database(1);
}
tzbDatabase::Database* DBPointerStore::databaseT() {
    return database(2);
}
tzbDatabase::Database* DBPointerStore::databaseV() {
    return database(3);
}

void DBPointerStore::closeAll() {
    // Databases go before the library, since the call that deletes them lives in it. The count
    // stays untouched, so remaining holders can go on asking.
    for (auto& db : state.databases) {
        if (db && state.deleteDatabase)
            state.deleteDatabase(db);
        db = nullptr;
    }
    if (state.library)
        plat::freeModule(state.library);
    state.library = nullptr;
    // These addresses are void once the library is unloaded; null makes database() bind them anew.
    state.openDatabase = nullptr;
    state.deleteDatabase = nullptr;
    for (auto& p : state.paths)
        p.clear();
    state.pathsRead = false;
}

bool DBPointerStore::loadLibrary() {
    if (state.library)
        return true;
    state.library = LoadLibraryBesideHost(libraryName);
    if (!state.library) {
        std::string text = OwnResCString(IDS_DATABASE_LIBRARY_MISSING);
        err_message(text.c_str());
        return false;
    }
    // closeAll forgets the paths; a holder that outlived it reads them again.
    if (!state.pathsRead && state.references > 0)
        readPaths();
    return true;
}

void DBPointerStore::openErrorBox(const char* path) {
    // The companion's texts, also while the module asking has its own resources current.
    std::string format = OwnResCString(IDS_DATABASE_OPEN_FAILED);
    std::string caption = OwnResCString(IDS_DATABASE_OPEN_CAPTION);
    // The first call only measures. With a result of 10 bytes, n is 10, the string gets 10
    // characters and the second call may write 11, the last being the NUL.
    int n = std::snprintf(nullptr, 0, format.c_str(), path);
    std::string text(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0)
        std::snprintf(text.data(), text.size() + 1, format.c_str(), path);
    plat::messageBox(acadMainWindow, text.c_str(), caption.c_str(), plat::MB_OK | plat::MB_ICONERROR);
}

// The pointer refers to the shared string, so it holds only until the paths are cleared or read
// again.
const char* DBPointerStore::pathOf(char category) {
    for (int i = 0; i < 4; ++i)
        if (categories[i] == category)
            return state.paths[i].c_str();
    return "";
}

bool DBPointerStore::libraryLoaded() {
    return state.library != nullptr;
}

extern "C" tzbDatabase::Database* GetDatabase(int category) {
    // Built on the first call and kept until the program exits, so after that call the other
    // holders' destructors no longer bring the count to zero.
    static DBPointerStore store;
    // 0x15A masks to 0x5A, the letter Z; likewise 0x100 masks to 0 and closes everything.
    switch (category & 0xFF) {
    case 'Z':
        return store.databaseZ();
    case 'E':
        return store.databaseE();
    case 'T':
        return store.databaseT();
    case 'V':
        return store.databaseV();
    case 0:
        DBPointerStore::closeAll();
        return nullptr;
    default:
        return nullptr;
    }
}
