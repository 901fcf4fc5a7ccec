// The registry over one SQLite store a runtime root, shared live between
// processes, in this order:
//   the connection of a runtime root, one operation's hold on it and the
//     write transaction; names folded as the platform folds them, paths split
//     and redirected for the 32-bit view; the change marks that wake watches;
//   Key: opening and creating keys below a hive or an open key, values of
//     every type (strings, little-endian integers, multi-strings), deleting
//     keys and trees, enumerating, counting;
//   ChangeWatch: arming, re-arming, asking and waiting;
//   where the store lies.

#include "platform/registry/registry.h"

#include "platform/fs/path.h"
#include "platform/os/os.h"
#include "platform/runtime/runtime.h"
#include "platform/sqlite/sqlite.h"
#include "platform/text/cp1250.h"
#include "platform/text/endian.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace stdfs = std::filesystem;

namespace plat::reg {

// One open database of a runtime root. Every use holds `mu`.
struct Connection {
    sqlite::Database db;
    std::mutex mu;
    stdfs::path dbFile;
    stdfs::path changeFile;
    int changeFd = -1;
    // Device and inode of the database file as it was opened. They let currentConnection tell this
    // file from a new one at the same path.
    dev_t dev = 0;
    ino_t ino = 0;

    ~Connection() {
        if (changeFd >= 0)
            ::close(changeFd);
    }

    // Wakes every watch of this root (after a commit).
    void touch() {
        if (changeFd >= 0) {
            char b = 1;
            // Rewriting the same byte keeps the file one byte long and still raises IN_MODIFY. The
            // content means nothing; watches look up in the database what changed.
            os::retry([&] { return ::pwrite(changeFd, &b, 1, 0); });
        }
    }
};

namespace {

// However long another process holds the store locked, an operation ends
// within this (a start-up once waited minutes for a lock held 20 s).
constexpr auto operationTimeout = std::chrono::seconds(5);

// The connection held for one operation: every wait for another process's
// lock in it shares one deadline.
class Operation {
  public:
    // The mutex is taken first, so the five seconds start when this thread owns the connection and
    // time spent waiting for another thread does not use them up.
    explicit Operation(Connection& c) : c_(c), lock_(c.mu) {
        c.db.setDeadline(std::chrono::steady_clock::now() + operationTimeout);
    }
    // The members are destroyed after this body, so the deadline is cleared while the mutex is
    // still held and the next operation's deadline cannot be wiped.
    ~Operation() { c_.db.clearDeadline(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

  private:
    Connection& c_;
    // The mutex is not recursive: code that holds an Operation must not make a second one on the
    // same connection. Helpers such as keyExists, childId and markChange therefore expect the
    // caller to hold it.
    std::lock_guard<std::mutex> lock_;
};

// Both ids must match the rows the schema inserts, since path walks start from them without a
// lookup.
constexpr std::int64_t kRootCurrentUser = 1;
constexpr std::int64_t kRootLocalMachine = 2;
// Counted in CP1250 bytes, one to a character, before the conversion to UTF-8, which can make the
// stored name longer.
constexpr size_t kMaxKeyName = 255;

// This runs at each opening, so every statement must leave an existing store as it is. Parent 0
// marks a hive root. The unique indexes on the folded names make two spellings of one name the
// same key or value. AUTOINCREMENT keeps value ids rising, so ordering by id gives the order of
// creation. The four generation columns are filled by markChange and compared by ChangeWatch.
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta(name, value) VALUES('generation', 0);
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  value_gen INTEGER NOT NULL DEFAULT 0,
  name_gen INTEGER NOT NULL DEFAULT 0,
  tree_value_gen INTEGER NOT NULL DEFAULT 0,
  tree_name_gen INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES
  (1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),
  (2, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, fold);
)sql";

using sqlite::Statement;
using Step = sqlite::Statement::Step;

// A write transaction that wakes the watches when it commits.
class WriteTxn {
  public:
    // Make this after the Operation, so that beginning the transaction falls under its mutex and
    // deadline. Beginning can fail, hence the check of active() before the first statement.
    explicit WriteTxn(Connection& c) : c_(c), txn_(c.db) {}
    bool active() const { return txn_.active(); }
    bool commit() {
        if (!txn_.commit())
            return false;
        // The touch must follow the commit: a watch woken earlier would read the old generations,
        // find nothing new and go back to sleep.
        c_.touch();
        return true;
    }

