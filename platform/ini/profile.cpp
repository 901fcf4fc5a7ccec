#include "platform/ini/profile.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/os/os.h"
#include "platform/runtime/runtime.h"
#include "platform/text/ascii.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace stdfs = std::filesystem;

namespace plat::ini {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// The parsed form, named: a batch's state (declared in the header) holds it.
namespace parsed {

enum class Kind { Other, Section, Key };

// What one line is, by the one grammar every reader here shares.
struct Classified {
    Kind kind = Kind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed (quotes kept)
    bool hasEquals = false;
};

Classified classifyLine(std::string_view text) {
    Classified c;
    std::string_view t = trim(text);
    if (t.empty() || t.front() == ';')
        return c;
    if (t.front() == '[') {
        size_t close = t.rfind(']');
        if (close != std::string_view::npos) {
            c.kind = Kind::Section;
            c.name = trim(t.substr(1, close - 1));
            return c;
        }
        // A "[" without "]" is no header: it reads as a key line, as Windows does.
    }
    c.kind = Kind::Key;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        c.name = t;
    } else {
        c.hasEquals = true;
        c.name = trim(t.substr(0, eq));
        c.value = trim(t.substr(eq + 1));
    }
    return c;
}

// Calls line(text, eol) for each line of `data`: CRLF, LF and a lone CR each
// end a line; the last line may have none.
template <class Line> void forEachLine(std::string_view data, Line line) {
    size_t i = 0;
    while (i < data.size()) {
        size_t end = data.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            line(data.substr(i), std::string_view());
            break;
        }
        size_t eolSize = data.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        line(data.substr(i, end - i), data.substr(end, eolSize));
        i = end + eolSize;
    }
}

struct Line {
    std::string text; // without its line ending
    std::string eol;  // "\r\n", "\n" or "" (last line)
    Kind kind = Kind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed (quotes kept)
    bool hasEquals = false;
};

// One section as it stands: its header and every line up to the next header,
// with its keys indexed (folded name, first of duplicates wins).
struct Section {
    Line header;
    std::vector<Line> body;
    std::string folded;
    std::unordered_map<std::string, size_t> keys;
    bool removed = false;

    void indexKeys() {
        keys.clear();
        for (size_t i = 0; i < body.size(); ++i)
            if (body[i].kind == Kind::Key)
                keys.emplace(fs::foldCase(body[i].name), i);
    }
    const Line* find(std::string_view key) const {
        auto it = keys.find(fs::foldCase(key));
        return it == keys.end() ? nullptr : &body[it->second];
    }
};

// One parsed file: every line kept so a rewrite changes only what it must;
// sections and keys indexed so a lookup does not walk the file.
struct Profile {
    bool bom = false;
    std::vector<Line> prelude; // lines before the first section
    std::vector<Section> sections;
    std::unordered_map<std::string, std::vector<size_t>> byName; // folded name -> live sections in order

    static Line classify(std::string text, std::string eol) {
        Line l;
        l.text = std::move(text);
        l.eol = std::move(eol);
        const Classified c = classifyLine(l.text);
        l.kind = c.kind;
        l.name = std::string(c.name);
        l.value = std::string(c.value);
        l.hasEquals = c.hasEquals;
        return l;
    }

    void add(Line l) {
        if (l.kind == Kind::Section) {
            Section s;
            s.folded = fs::foldCase(l.name);
            s.header = std::move(l);
            byName[s.folded].push_back(sections.size());
            sections.push_back(std::move(s));
        } else if (sections.empty()) {
            prelude.push_back(std::move(l));
        } else {
            Section& s = sections.back();
            if (l.kind == Kind::Key)
                s.keys.emplace(fs::foldCase(l.name), s.body.size());
            s.body.push_back(std::move(l));
        }
    }

    static Profile parse(std::string_view data) {
        Profile p;
        if (data.substr(0, kBom.size()) == kBom) {
            p.bom = true;
            data.remove_prefix(kBom.size());
        }
        forEachLine(data, [&p](std::string_view text, std::string_view eol) {
            p.add(classify(std::string(text), std::string(eol)));
        });
        return p;
    }

    std::string serialize() const {
        std::string out;
        if (bom)
            out.append(kBom);
        auto put = [&out](const Line& l) {
            out += l.text;
            out += l.eol;
        };
        for (const auto& l : prelude)
            put(l);
        for (const auto& s : sections) {
            if (s.removed)
                continue;
            put(s.header);
            for (const auto& l : s.body)
                put(l);
        }
        return out;
    }

