/*
 * Turns module bytes into a map of entries keyed by type and id and back again, and keeps a
 * process-wide list of loaded modules with reference counts. Reading a file hands its bytes to the
 * parser, which accepts them only when the entries use them up exactly. Loading, finding and
 * freeing hold one mutex over the list. The current module is a separate atomic pointer that takes
 * no lock and adds no reference, so whoever makes a module current must also keep it loaded.
 */
#include "platform/resource/resource_module.h"

#include "platform/os/os.h"
#include "platform/text/ascii.h"
#include "platform/text/endian.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>

namespace stdfs = std::filesystem;

namespace plat {
namespace {

constexpr char kMagic[4] = {'V', 'X', 'R', '1'};

// Bounds-checked reader over untrusted bytes.
struct Cursor {
    std::span<const std::byte> b;
    size_t pos = 0;
    bool take(void* out, size_t n) {
        // Compared by subtraction because pos + n could overflow; pos stays within the span, so
        // the difference cannot wrap. With 10 bytes and pos 8, a request for 4 fails (4 > 2) and
        // pos does not move.
        if (n > b.size() - pos)
            return false;
        std::memcpy(out, b.data() + pos, n);
        pos += n;
        return true;
    }
    template <typename T> bool le(T& v) {
        unsigned char raw[sizeof(T)];
        if (!take(raw, sizeof(T)))
            return false;
        v = text::loadLe<T>(raw);
        return true;
    }
};

template <typename T> void putLe(std::vector<std::byte>& out, T v) {
    std::size_t at = out.size();
    // The write pointer is formed after the resize, which may move the storage.
    out.resize(at + sizeof(T));
    text::storeLe(out.data() + at, v);
}

struct Loaded {
    // The resolved path, or the path as given when resolving it failed.
    stdfs::path key;
    ResourceModule module;
    // Loads not yet matched by a free; the entry is erased when this reaches 0.
    int refs = 0;
};

std::mutex gMutex;
std::list<Loaded> gLoaded; // list: stable addresses for handles
std::atomic<ResourceHandle> gCurrent{nullptr};
std::atomic<void (*)(ResourceHandle)> gSwitchObserver{nullptr};

} // namespace

std::optional<ResourceModule> ResourceModule::parse(std::span<const std::byte> bytes, std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return std::optional<ResourceModule>();
    };
    Cursor c{bytes};
    char magic[4];
    if (!c.take(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
        return fail("not a resource module");
    uint32_t count = 0;
    if (!c.le(count))
        return fail("truncated header");
    ResourceModule m;
    // The count is not used to reserve memory, so a huge false one just fails at the first entry
    // that is not there.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t typeLen = 0;
        uint32_t id = 0, size = 0;
        if (!c.le(typeLen))
            return fail("truncated entry");
        std::string type(typeLen, '\0');
        if (!c.take(type.data(), typeLen) || !c.le(id) || !c.le(size))
            return fail("truncated entry");
        // Checked before the copy, so a damaged size cannot ask for up to 4 GB.
        if (size > bytes.size() - c.pos)
            return fail("entry runs past the end");
        std::vector<std::byte> data(bytes.begin() + c.pos, bytes.begin() + c.pos + size);
        c.pos += size;
        // add would silently replace the earlier entry, so a repeated key has to be caught here.
        if (m.contains(type, id))
            return fail("duplicate entry");
        m.add(std::move(type), id, std::move(data));
    }
    if (c.pos != bytes.size())
        return fail("trailing bytes");
    return m;
}

std::optional<ResourceModule> ResourceModule::read(const stdfs::path& file, std::string* error) {
    auto raw = os::readFile(file);
    if (!raw) {
        if (error)
            *error = "cannot open " + file.string();
        return std::nullopt;
    }
    auto m = parse(std::as_bytes(std::span(raw->data(), raw->size())), error);
    if (m)
        m->path_ = file;
    return m;
}

std::optional<std::string_view> ResourceModule::text(unsigned id) const {
    auto r = resource("STRING", id);
    if (!r)
        return std::nullopt;
    // The view points into the entry's own bytes: it ends with the module, or when add replaces
    // that entry.
    return std::string_view(reinterpret_cast<const char*>(r->data()), r->size());
}

std::optional<std::span<const std::byte>> ResourceModule::resource(std::string_view type, unsigned id) const {
    auto it = entries_.find(std::pair<std::string, unsigned>(std::string(type), id));
    if (it == entries_.end())
        return std::nullopt;
    // An entry without data gives an empty span, which differs from nullopt for a missing one.
    return std::span<const std::byte>(it->second);
}

std::vector<unsigned> ResourceModule::ids(std::string_view type) const {
    std::vector<unsigned> out;
    // The map sorts by type and then by id, so the ids come out ascending without a sort.
    for (const auto& [key, data] : entries_)
        if (key.first == type)
            out.push_back(key.second);
    return out;
}

void ResourceModule::add(std::string type, unsigned id, std::vector<std::byte> data) {
    entries_[{std::move(type), id}] = std::move(data);
}

bool ResourceModule::contains(std::string_view type, unsigned id) const {
    return entries_.count(std::pair<std::string, unsigned>(std::string(type), id)) != 0;
}

std::vector<std::byte> ResourceModule::serialize() const {
    std::vector<std::byte> out;
    for (char ch : kMagic)
        out.push_back(static_cast<std::byte>(ch));
    putLe<uint32_t>(out, static_cast<uint32_t>(entries_.size()));
    // Map order makes the output independent of the order of add calls. A "STRING" entry with one
    // data byte takes 2 + 6 + 4 + 4 + 1 = 17 bytes, after a header of 8.
    for (const auto& [key, data] : entries_) {
        putLe<uint16_t>(out, static_cast<uint16_t>(key.first.size()));
        for (char ch : key.first)
            out.push_back(static_cast<std::byte>(ch));
        putLe<uint32_t>(out, key.second);
        putLe<uint32_t>(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

ResourceHandle loadResourceModule(const stdfs::path& file, std::string* error) {
    std::error_code ec;
    // Different spellings of one path, or a link to it, resolve to the same key and so share one
    // module.
    stdfs::path key = stdfs::weakly_canonical(file, ec);
    if (ec)
        key = file;
    // Held while the file is read as well, so two threads loading the same file cannot both add
    // it.
    std::lock_guard lock(gMutex);
    for (auto& l : gLoaded)
        if (l.key == key) {
            ++l.refs;
            return &l.module;
        }
    auto m = ResourceModule::read(file, error);
    if (!m)
        return nullptr;
    gLoaded.push_back(Loaded{key, std::move(*m), 1});
    return &gLoaded.back().module;
}

ResourceHandle findResourceModule(std::string_view baseName) {
    std::lock_guard lock(gMutex);
    for (auto& l : gLoaded) {
        // This is the name of the resolved path: a module loaded through a link is found by the
        // name of the link's target. Of two equal names in different folders, the one loaded first
        // wins.
        std::string name = l.key.filename().string();
        if (text::equalsAsciiNoCase(name, baseName))
            return &l.module;
    }
    return nullptr;
}

void freeResourceModule(ResourceHandle h) {
    std::lock_guard lock(gMutex);
    // A null or unknown handle matches no entry and is ignored.
    for (auto it = gLoaded.begin(); it != gLoaded.end(); ++it)
        if (&it->module == h) {
            if (--it->refs == 0) {
                ResourceHandle expected = h;
                // Clears the current module only if it is this one. The exchange needs the copy
                // because on failure it writes the value it found into expected. The switch
                // observer is not told.
                gCurrent.compare_exchange_strong(expected, nullptr);
                gLoaded.erase(it);
            }
            return;
        }
}

ResourceHandle currentResourceModule() {
    return gCurrent.load();
}

ResourceHandle setCurrentResourceModule(ResourceHandle h) {
    ResourceHandle previous = gCurrent.exchange(h);
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // changes the observer.
    if (auto observer = gSwitchObserver.load())
        observer(h);
    return previous;
}

void setResourceSwitchObserver(void (*observer)(ResourceHandle now)) {
    gSwitchObserver = observer;
}

} // namespace plat