  private:
    Connection& c_;
    sqlite::Transaction txn_;
};

std::string utf8Name(std::string_view cp) {
    return text::cp1250ToUtf8(cp);
}
// Folding works on the CP1250 bytes, so it comes before the conversion. Each lookup and insert by
// name has to use this same form, or the fold columns would not match.
std::string utf8Fold(std::string_view cp) {
    return text::cp1250ToUtf8(fs::foldCase(cp));
}

// Returns null when the store cannot be used at all. A store that is readable but not writable is
// accepted if the schema is already there.
std::shared_ptr<Connection> openConnection(const stdfs::path& folder) {
    auto c = std::make_shared<Connection>();
    c->dbFile = folder / "registry.db";
    c->changeFile = folder / "changed";
    if (!c->db.open(c->dbFile, sqlite::OpenOptions{.busyTimeoutMs = static_cast<int>(
                                                       std::chrono::milliseconds(operationTimeout).count())}))
        return nullptr;
    bool writable = false;
    {
        // The schema and the fallback read share one deadline, so a locked store does not cost the
        // time-out twice.
        Operation op(*c);
        {
            // The inner block ends the failed write transaction before the fallback query runs.
            sqlite::Transaction txn(c->db);
            writable = txn.active() && c->db.exec(kSchema) && txn.commit();
        }
        if (!writable) {
            // A store that can be read but not written still serves its readers
            // (writes then fail); it must hold the schema already.
            Statement s(c->db, "SELECT value FROM meta WHERE name = 'generation'");
            if (s.step() != Step::row)
                return nullptr;
        }
    }
    c->changeFd = ::open(c->changeFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A read-only store may have a change file that can be opened for reading only. With none at
    // all the connection still serves reads, but a watch cannot be armed on it.
    if (c->changeFd < 0 && !writable)
        c->changeFd = ::open(c->changeFile.c_str(), O_RDONLY | O_CLOEXEC);
    // A writable store without its change file is refused, because commits through it would wake
    // nobody.
    if (c->changeFd < 0 && writable)
        return nullptr;
    struct stat st;
    if (::stat(c->dbFile.c_str(), &st) != 0)
        return nullptr;
    c->dev = st.st_dev;
    c->ino = st.st_ino;
    return c;
}

// The connection of the current runtime root; a root whose database was
// removed (a test's root, gone) gets a fresh one. Only the last root used is
// kept open by the cache; others live while their keys and watches do, so a
// program that goes through many roots does not collect open databases.
std::shared_ptr<Connection> currentConnection() {
    // Held through the opening as well, so two threads asking for the same root do not open it
    // twice.
    static std::mutex cacheMutex;
    static std::map<std::string, std::weak_ptr<Connection>> cache;
    // The map holds weak pointers and this one strong one. After root A and then root B, B stays
    // open here, while A closes as soon as no key or watch uses it.
    static std::shared_ptr<Connection> last;
    stdfs::path folder = runtimeDir("registry");
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto it = cache.find(folder.native());
    if (it != cache.end()) {
        if (auto c = it->second.lock()) {
            struct stat st;
            // The path alone is not enough: a database deleted and created again has the same name
            // but another inode, and the cached connection would still work on the deleted file.
            if (::stat(c->dbFile.c_str(), &st) == 0 && st.st_dev == c->dev && st.st_ino == c->ino) {
                last = c;
                return c;
            }
        }
        // Keys and watches on the old connection keep it alive; dropping the entry just stops new
        // callers from getting it.
        cache.erase(it);
    }
    // Clears the entries of roots whose connections have closed, so the map does not grow with
    // each root ever used.
    for (auto i = cache.begin(); i != cache.end();)
        i = i->second.expired() ? cache.erase(i) : std::next(i);
    auto c = openConnection(folder);
    if (c) {
        cache[folder.native()] = c;
        last = c;
    }
    return c;
}

std::int64_t rootId(Hive h) {
    // Anything but LocalMachine lands in the current user's hive.
    return h == Hive::LocalMachine ? kRootLocalMachine : kRootCurrentUser;
}

Error splitPath(std::string_view p, std::vector<std::string>& out) {
    while (!p.empty() && p.front() == '\\')
        p.remove_prefix(1);
    while (!p.empty() && p.back() == '\\')
        p.remove_suffix(1);
    if (p.empty())
        return errorSuccess;
    size_t i = 0;
    for (;;) {
        size_t j = p.find('\\', i);
        std::string_view part = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        // An empty part can come only from a doubled backslash inside the path, as in A\\B, since
        // the outer ones are gone.
        if (part.empty() || part.size() > kMaxKeyName)
            return errorInvalidParameter;
        out.emplace_back(part);
        if (j == std::string_view::npos)
            break;
        i = j + 1;
    }
    return errorSuccess;
}

// The 32-bit view of HKLM\Software is HKLM\Software\WOW6432Node.
void redirect(Hive hive, bool view32, std::vector<std::string>& comps) {
    // Software\X becomes Software\WOW6432Node\X, and Software alone becomes the node itself. Other
    // keys, and the current user's hive, are the same in both views.
    if (!view32 || hive != Hive::LocalMachine || comps.empty())
        return;
    if (!fs::equalsNoCase(comps[0], "Software"))
        return;
    // A stored path of a 32-bit key already holds the node. Without this check a second pass, as
    // for each subkey opened from it, would insert the node again.
    if (comps.size() >= 2 && fs::equalsNoCase(comps[1], "WOW6432Node"))
        return;
    comps.insert(comps.begin() + 1, "WOW6432Node");
}

bool keyExists(Connection& c, std::int64_t id) {
    // The schema inserts the hive roots and no function here deletes them, so they need no query.
    if (id == kRootCurrentUser || id == kRootLocalMachine)
        return true;
    Statement s(c.db, "SELECT 1 FROM keys WHERE id = ?1");
    return s.bind(1, id).step() == Step::row;
}

// Child id and stored name; 0 when missing, -1 on a database failure.
std::int64_t childId(Connection& c, std::int64_t parent, const std::string& comp, std::string* storedName) {
    Statement s(c.db, "SELECT id, name FROM keys WHERE parent = ?1 AND fold = ?2");
    // The match is on the folded name, so SOFTWARE finds a key stored as Software, and the stored
    // spelling is handed back.
    s.bind(1, parent).bind(2, utf8Fold(comp));
    Step r = s.step();
    if (r == Step::done)
        return 0;
    if (r != Step::row)
        return -1;
    if (storedName)
        *storedName = text::utf8ToCp1250(s.text(1));
    return s.i64(0);
}

std::int64_t generation(Connection& c) {
    Statement s(c.db, "SELECT value FROM meta WHERE name = 'generation'");
    // Generations start at 0 and rise, which leaves -1 free to mean a failed read.
    return s.step() == Step::row ? s.i64(0) : -1;
}

// Records a change of values (or of subkey names) of key `id` for the watches:
// a new generation on the key and, for subtree watches, on it and every ancestor.
bool markChange(Connection& c, std::int64_t id, bool names) {
    // Call this inside a write transaction. Reading the counter and writing it back must be one
    // step, or two processes could hand out the same generation and a watch could miss one of the
    // changes.
    std::int64_t gen = generation(c);
    if (gen < 0)
        return false;
    ++gen;
    {
        Statement s(c.db, "UPDATE meta SET value = ?1 WHERE name = 'generation'");
        if (s.bind(1, gen).step() != Step::done)
            return false;
    }
    if (names) {
        // The recursion starts at the key and climbs through the parents, stopping at the hive
        // root, whose parent is 0. Every row on the way gets the new tree generation, and the CASE
        // gives the key alone a new name_gen. With the counter at 7 and a subkey added to A\B, B
        // gets 8 in both columns, while A and the root get 8 in tree_name_gen only.
        Statement s(
            c.db,
            "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL SELECT k.parent FROM keys k JOIN up ON k.id = "
            "up.id "
            "WHERE k.parent <> 0) "
            "UPDATE keys SET tree_name_gen = ?2, name_gen = CASE WHEN id = ?1 THEN ?2 ELSE name_gen END "
            "WHERE id IN up");
        return s.bind(1, id).bind(2, gen).step() == Step::done;
    }
    // The same climb for a change of values, on the two value columns.
    Statement s(
        c.db,
        "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL SELECT k.parent FROM keys k JOIN up ON k.id = up.id "
        "WHERE k.parent <> 0) "
        "UPDATE keys SET tree_value_gen = ?2, value_gen = CASE WHEN id = ?1 THEN ?2 ELSE value_gen END "
        "WHERE id IN up");
    return s.bind(1, id).bind(2, gen).step() == Step::done;
}

// The reverse of splitPath; no components give the empty path of a hive root.
std::string joinPath(const std::vector<std::string>& comps) {
    std::string out;
    for (const auto& c : comps) {
        if (!out.empty())
            out += '\\';
        out += c;
    }
    return out;
}

// Deletes a key, everything below it and their values (not the marking).
bool deleteSubtree(Connection& c, std::int64_t id) {
    {
        // Values go first: their owners are found by walking the key rows, and once those were
        // gone nothing would lead to the values below.
        Statement s(c.db,
                    "WITH RECURSIVE down(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN down ON "
                    "k.parent = down.id) DELETE FROM vals WHERE key IN down");
        if (s.bind(1, id).step() != Step::done)
            return false;
    }
    Statement s(c.db, "WITH RECURSIVE down(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN down ON "
                      "k.parent = down.id) DELETE FROM keys WHERE id IN down");
    return s.bind(1, id).step() == Step::done;
}

} // namespace

// ---- Key ----

Key::~Key() {
    close();
}

Key::Key(Key&& o) noexcept
    : conn_(std::move(o.conn_)), id_(o.id_), hive_(o.hive_), path_(std::move(o.path_)), access_(o.access_),
      view32_(o.view32_) {
    // The moved connection pointer is already null, and a null connection is what the methods take
    // as a closed key.
    o.id_ = 0;
}

Key& Key::operator=(Key&& o) noexcept {
    // Without this test, assigning a key to itself would reach the last line and zero its own id.
    if (this != &o) {
        conn_ = std::move(o.conn_);
        id_ = o.id_;
        hive_ = o.hive_;
        path_ = std::move(o.path_);
        access_ = o.access_;
        view32_ = o.view32_;
        o.id_ = 0;
    }
    return *this;
}

void Key::close() {
    // This can be the last owner, in which case the database and its change descriptor are closed
    // here.
    conn_.reset();
    id_ = 0;
    path_.clear();
    access_ = 0;
}

namespace {

// Walks (and with `create`, makes) the components below a hive root.
// Fills the key on success.
Error walk(Connection& c, Hive hive, std::vector<std::string> comps, bool view32, bool create, bool* created,
           std::int64_t& id, std::string& storedPath) {
    redirect(hive, view32, comps);
    // Declared before the transaction, so the transaction is destroyed first, while the
    // connection's mutex is still held.
    Operation op(c);
    std::optional<WriteTxn> txn;
    // Opening takes no write transaction and so works on a store that can only be read. Creating
    // takes one before the first lookup, so another process cannot add the same key between the
    // lookup and the insert.
    if (create) {
        txn.emplace(c);
        if (!txn->active())
            return errorRegistryIo;
    }
    std::int64_t cur = rootId(hive);
    std::vector<std::string> stored;
    bool madeLast = false;
    for (const auto& comp : comps) {
        std::string name;
        std::int64_t next = childId(c, cur, comp, &name);
        if (next < 0)
            return errorRegistryIo;
        // Reset for each component, so that `created` speaks of the last one alone. An empty path
        // creates nothing and reports false.
        madeLast = false;
        if (next == 0) {
            if (!create)
                return errorFileNotFound;
            Statement s(c.db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
            if (s.bind(1, cur).bind(2, utf8Name(comp)).bind(3, utf8Fold(comp)).step() != Step::done)
                return errorRegistryIo;
            next = c.db.lastInsertRowId();
            // The mark goes on the parent, whose list of subkeys changed. Creating A\B\C where
            // only A exists marks A for B, then B for C.
            if (!markChange(c, cur, true))
                return errorRegistryIo;
            // A new key takes the caller's spelling; an existing one keeps the stored spelling
            // that childId returned.
            name = comp;
            madeLast = true;
        }
        stored.push_back(std::move(name));
        cur = next;
    }
    // The outputs are written after the commit, so a failed create leaves the caller's variables
    // as they were.
    if (txn && !txn->commit())
        return errorRegistryIo;
    if (created)
        *created = madeLast;
    id = cur;
    // The path is kept as walked, with WOW6432Node in it if redirected, and later subkey paths are
    // built on it.
    storedPath = joinPath(stored);
    return errorSuccess;
}

Error openOrCreate(Hive hive, std::vector<std::string> comps, bool view32, bool create, bool* created,
                   const std::shared_ptr<Connection>& conn, std::int64_t& id, std::string& path) {
    // A null connection means that the store could not be opened.
    if (!conn)
        return errorRegistryIo;
    return walk(*conn, hive, std::move(comps), view32, create, created, id, path);
}

} // namespace

Error Key::open(Hive hive, std::string_view subKey, std::uint32_t access, Key& out) {
    return rootSubKey(hive, subKey, access, false, nullptr, out);
}

Error Key::create(Hive hive, std::string_view subKey, std::uint32_t access, Key& out, bool* created) {
    return rootSubKey(hive, subKey, access, true, created, out);
}

Error Key::rootSubKey(Hive hive, std::string_view subKey, std::uint32_t access, bool create, bool* created,
                      Key& out) {
    std::vector<std::string> comps;
    if (Error e = splitPath(subKey, comps))
        return e;
    auto conn = currentConnection();
    std::int64_t id = 0;
    std::string path;
    // From a hive the 64-bit flag needs no test, since the 64-bit view is the default.
    bool view32 = (access & viewWow64_32) != 0;
    if (Error e = openOrCreate(hive, std::move(comps), view32, create, created, conn, id, path))
        return e;
    // From here on nothing fails, so a failed call leaves the key that `out` held open.
    out.close();
    out.conn_ = std::move(conn);
    out.id_ = id;
    out.hive_ = hive;
    out.path_ = std::move(path);
    out.access_ = access;
    out.view32_ = view32;
    return errorSuccess;
}

namespace {

// Components of a path relative to an open key: the key's own stored path first.
Error relativeComps(const std::string& base, std::string_view sub, std::vector<std::string>& comps) {
    // Both calls append to the same list: a base of Software\WOW6432Node and a subkey X\Y give
    // four components. An empty base is a hive root and adds none.
    if (Error e = splitPath(base, comps))
        return e;
    return splitPath(sub, comps);
}

bool viewFor(bool parentView32, std::uint32_t access) {
    // The 64-bit flag wins over both the other flag and the parent's view. With neither flag the
    // subkey inherits the view of its parent.
    if (access & viewWow64_64)
        return false;
    return parentView32 || (access & viewWow64_32) != 0;
}

} // namespace

Error Key::openSub(std::string_view subKey, std::uint32_t access, Key& out) const {
    return subKeyOf(subKey, access, false, nullptr, out);
}

Error Key::createSub(std::string_view subKey, std::uint32_t access, Key& out, bool* created) const {
    // A closed key skips this check, so that subKeyOf reports it as an invalid handle and not as
    // denied access.
    if (conn_ && !(access_ & accessCreateSubKey))
        return errorAccessDenied;
    return subKeyOf(subKey, access, true, created, out);
}

Error Key::subKeyOf(std::string_view subKey, std::uint32_t access, bool create, bool* created,
                    Key& out) const {
    if (!conn_)
        return errorInvalidHandle;
    {
        // The block ends the hold before openOrCreate, because walk makes its own Operation on the
        // same connection and would deadlock on the mutex.
        Operation op(*conn_);
        if (!keyExists(*conn_, id_))
            return errorKeyDeleted;
    }
    std::vector<std::string> comps;
    // The walk starts at the hive root again and goes through the stored path, not from id_.
    if (Error e = relativeComps(path_, subKey, comps))
        return e;
    // The view decides only whether the node is inserted. A WOW6432Node already in the stored path
    // stays there, even when the 64-bit view is asked for.
    bool view32 = viewFor(view32_, access);
    std::int64_t id = 0;
    std::string path;
    auto conn = conn_;
    if (Error e = openOrCreate(hive_, std::move(comps), view32, create, created, conn, id, path))
        return e;
    // Built aside and moved at the end, because `out` may be this very key, whose hive_ and access
    // are still needed until then.
    Key k;
    k.conn_ = std::move(conn);
    k.id_ = id;
    k.hive_ = hive_;
    k.path_ = std::move(path);
    k.access_ = access;
    k.view32_ = view32;
    out = std::move(k);
    return errorSuccess;
}

Error Key::queryValue(std::string_view name, std::uint32_t* type, std::span<std::byte> data,
                      std::uint32_t* size) const {
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessQueryValue))
        return errorAccessDenied;
    Operation op(*conn_);
    Statement s(conn_->db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    Step r = s.bind(1, id_).bind(2, utf8Fold(name)).step();
    // No row has two possible reasons, and the second query tells a missing value from a key that
    // was deleted while this handle was open.
    if (r == Step::done)
        return keyExists(*conn_, id_) ? errorFileNotFound : errorKeyDeleted;
    if (r != Step::row)
        return errorRegistryIo;
    std::span<const std::byte> bytes = s.blobView(1);
    size_t n = bytes.size();
    // Type and size are reported before the buffer is judged, so a caller with too little room
    // learns how much to bring. For a 10-byte value and a 4-byte buffer, size becomes 10, the
    // result is errorMoreData and nothing is copied.
    if (type)
        *type = static_cast<std::uint32_t>(s.i64(0));
    if (size)
        *size = static_cast<std::uint32_t>(n);
    if (data.empty())
        return errorSuccess; // a size query
    if (data.size() < n)
        return errorMoreData;
    // An empty value may come with a null pointer, which memcpy must not be given.
    if (n)
        std::memcpy(data.data(), bytes.data(), n);
    return errorSuccess;
}

// Type and data come from one row read in one step. Asking for the size first and the bytes later
// would let another process change the value in between. Both outputs keep their old contents on
// failure.
Error Key::getValue(std::string_view name, std::uint32_t& type, std::vector<std::byte>& data) const {
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessQueryValue))
        return errorAccessDenied;
    Operation op(*conn_);
    Statement s(conn_->db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    Step r = s.bind(1, id_).bind(2, utf8Fold(name)).step();
    if (r == Step::done)
        return keyExists(*conn_, id_) ? errorFileNotFound : errorKeyDeleted;
    if (r != Step::row)
        return errorRegistryIo;
    type = static_cast<std::uint32_t>(s.i64(0));
    data = s.blob(1);
    return errorSuccess;
}

Error Key::setValue(std::string_view name, std::uint32_t type, std::span<const std::byte> data) {
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessSetValue))
        return errorAccessDenied;
    Connection& c = *conn_;
    Operation op(c);
    WriteTxn txn(c);
    if (!txn.active())
        return errorRegistryIo;
    // Checked inside the write transaction, so the key cannot be deleted by another process before
    // the value is inserted, which would leave a value without a key.
    if (!keyExists(c, id_))
        return errorKeyDeleted;
    {
        // An existing value keeps its place in the enumeration and its spelling.
        Statement s(c.db, "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                          "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        s.bind(1, id_)
            .bind(2, utf8Name(name))
            .bind(3, utf8Fold(name))
            .bind(4, static_cast<std::int64_t>(type));
        s.bindBlob(5, data);
        if (s.step() != Step::done)
            return errorRegistryIo;
    }
    // The mark is committed together with the value, so a watch finds both or neither. Writing the
    // same data again also counts as a change.
    if (!markChange(c, id_, false) || !txn.commit())
        return errorRegistryIo;
    return errorSuccess;
}

Error Key::compareAndSetValue(std::string_view name, std::uint32_t expectedType,
                              std::span<const std::byte> expected, std::uint32_t type,
                              std::span<const std::byte> data, bool& replaced) {
    // Cleared before any return, so errorSuccess with `replaced` false means one thing: the value
    // no longer matched and was left alone.
    replaced = false;
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessQueryValue) || !(access_ & accessSetValue))
        return errorAccessDenied;
    Connection& c = *conn_;
    Operation op(c);
    // The write transaction begins before the comparison. That makes compare and replace one step
    // for all processes, as no other writer gets in between.
    WriteTxn txn(c);
    if (!txn.active())
        return errorRegistryIo;
    if (!keyExists(c, id_))
        return errorKeyDeleted;
    {
        Statement s(c.db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
        Step r = s.bind(1, id_).bind(2, utf8Fold(name)).step();
        // A missing value matches no expectation, not even an empty one, so this call cannot
        // create a value.
        if (r == Step::done)
            return errorFileNotFound;
        if (r != Step::row)
            return errorRegistryIo;
        std::span<const std::byte> now = s.blobView(1);
        // The sizes are compared before the bytes, so memcmp stays within both buffers. The same
        // bytes under another type count as changed.
        if (static_cast<std::uint32_t>(s.i64(0)) != expectedType || now.size() != expected.size() ||
            (!now.empty() && std::memcmp(now.data(), expected.data(), now.size()) != 0))
            return errorSuccess; // changed since the caller read it: theirs stays
    }
    {
        Statement s(c.db, "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND fold = ?2");
        s.bind(1, id_).bind(2, utf8Fold(name)).bind(3, static_cast<std::int64_t>(type));
        s.bindBlob(4, data);
        if (s.step() != Step::done)
            return errorRegistryIo;
    }
    if (!markChange(c, id_, false) || !txn.commit())
        return errorRegistryIo;
    // Set after the commit, so a failed one does not report a replacement.
    replaced = true;
    return errorSuccess;
}