    // The line ending new lines get: the file's own, CRLF for a new file.
    std::string newline() const {
        for (const auto& l : prelude)
            if (!l.eol.empty())
                return l.eol;
        for (const auto& s : sections) {
            if (s.removed)
                continue;
            if (!s.header.eol.empty())
                return s.header.eol;
            for (const auto& l : s.body)
                if (!l.eol.empty())
                    return l.eol;
        }
        return "\r\n";
    }

    // The last line of the file, or null for an empty one.
    Line* lastLine() {
        for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
            if (it->removed)
                continue;
            return it->body.empty() ? &it->header : &it->body.back();
        }
        return prelude.empty() ? nullptr : &prelude.back();
    }

    // The first section of that name, or null.
    Section* findSection(std::string_view name) {
        auto it = byName.find(fs::foldCase(name));
        return it == byName.end() || it->second.empty() ? nullptr : &sections[it->second.front()];
    }
    const Section* findSection(std::string_view name) const {
        return const_cast<Profile*>(this)->findSection(name);
    }

    const Line* findKey(std::string_view section, std::string_view key) const {
        const Section* s = findSection(section);
        return s ? s->find(key) : nullptr;
    }

    // One write with the writer's rules: value null deletes the key, key null
    // the whole section (every section of that name).
    void apply(const char* section, const char* key, const char* value) {
        if (!key) {
            auto it = byName.find(fs::foldCase(section));
            if (it != byName.end()) {
                for (size_t i : it->second) {
                    sections[i].removed = true;
                    sections[i].body.clear();
                    sections[i].keys.clear();
                }
                byName.erase(it);
            }
            return;
        }
        Section* s = findSection(section);
        if (!value) {
            if (!s)
                return;
            auto k = s->keys.find(fs::foldCase(key));
            if (k == s->keys.end())
                return;
            s->body.erase(s->body.begin() + static_cast<long>(k->second));
            s->indexKeys(); // a later duplicate becomes the key
            return;
        }
        const std::string nl = newline();
        if (!s) {
            if (Line* last = lastLine(); last && last->eol.empty())
                last->eol = nl;
            add(classify("[" + std::string(section) + "]", nl));
            add(classify(std::string(key) + "=" + value, nl));
            return;
        }
        if (auto k = s->keys.find(fs::foldCase(key)); k != s->keys.end()) {
            Line& l = s->body[k->second];
            l = classify(l.name + "=" + value, l.eol); // the key keeps its spelling
            return;
        }
        // New keys go after the section's last non-blank line, before blank
        // lines that part it from the next; only blank lines follow, so no key
        // moves.
        size_t at = s->body.size();
        while (at > 0 && trim(s->body[at - 1].text).empty())
            --at;
        Line& before = at > 0 ? s->body[at - 1] : s->header;
        if (before.eol.empty())
            before.eol = nl;
        s->body.insert(s->body.begin() + static_cast<long>(at), classify(std::string(key) + "=" + value, nl));
        s->keys.emplace(fs::foldCase(key), at);
    }
};

} // namespace parsed

namespace {

using parsed::Kind;
using parsed::Line;
using parsed::Profile;
using parsed::Section;

// A value as the string reader gives it: a quoted value loses its quotes.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

std::uint32_t copyValue(std::string_view v, char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer)
        return 0;
    size_t n = std::min<size_t>(v.size(), size - 1);
    std::memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return static_cast<std::uint32_t>(n);
}

