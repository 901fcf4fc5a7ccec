#pragma once
#pragma GCC visibility push(default)
// Resource modules: our own container of numbered texts, dialog templates,
// bitmaps and binary resources, loaded by id. A module is one file (".vxr",
// ".glr", ...) compiled by `vxrc` from a source folder:
//   *.str              numbered texts, UTF-8 lines "<id> <text>" (\n \t \\ escapes),
//                      stored as CP1250
//   <type>/<id>[.ext]  a resource of that type (folder name upper-cased), bytes as is
//                      (dialog templates and menus: their text in CP1250)
// File layout (little endian): "VXR1", u32 count, then per entry:
//   u16 type length, type bytes, u32 id, u32 size, data.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class ResourceModule {
  public:
    // Reads a module file; nullopt with a reason in `error` when it is missing or damaged.
    static std::optional<ResourceModule> read(const std::filesystem::path& file,
                                              std::string* error = nullptr);
    // Parses module bytes (untrusted: every defect is an error, never a crash).
    static std::optional<ResourceModule> parse(std::span<const std::byte> bytes,
                                               std::string* error = nullptr);

    // The text with this number (CP1250), or nullopt.
    std::optional<std::string_view> text(unsigned id) const;
    // The resource of this type ("BINARY", "DIALOG", "BITMAP", ...) and number.
    std::optional<std::span<const std::byte>> resource(std::string_view type, unsigned id) const;
    // Ids of every resource of a type, ascending.
    std::vector<unsigned> ids(std::string_view type) const;

    const std::filesystem::path& path() const { return path_; }

    // Builder side, used by vxrc and by tests.
    void add(std::string type, unsigned id, std::vector<std::byte> data);
    bool contains(std::string_view type, unsigned id) const;
    std::vector<std::byte> serialize() const;

  private:
    std::filesystem::path path_;
    std::map<std::pair<std::string, unsigned>, std::vector<std::byte>, std::less<>> entries_;
};

// Loaded modules, shared by the whole process. A handle stays valid until
// freeResourceModule; loading the same file twice gives the same handle.
using ResourceHandle = const ResourceModule*;
ResourceHandle loadResourceModule(const std::filesystem::path& file, std::string* error = nullptr);
void freeResourceModule(ResourceHandle h);
// A loaded module by its file name (ASCII case ignored), without taking a reference; null when none is
// loaded.
ResourceHandle findResourceModule(std::string_view baseName);

// The framework's current resource source (process-wide), which numbered
// texts, dialogs and bitmaps come from unless a caller names a module.
ResourceHandle currentResourceModule();
// Makes `h` current and returns the previous one.
ResourceHandle setCurrentResourceModule(ResourceHandle h);
// Runs after every switch of the current module, on the switching thread
// (tests watch who switches it); null removes it.
void setResourceSwitchObserver(void (*observer)(ResourceHandle now));

} // namespace plat

#pragma GCC visibility pop