Error Key::deleteValue(std::string_view name) {
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessSetValue))
        return errorAccessDenied;
    Connection& c = *conn_;
    Operation op(c);
    WriteTxn txn(c);
    if (!txn.active())
        return errorRegistryIo;
    if (!keyExists(c, id_))
        return errorKeyDeleted;
    {
        Statement s(c.db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
        if (s.bind(1, id_).bind(2, utf8Fold(name)).step() != Step::done)
            return errorRegistryIo;
    }
    // changes() speaks of the latest statement, so it must be read before markChange runs its own
    // updates.
    if (c.db.changes() == 0)
        return errorFileNotFound;
    if (!markChange(c, id_, false) || !txn.commit())
        return errorRegistryIo;
    return errorSuccess;
}

Error Key::setString(std::string_view name, std::string_view text, std::uint32_t type) {
    std::string bytes(text);
    // The terminating zero is part of the stored value: "ab" takes three bytes and an empty string
    // one. The copy is needed because a string_view need not be followed by a zero.
    bytes += '\0';
    return setValue(name, type, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

Error Key::getString(std::string_view name, std::string& text, std::uint32_t* typeOut) const {
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    if (Error e = getValue(name, type, data))
        return e;
    if (type != typeSz && type != typeExpandSz)
        return errorUnsupportedType;
    const char* p = reinterpret_cast<const char*>(data.data());
    // Bounded by the stored size, because a value written through setValue may lack the zero. Text
    // ends at the first zero: a, b, 0, c reads as "ab".
    text.assign(p, strnlen(p, data.size()));
    if (typeOut)
        *typeOut = type;
    return errorSuccess;
}

namespace {

// Integers are stored little-endian, as the platform stores DWORD and QWORD values.
template <typename T> Error setLittleEndian(Key& key, std::string_view name, std::uint32_t type, T value) {
    std::byte b[sizeof(T)];
    // The byte order is fixed and does not depend on the machine: 0x12345678 as a DWORD is stored
    // as 78 56 34 12.
    text::storeLe(b, value);
    return key.setValue(name, type, b);
}

// Any stored value up to the integer's size is read (a shorter one is zero-extended).
template <typename T> Error getLittleEndian(const Key& key, std::string_view name, T& value) {
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    if (Error e = key.getValue(name, type, data))
        return e;
    // The stored type is not looked at, just the length. For getDword the bytes 01 02 read as
    // 0x0201, while an eight-byte value gives errorMoreData.
    return text::loadLeShort(std::span<const std::byte>(data), value) ? errorSuccess : errorMoreData;
}

} // namespace

Error Key::setDword(std::string_view name, std::uint32_t value) {
    return setLittleEndian(*this, name, typeDword, value);
}

Error Key::getDword(std::string_view name, std::uint32_t& value) const {
    return getLittleEndian(*this, name, value);
}

Error Key::setQword(std::string_view name, std::uint64_t value) {
    return setLittleEndian(*this, name, typeQword, value);
}

Error Key::getQword(std::string_view name, std::uint64_t& value) const {
    return getLittleEndian(*this, name, value);
}

Error Key::setMultiString(std::string_view name, std::span<const std::string> items) {
    std::string bytes;
    // Each item ends with a zero, and one more zero ends the list: "a" and "bc" are stored as a 0
    // b c 0 0, six bytes. An empty list is a single zero. An empty item would read back as the end
    // of the list.
    for (const auto& it : items) {
        bytes += it;
        bytes += '\0';
    }
    bytes += '\0';
    return setValue(name, typeMultiSz, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

Error Key::getMultiString(std::string_view name, std::vector<std::string>& items) const {
    std::uint32_t type = 0;
    std::vector<std::byte> data;
    if (Error e = getValue(name, type, data))
        return e;
    if (type != typeMultiSz)
        return errorUnsupportedType;
    // Cleared after the checks, so a failed call leaves the caller's list as it was.
    items.clear();
    const char* p = reinterpret_cast<const char*>(data.data());
    size_t i = 0;
    while (i < data.size()) {
        // For a 0 b c 0 0 the items start at 0 and 2, and the zero length at 5 ends the loop. Data
        // without the final zeros ends at its size, and the last item is still taken.
        size_t len = strnlen(p + i, data.size() - i);
        if (len == 0)
            break; // the empty item ends the list
        items.emplace_back(p + i, len);
        i += len + 1;
    }
    return errorSuccess;
}

Error Key::deleteSubKey(std::string_view subKey) {
    if (!conn_)
        return errorInvalidHandle;
    std::vector<std::string> comps;
    // The subkey is split on its own first, because once joined to the key's path an empty one
    // could no longer be noticed.
    if (Error e = splitPath(subKey, comps))
        return e;
    if (comps.empty())
        return errorAccessDenied; // a key does not delete itself this way
    std::vector<std::string> full;
    if (Error e = relativeComps(path_, subKey, full))
        return e;
    redirect(hive_, view32_, full);
    Connection& c = *conn_;
    Operation op(c);
    WriteTxn txn(c);
    if (!txn.active())
        return errorRegistryIo;
    if (!keyExists(c, id_))
        return errorKeyDeleted;
    // `parent` trails one step behind `cur`, since the change is marked on the parent after the
    // key's own row is gone. The path has at least one component here, so the loop leaves a real
    // key in it.
    std::int64_t parent = 0, cur = rootId(hive_);
    for (const auto& comp : full) {
        std::int64_t next = childId(c, cur, comp, nullptr);
        if (next < 0)
            return errorRegistryIo;
        if (next == 0)
            return errorFileNotFound;
        parent = cur;
        cur = next;
    }
    {
        // Asked inside the write transaction, so no other process can add a subkey between this
        // answer and the delete.
        Statement s(c.db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        Step r = s.bind(1, cur).step();
        if (r == Step::row)
            return errorAccessDenied; // has subkeys
        if (r != Step::done)
            return errorRegistryIo;
    }
    // The key has no subkeys, so the subtree is this one row, and the call also removes its
    // values.
    if (!deleteSubtree(c, cur) || !markChange(c, parent, true) || !txn.commit())
        return errorRegistryIo;
    return errorSuccess;
}

Error Key::deleteTree(std::string_view subKey) {
    if (!conn_)
        return errorInvalidHandle;
    std::vector<std::string> comps;
    if (Error e = splitPath(subKey, comps))
        return e;
    Connection& c = *conn_;
    Operation op(c);
    WriteTxn txn(c);
    if (!txn.active())
        return errorRegistryIo;
    if (!keyExists(c, id_))
        return errorKeyDeleted;
    if (comps.empty()) {
        // Everything below this key and its values; the key itself stays.
        std::vector<std::int64_t> children;
        {
            // The ids are collected and the query is finished before any row is deleted, so the
            // loop does not read a table it is changing.
            Statement s(c.db, "SELECT id FROM keys WHERE parent = ?1");
            s.bind(1, id_);
            Step r;
            while ((r = s.step()) == Step::row)
                children.push_back(s.i64(0));
            if (r != Step::done)
                return errorRegistryIo;
        }
        for (auto child : children)
            if (!deleteSubtree(c, child))
                return errorRegistryIo;
        {
            Statement s(c.db, "DELETE FROM vals WHERE key = ?1");
            if (s.bind(1, id_).step() != Step::done)
                return errorRegistryIo;
        }
        // Subkeys and values both went, so both kinds of watch must wake. Each call takes its own
        // generation, for example 8 and then 9.
        if (!markChange(c, id_, true) || !markChange(c, id_, false) || !txn.commit())
            return errorRegistryIo;
        return errorSuccess;
    }
    std::vector<std::string> full;
    if (Error e = relativeComps(path_, subKey, full))
        return e;
    redirect(hive_, view32_, full);
    std::int64_t parent = 0, cur = rootId(hive_);
    for (const auto& comp : full) {
        std::int64_t next = childId(c, cur, comp, nullptr);
        if (next < 0)
            return errorRegistryIo;
        if (next == 0)
            return errorFileNotFound;
        parent = cur;
        cur = next;
    }
    // Unlike deleteSubKey this does not ask for subkeys, and they go with the key. Only the parent
    // is marked; a watch on a deleted key notices that its row is missing.
    if (!deleteSubtree(c, cur) || !markChange(c, parent, true) || !txn.commit())
        return errorRegistryIo;
    return errorSuccess;
}

Error Key::enumKey(std::uint32_t index, std::string& name) const {
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessEnumerateSubKeys))
        return errorAccessDenied;
    Operation op(*conn_);
    // The index counts in the order of folded names at the time of the call. With A, B and C,
    // deleting A after reading index 0 moves C to index 1, so a loop that deletes as it goes
    // should keep asking for index 0.
    Statement s(conn_->db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    Step r = s.bind(1, id_).bind(2, static_cast<std::int64_t>(index)).step();
    if (r == Step::row) {
        name = text::utf8ToCp1250(s.text(0));
        return errorSuccess;
    }
    if (r != Step::done)
        return errorRegistryIo;
    // No row means either that the index is past the last subkey or that the key itself is gone.
    return keyExists(*conn_, id_) ? errorNoMoreItems : errorKeyDeleted;
}

Error Key::enumValue(std::uint32_t index, std::string& name, std::uint32_t* type,
                     std::vector<std::byte>* data) const {
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessQueryValue))
        return errorAccessDenied;
    Operation op(*conn_);
    // Ordered by id, the order in which the values were first written. setValue updates an
    // existing row in place, so a rewrite does not move a value.
    Statement s(conn_->db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    Step r = s.bind(1, id_).bind(2, static_cast<std::int64_t>(index)).step();
    if (r == Step::row) {
        name = text::utf8ToCp1250(s.text(0));
        if (type)
            *type = static_cast<std::uint32_t>(s.i64(1));
        if (data)
            *data = s.blob(2);
        return errorSuccess;
    }
    if (r != Step::done)
        return errorRegistryIo;
    return keyExists(*conn_, id_) ? errorNoMoreItems : errorKeyDeleted;
}

Error Key::countSubKeysAndValues(std::uint32_t& subKeys, std::uint32_t& values) const {
    if (!conn_)
        return errorInvalidHandle;
    if (!(access_ & accessQueryValue))
        return errorAccessDenied;
    Operation op(*conn_);
    // A deleted key has to be caught here, because the counts below would answer 0 and 0 for it
    // without an error.
    if (!keyExists(*conn_, id_))
        return errorKeyDeleted;
    // One statement gives both counts, so they describe the same moment.
    Statement s(
        conn_->db,
        "SELECT (SELECT count(*) FROM keys WHERE parent = ?1), (SELECT count(*) FROM vals WHERE key = ?1)");
    if (s.bind(1, id_).step() != Step::row)
        return errorRegistryIo;
    subKeys = static_cast<std::uint32_t>(s.i64(0));
    values = static_cast<std::uint32_t>(s.i64(1));
    return errorSuccess;
}

// ---- ChangeWatch ----

ChangeWatch::~ChangeWatch() {
    closeFd();
}

ChangeWatch::ChangeWatch(ChangeWatch&& o) noexcept
    : conn_(std::move(o.conn_)), fd_(std::exchange(o.fd_, -1)), id_(o.id_), subtree_(o.subtree_),
      filter_(o.filter_), baseline_(o.baseline_), signalled_(o.signalled_) {}

ChangeWatch& ChangeWatch::operator=(ChangeWatch&& o) noexcept {
    if (this != &o) {
        // Releases this watch's own descriptor before taking the other's, which would otherwise
        // overwrite the number and leak it.
        closeFd();
        conn_ = std::move(o.conn_);
        fd_ = std::exchange(o.fd_, -1);
        id_ = o.id_;
        subtree_ = o.subtree_;
        filter_ = o.filter_;
        baseline_ = o.baseline_;
        signalled_ = o.signalled_;
    }
    return *this;
}

void ChangeWatch::closeFd() {
    if (fd_ >= 0)
        ::close(fd_);
    // A negative descriptor is what marks a watch as not armed for rearm, signalled and wait.
    fd_ = -1;
    conn_.reset();
}

namespace {

void drain(int fd) {
    char buf[4096];
    // The descriptor is non-blocking, so the read fails once the queue is empty and the loop ends.
    // The events are thrown away because they say only that something in the root changed.
    while (os::retry([&] { return ::read(fd, buf, sizeof buf); }) > 0) {
    }
}

} // namespace

Error ChangeWatch::arm(const Key& key, bool subtree, std::uint32_t filter) {
    // The old watch ends here, so after a failed arm the object is not armed.
    closeFd();
    if (!key.conn_)
        return errorInvalidHandle;
    if (!(key.access_ & accessNotify))
        return errorAccessDenied;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return errorRegistryIo;
    // The inotify watch must stand before the generation is read. A commit in between is then in
    // the baseline and leaves at most a needless wake-up. The other way round it could raise no
    // event, and a waiter would sleep through it.
    if (::inotify_add_watch(fd, key.conn_->changeFile.c_str(), IN_MODIFY) < 0) {
        ::close(fd);
        return errorRegistryIo;
    }
    std::int64_t gen;
    {
        Operation op(*key.conn_);
        if (!keyExists(*key.conn_, key.id_)) {
            ::close(fd);
            return errorKeyDeleted;
        }
        gen = generation(*key.conn_);
    }
    if (gen < 0) {
        ::close(fd);
        return errorRegistryIo;
    }
    // Sharing the connection keeps the database open for the watch even after the key has been
    // closed.
    conn_ = key.conn_;
    fd_ = fd;
    id_ = key.id_;
    subtree_ = subtree;
    filter_ = filter;
    // Changes up to this generation count as known, and just those with a higher number signal.
    baseline_ = gen;
    signalled_ = false;
    return errorSuccess;
}

Error ChangeWatch::rearm() {
    if (fd_ < 0)
        return errorInvalidHandle;
    // Drained before the generation is read, for the same reason as in arm: an event arriving
    // after the drain stays queued. If the read fails, the old baseline and signal remain.
    drain(fd_);
    Operation op(*conn_);
    std::int64_t gen = generation(*conn_);
    if (gen < 0)
        return errorRegistryIo;
    baseline_ = gen;
    signalled_ = false;
    return errorSuccess;
}

bool ChangeWatch::signalled() {
    if (fd_ < 0)
        return false;
    // Once signalled the watch stays so until rearm or a new arm, without asking the database
    // again.
    if (signalled_)
        return true;
    // Drain first: a commit after the check below touches the file again, so it is not missed.
    drain(fd_);
    Operation op(*conn_);
    Statement s(conn_->db,
                "SELECT value_gen, name_gen, tree_value_gen, tree_name_gen FROM keys WHERE id = ?1");
    Step r = s.bind(1, id_).step();
    if (r == Step::done) {
        signalled_ = true; // the key itself was deleted
    } else if (r == Step::row) {
        // Columns 0 and 1 are the key's own generations, and 2 and 3 those that markChange also
        // raises on each ancestor.
        std::int64_t values = s.i64(subtree_ ? 2 : 0);
        std::int64_t names = s.i64(subtree_ ? 3 : 1);
        // With a baseline of 7, a generation of 8 signals and 7 does not. A change of a kind
        // missing from the filter is passed over, though it did wake the descriptor.
        signalled_ = ((filter_ & notifyChangeLastSet) && values > baseline_) ||
                     ((filter_ & notifyChangeName) && names > baseline_);
    }
    return signalled_;
}

bool ChangeWatch::wait(std::chrono::milliseconds timeout) {
    if (fd_ < 0)
        return false;
    auto until = std::chrono::steady_clock::now() + timeout;
    // A wake-up proves only that some key of the root changed, so each round asks signalled()
    // again and sleeps on if the change was elsewhere.
    for (;;) {
        if (signalled())
            return true;
        int ms = -1;
        // A negative time-out leaves ms at -1, which makes poll wait without end. A time-out of
        // zero checks once and returns.
        if (timeout.count() >= 0) {
            // Rounded up: truncated, the wait ended up to a millisecond before its time-out.
            auto left = until - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return false;
            // With 0.4 ms left this gives 1, not 0. The cap keeps the number within an int, and a
            // longer wait simply goes round again, since `until` is fixed.
            ms = static_cast<int>(
                std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1 << 30));
        }
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, ms);
        // An interrupted poll goes round again with the time that is left. After any other error
        // one last check gives the answer.
        if (r < 0 && errno != EINTR)
            return signalled();
    }
}

} // namespace plat::reg