// Copies a double-NUL list; cut lists end in two NULs and give size - 2.
std::uint32_t copyList(const std::vector<std::string>& items, char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer)
        return 0;
    std::string all;
    for (const auto& it : items) {
        all += it;
        all += '\0';
    }
    if (all.empty()) {
        buffer[0] = 0;
        if (size >= 2)
            buffer[1] = 0;
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = 0;
        return static_cast<std::uint32_t>(all.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

std::vector<std::string> namesOfSections(const Profile& p) {
    std::vector<std::string> out;
    for (const auto& s : p.sections)
        if (!s.removed)
            out.push_back(s.header.name);
    return out;
}

std::vector<std::string> namesOfKeys(const Profile& p, std::string_view section) {
    std::vector<std::string> out;
    if (const Section* s = p.findSection(section))
        for (const auto& l : s->body)
            if (l.kind == Kind::Key)
                out.push_back(l.name);
    return out;
}

std::vector<std::string> linesOfSection(const Profile& p, std::string_view section) {
    std::vector<std::string> out;
    if (const Section* s = p.findSection(section))
        for (const auto& l : s->body)
            if (l.kind == Kind::Key)
                out.push_back(l.hasEquals ? l.name + "=" + l.value : l.name);
    return out;
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Exclusive lock on a side file in the runtime root, keyed by the INI file's
// absolute path; the INI file itself is replaced by rename, so it cannot
// carry the lock.
os::FileLock writeLock(const stdfs::path& native) {
    std::error_code ec;
    stdfs::path abs = stdfs::weakly_canonical(stdfs::absolute(native, ec), ec);
    if (ec)
        abs = native;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(fnv1a(abs.native())));
    os::FileLock lock;
    lock.open(runtimeDir("locks/ini") / name);
    return lock;
}

// The lock every writer of a settings file in a shared folder sees, whoever
// runs it and whatever runtime root is theirs: an open-file-description lock
// of one byte of the file itself, far past its end, so no reader is kept out
// and a killed writer leaves nothing behind. A replace makes a new file, so a
// writer that waited checks that the name still names the file it locked.
// A missing file is made empty first (exclusively) and locked, so that two
// writers who both found none meet at its lock; a write that then replaces
// nothing takes it away again. None for a file this user cannot open for
// writing, a folder that takes no new file, or a mount that keeps no locks:
// the runtime root's lock is all there is then.
constexpr off_t kSharedLockByte = (off_t(1) << 30) + 1;

std::function<void(const stdfs::path&)>& lockWaitHook() {
    static std::function<void(const stdfs::path&)> hook;
    return hook;
}

class SharedFileLock {
  public:
    explicit SharedFileLock(const stdfs::path& native) {
        // Each turn after the first follows a replace made while this one waited.
        for (int turn = 0; turn < 1000; ++turn) {
            int fd = os::openFile(native, O_RDWR | O_NONBLOCK);
            bool made = false;
            if (fd < 0 && errno == ENOENT) {
                fd = os::openFile(native, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
                // Another writer made it meanwhile; or a link that names nothing, which the write replaces.
                struct stat link;
                if (fd < 0 && errno == EEXIST && ::lstat(native.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                    return;
                if (fd < 0 && errno == EEXIST)
                    continue;
                made = fd >= 0;
            }
            struct stat held, named;
            if (fd < 0)
                return;
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || !take(fd, native)) {
                // A file it made but cannot lock (a mount without locks) would read as an empty one.
                if (made)
                    dropMade(fd, native);
                ::close(fd);
                return;
            }
            if (::stat(native.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino) {
                fd_ = fd;
                native_ = native;
                created_ = made;
                return;
            }
            lock_.release();
            ::close(fd);
        }
        // Never without the lock where others hold it: the write fails instead.
        exhausted_ = true;
    }
    ~SharedFileLock() {
        // The file it made, when no replace took its place: taken away before
        // another writer gets the lock.
        if (created_)
            dropMade(fd_, native_);
        lock_.release();
        if (fd_ >= 0)
            ::close(fd_);
    }
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;
    bool exhausted() const { return exhausted_; }
    // The file was missing and this lock made it (empty).
    bool created() const { return created_; }

  private:
    // Unlinks the file `fd` holds while it is empty and still under the name.
    static void dropMade(int fd, const stdfs::path& native) {
        struct stat now, named;
        if (::fstat(fd, &now) == 0 && now.st_size == 0 && ::stat(native.c_str(), &named) == 0 &&
            named.st_dev == now.st_dev && named.st_ino == now.st_ino)
            ::unlink(native.c_str());
    }

    bool take(int fd, const stdfs::path& native) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kSharedLockByte;
        fl.l_len = 1;
        if (os::retry([&] { return ::fcntl(fd, F_OFD_SETLK, &fl); }) != 0) {
            if (errno != EAGAIN && errno != EACCES)
                return false;
            if (lockWaitHook())
                lockWaitHook()(native);
        }
        return lock_.lock(fd, os::FileLock::Kind::exclusive, kSharedLockByte, 1);
    }

    int fd_ = -1;
    os::FileLock lock_;
    stdfs::path native_;
    bool created_ = false;
    bool exhausted_ = false;
};

// The file a write of `native` replaces: the one a link names (a chain
// followed to its end), so the link stays and what it names gets the
// change; the name itself for a link that names nothing.
stdfs::path writeTarget(const stdfs::path& native) {
    std::error_code ec;
    if (!stdfs::is_symlink(stdfs::symlink_status(native, ec)))
        return native;
    stdfs::path target = stdfs::canonical(native, ec);
    return ec ? native : target;
}

// A name or value that would add lines to the file.
bool breaksLine(const char* s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

const char kHex[] = "0123456789ABCDEF";

// ---- the parsed-file cache ----
// A file is parsed once and kept while its identity and modification stay
// the same, so a key read is a lookup. Our own writes drop the entry.

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const stdfs::path& native) {
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp f;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime = st.st_mtim;
    f.ctime = st.st_ctim;
    return f;
}

// A file changed twice within the file system's clock tick keeps its stamp:
// while the stamp is that young, the kept bytes are compared as well, until
// a look finds it older than the tick (a later change would then show).
constexpr long long kRacyNanoseconds = 20'000'000;

bool stampIsYoung(const FileStamp& f) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long age = (static_cast<long long>(now.tv_sec) - f.mtime.tv_sec) * 1'000'000'000LL +
                          (now.tv_nsec - f.mtime.tv_nsec);
    return age < kRacyNanoseconds;
}

struct CacheEntry {
    FileStamp stamp;
    std::shared_ptr<const Profile> profile;
    std::shared_ptr<const std::string> youngBytes; // kept while the stamp is young
};

// Few files are in use at a time; a full cache starts again.
constexpr size_t kCacheFiles = 64;

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, CacheEntry>& cache() {
    static std::unordered_map<std::string, CacheEntry> c;
    return c;
}

void forget(const stdfs::path& native) {
    std::lock_guard g(cacheMutex());
    cache().erase(native.native());
}

std::shared_ptr<const Profile> loadNative(const stdfs::path& native) {
    auto before = stampOf(native);
    std::shared_ptr<const Profile> kept;
    std::shared_ptr<const std::string> keptBytes;
    if (before) {
        std::lock_guard g(cacheMutex());
        auto it = cache().find(native.native());
        if (it != cache().end() && it->second.stamp == *before) {
            if (!it->second.youngBytes)
                return it->second.profile;
            kept = it->second.profile;
            keptBytes = it->second.youngBytes;
        }
    }
    auto data = fs::readNativeFile(native);
    if (!data)
        return nullptr;
    std::shared_ptr<const Profile> p =
        kept && *keptBytes == *data ? kept : std::make_shared<const Profile>(Profile::parse(*data));
    // Kept only when nothing changed while it was read.
    if (auto after = stampOf(native);
        before && after && *after == *before && static_cast<size_t>(after->size) == data->size()) {
        CacheEntry entry{*after, p, nullptr};
        if (stampIsYoung(*after))
            entry.youngBytes = p == kept ? keptBytes : std::make_shared<const std::string>(std::move(*data));
        std::lock_guard g(cacheMutex());
        if (cache().size() >= kCacheFiles)
            cache().clear();
        cache()[native.native()] = std::move(entry);
    }
    return p;
}

// ---- batches ----

} // namespace

namespace parsed {

struct Edit {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

} // namespace parsed

using parsed::Edit;

struct Batch::State {
    stdfs::path native;
    std::vector<Edit> edits;
    std::shared_ptr<Profile> working; // what readers in this thread see
    State* outer = nullptr;           // the batch this one joined
    bool fromEmpty = false;
};

namespace {

thread_local std::vector<Batch::State*> activeBatches;

Batch::State* activeBatch(const stdfs::path& native) {
    for (auto it = activeBatches.rbegin(); it != activeBatches.rend(); ++it)
        if ((*it)->native == native)
            return (*it)->outer ? (*it)->outer : *it;
    return nullptr;
}

// The file as this thread sees it: its open batch's state, else the file.
std::shared_ptr<const Profile> load(std::string_view file) {
    stdfs::path native = fs::resolve(file);
    if (Batch::State* b = activeBatch(native))
        return b->working;
    return loadNative(native);
}

ReplaceHook& replaceHook() {
    static ReplaceHook hook;
    return hook;
}

// The one replace of a file: temporary copy, then the rename.
bool replaceFile(const stdfs::path& native, std::string_view bytes) {
    fs::AtomicFile f;
    if (!f.open(native) || !f.write(bytes))
        return false;
    if (replaceHook() && !replaceHook()(native))
        return false;
    return f.commit();
}

// Reads the file under its lock, applies `edits`, replaces it when anything
// changed; copies that killed saves left are swept either way.
bool writeEdits(const stdfs::path& named, const std::vector<Edit>& edits, bool fromEmpty = false) {
    const stdfs::path native = writeTarget(named);
    os::FileLock lock = writeLock(native);
    if (!lock.held())
        return false;
    SharedFileLock shared(native);
    if (shared.exhausted())
        return false;
    // A file the lock made is as missing.
    std::optional<std::string> data;
    if (!shared.created())
        data = fs::readNativeFile(native);
    else
        errno = ENOENT;
    if (!data && errno != ENOENT)
        return false;
    bool onlyDeletes = true;
    for (const auto& e : edits)
        onlyDeletes = onlyDeletes && (!e.key || !e.value);
    if (!data && onlyDeletes && !fromEmpty) {
        fs::removeAbandonedTemporaries(native);
        return true; // nothing to delete in a missing file
    }
    Profile p = Profile::parse(data && !fromEmpty ? *data : std::string());
    for (const auto& e : edits)
        p.apply(e.section.c_str(), e.key ? e.key->c_str() : nullptr, e.value ? e.value->c_str() : nullptr);
    std::string after = p.serialize();
    forget(native);
    if (named != native)
        forget(named);
    if (data && after == *data) {
        fs::removeAbandonedTemporaries(native);
        return true;
    }
    return replaceFile(native, after);
}

std::optional<Edit> makeEdit(const char* section, const char* key, const char* value) {
    // A line break would be written as is and turn into lines of its own.
    if (!section || breaksLine(section) || breaksLine(key) || breaksLine(value))
        return std::nullopt;
    Edit e;
    e.section = section;
    if (key) {
        e.key = key;
        if (value)
            e.value = value;
    }
    return e;
}

} // namespace

// ---- Batch ----

Batch::Batch(std::string_view file, Start start) : state_(std::make_unique<State>()) {
    state_->native = fs::resolve(file);
    state_->fromEmpty = start == Start::empty;
    if (State* outer = activeBatch(state_->native)) {
        state_->working = outer->working;
        state_->outer = outer;
    } else {
        auto base = state_->fromEmpty ? nullptr : loadNative(state_->native);
        state_->working = base ? std::make_shared<Profile>(*base) : std::make_shared<Profile>();
    }
    activeBatches.push_back(state_.get());
}

Batch::~Batch() {
    std::erase(activeBatches, state_.get());
}

bool Batch::write(const char* section, const char* key, const char* value) {
    auto e = makeEdit(section, key, value);
    if (!e)
        return false;
    State* s = state_->outer ? state_->outer : state_.get();
    s->working->apply(section, key, value);
    s->edits.push_back(std::move(*e));
    return true;
}

bool Batch::commit() {
    if (state_->outer)
        return true; // the outer batch writes everything
    std::vector<Edit> edits = std::move(state_->edits);
    state_->edits.clear();
    if (edits.empty() && !state_->fromEmpty) {
        fs::removeAbandonedTemporaries(state_->native);
        return true;
    }
    return writeEdits(state_->native, edits, state_->fromEmpty);
}

void setReplaceHook(ReplaceHook hook) {
    replaceHook() = std::move(hook);
}

void setLockWaitHook(LockWaitHook hook) {
    lockWaitHook() = std::move(hook);
}

std::uint32_t getString(std::string_view file, const char* section, const char* key, const char* def,
                        char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer)
        return 0;
    auto p = load(file);
    if (!section)
        return copyList(p ? namesOfSections(*p) : std::vector<std::string>{}, buffer, size);
    if (!key)
        return copyList(p ? namesOfKeys(*p, section) : std::vector<std::string>{}, buffer, size);
    if (p)
        if (const Line* l = p->findKey(section, key))
            return copyValue(unquote(l->value), buffer, size);
    // The default loses its trailing blanks, as the Windows reader does.
    std::string_view d = def ? def : "";
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return copyValue(d, buffer, size);
}

std::optional<std::string> readValue(std::string_view file, std::string_view section, std::string_view key) {
    auto p = load(file);
    if (!p)
        return std::nullopt;
    const Line* l = p->findKey(section, key);
    if (!l)
        return std::nullopt;
    return std::string(unquote(l->value));
}

int getInt(std::string_view file, std::string_view section, std::string_view key, int def) {
    auto v = readValue(file, section, key);
    if (!v || v->empty())
        return def;
    const char* s = v->c_str();
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // Wraps modulo 2^32 like the Windows reader on overlong numbers.
    std::uint32_t n = 0;
    while (*s >= '0' && *s <= '9')
        n = n * 10u + static_cast<std::uint32_t>(*s++ - '0');
    if (negative)
        n = 0u - n;
    return static_cast<int>(n);
}

std::uint32_t getSection(std::string_view file, std::string_view section, char* buffer, std::uint32_t size) {
    auto p = load(file);
    return copyList(p ? linesOfSection(*p, section) : std::vector<std::string>{}, buffer, size);
}

std::vector<std::string> sectionNames(std::string_view file) {
    auto p = load(file);
    return p ? namesOfSections(*p) : std::vector<std::string>{};
}

std::vector<std::string> keyNames(std::string_view file, std::string_view section) {
    auto p = load(file);
    return p ? namesOfKeys(*p, section) : std::vector<std::string>{};
}

Text parseText(std::string_view data) {
    Text text;
    if (data.substr(0, kBom.size()) == kBom) {
        text.bom = true;
        data.remove_prefix(kBom.size());
    }
    // Split in place, by the grammar of the parse above: a library of 20,000
    // items was 140,000 lines copied and a key index per section, freed again
    // at once (a third of its first read in the allocator).
    parsed::forEachLine(data, [&text](std::string_view line, std::string_view) {
        const parsed::Classified c = parsed::classifyLine(line);
        TextLine t;
        t.text = line;
        t.kind = c.kind == Kind::Section ? TextLine::Kind::section
                 : c.kind == Kind::Key   ? TextLine::Kind::key
                                         : TextLine::Kind::other;
        t.name = c.name;
        t.value = unquote(c.value);
        if (t.kind == TextLine::Kind::section)
            text.sections.push_back(TextSection{t, {}});
        else if (text.sections.empty())
            text.prelude.push_back(t);
        else
            text.sections.back().body.push_back(t);
    });
    return text;
}

std::vector<std::string> sectionLines(std::string_view file, std::string_view section) {
    auto p = load(file);
    return p ? linesOfSection(*p, section) : std::vector<std::string>{};
}

bool writeString(std::string_view file, const char* section, const char* key, const char* value) {
    auto e = makeEdit(section, key, value);
    if (!e)
        return false;
    stdfs::path native = fs::resolve(file);
    if (Batch::State* b = activeBatch(native)) {
        b->working->apply(section, key, value);
        b->edits.push_back(std::move(*e));
        return true;
    }
    return writeEdits(native, {std::move(*e)});
}

std::string encodeStruct(std::span<const std::byte> data) {
    std::string out;
    out.reserve(data.size() * 2 + 2);
    unsigned sum = 0;
    for (std::byte b : data) {
        unsigned v = std::to_integer<unsigned>(b);
        sum += v;
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
    out += kHex[(sum >> 4) & 15];
    out += kHex[sum & 15];
    return out;
}

bool decodeStruct(std::string_view text, std::span<std::byte> out) {
    if (text.size() != out.size() * 2 + 2)
        return false;
    unsigned sum = 0;
    std::vector<std::byte> bytes(out.size() + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = text::hexDigitValue(text[2 * i]), lo = text::hexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<std::byte>(hi * 16 + lo);
        if (i < out.size())
            sum += static_cast<unsigned>(hi * 16 + lo);
    }
    if (std::to_integer<unsigned>(bytes.back()) != (sum & 0xFF))
        return false;
    std::copy(bytes.begin(), bytes.end() - 1, out.begin());
    return true;
}

bool getStruct(std::string_view file, std::string_view section, std::string_view key,
               std::span<std::byte> out) {
    auto v = readValue(file, section, key);
    return v && decodeStruct(*v, out);
}

bool writeStruct(std::string_view file, std::string_view section, std::string_view key,
                 std::span<const std::byte> data) {
    std::string s(section), k(key);
    return writeString(file, s.c_str(), k.c_str(), encodeStruct(data).c_str());
}

} // namespace plat::ini
