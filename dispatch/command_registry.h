#pragma once
// The command registry: add-on modules and their named commands, read once at
// start from the enciphered file "regCmds.dat" in the common profile folder.
// Each block of the file is the RSA private-key operation (PKCS #1 v1.5, type
// 1 padding) on a chunk of the registry text; the companion deciphers it with
// the public key of the setting RegCmdsKey in config.ini's [SETTINGS] (struct
// encoding), else with the key built into its resource module. The signed text
// starts with registryTextMagic, the length of the rest (32-bit little-endian)
// and its SHA-256, which bind the blocks into one whole (vxregsign writes them).

#include "common/module_export.h"
#include "platform/module/module.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using vxmodule::RegisteredExport;

struct commandEntry {
    std::string note;                    // at most 29 bytes, as every name field below
    std::string title;                   // display title; also a name the command is found by
    std::string commandName;             // the name menus call it by
    std::string exportName;              // the export of the module's DLL
    RegisteredExport exportFn = nullptr; // resolved on the first run
    // The export declares that it takes no arguments (vxmodule::signatureSymbol):
    // it is called so, and without the registry's arguments.
    bool plain = false;
    int id = 0;
    std::vector<std::string> arguments; // each at most 2047 bytes
};

struct commandModule {
    std::string dllName;       // at most 255 bytes
    std::string secondDllName; // loaded beside the first; empty: none
    std::string directory;     // at most 1023 bytes, may hold %VARIABLES%; empty: the program's folder
    plat::ModuleHandle module = nullptr;
    plat::ModuleHandle second = nullptr;
    std::vector<commandEntry> commands;

    // Loads the DLL (and the second one) once; an error box and false when one cannot be loaded.
    bool load();
};

extern std::vector<commandModule> commandRegistry;

// What the signed text starts with, before the length and the hash.
inline constexpr char registryTextMagic[] = "VXRG";
// A larger file is refused before it is read (a registry is a few kB).
inline constexpr std::size_t maxRegistryFileSize = 1u << 20;

// Reads and deciphers the file with the configured key and fills
// commandRegistry. Any failure (no key, unreadable or too large a file, a
// size that is not a multiple of the block size, a block that does not
// decipher, blocks that were not signed as one whole, a malformed module line)
// leaves the registry empty and gives false; nothing is shown. An empty file
// is an empty registry.
bool loadCommandRegistry(const char* path);
// The same with a key in its stored form (the two MPI numbers, see registryKey).
bool loadCommandRegistry(const char* path, std::span<const std::byte> key);
// Parses registry text into `out` (ids from 0 in file order); false, with
// `out` empty, for a malformed module line.
bool parseCommandRegistry(std::string_view text, std::vector<commandModule>& out);

// The public key: the setting RegCmdsKey of [SETTINGS] in `configIni` when it
// holds one, else the resource module's built-in key; nullopt when neither.
std::optional<std::vector<std::byte>> registryKey(const std::string& configIni);
// The built-in key's resource: type "BINARY", this id.
inline constexpr unsigned registryKeyResource = 300;

// Lookups; texts stay valid until the registry is emptied.
int findRegisteredCommand(const char* name);
const char* registeredCommandExport(int id);
const char* registeredCommandText(int id, int titleFlag);
// Runs the command with this id: the export's result, or 0 when no module
// holds the id or its module or export cannot be found (an error box then).
int runRegisteredCommand(int id);
