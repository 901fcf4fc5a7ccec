/*
 * Turns a signed registry file into a table of add-on modules and commands, and runs commands from
 * it by id. Loading goes in fixed stages: get the public key, recover the file's blocks, check the
 * length and hash of the recovered text, cut it at its first NUL and parse it; a refusal at any
 * stage leaves commandRegistry empty. That vector is the state shared by the lookups and the
 * runner. A DLL is loaded and its export resolved when a command first needs them, and both are
 * kept in the table for later runs.
 */
#include "dispatch/command_registry.h"

#include "dispatch/path_text.h"
#include "host/errors.h"
#include "host/eventlog.h"
#include "host/host_lookup.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/ini/profile.h"
#include "platform/msgbox/msgbox.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

std::vector<commandModule> commandRegistry;

namespace {

constexpr unsigned kExportMissingText = 109;
// The sizes include a closing NUL, so a name keeps at most 29 bytes and an argument 2047.
constexpr std::size_t kNameSize = 30, kDllSize = 256, kFolderSize = 1024, kArgumentSize = 2048;

bool blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits off the text up to the next ':' (all of it when there is none);
// true when a ':' ended the field.
bool nextField(std::string_view& rest, std::string_view& field) {
    // For "a:b" the first call gives "a" and true, the second "b" and false. A further call on the
    // empty rest gives an empty field.
    std::size_t colon = rest.find(':');
    field = rest.substr(0, colon);
    if (colon == std::string_view::npos) {
        rest = {};
        return false;
    }
    rest.remove_prefix(colon + 1);
    return true;
}

// Arguments after the export's name: separated by ':', a backslash takes the
// next character literally ("\n" a line feed, "\t" a tab); an empty argument
// between two separators is kept, a ':' at the end adds none.
std::vector<std::string> parseArguments(std::string_view rest) {
    std::vector<std::string> args;
    while (!rest.empty()) {
        std::string raw;
        std::size_t i = 0;
        for (; i < rest.size() && rest[i] != ':'; ++i) {
            // The backslash stays in raw for now, so an escaped ':' does not end the argument, and
            // an escape such as "\t" is not yet a blank when raw is trimmed. The text "a\:b : c\n"
            // gives two arguments: "a:b", and "c" followed by a line feed.
            raw += rest[i];
            if (rest[i] == '\\' && i + 1 < rest.size())
                raw += rest[++i];
        }
        std::string_view t = trimmed(raw);
        std::string arg;
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (t[k] == '\\' && k + 1 < t.size()) {
                char c = t[++k];
                arg += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                arg += t[k];
            }
        }
        args.push_back(cutToBuffer(std::move(arg), kArgumentSize));
        if (i >= rest.size())
            break;
        rest.remove_prefix(i + 1);
    }
    return args;
}

// Walks the text without copying it: the lines are views, so the text must outlive them. With
// position and rewind, parseModule can give back a line that belongs to the next module.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}
    // The next line with its leading blanks skipped; false at the end.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size())
            return false;
        std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end;
        // CR LF counts as one break, and so does a lone CR or LF. At the last character the
        // compare sees only that one and the step is 1.
        if (pos_ < text_.size())
            pos_ += text_.compare(pos_, 2, "\r\n") == 0 ? 2 : 1;
        while (!line.empty() && blank(line.front()))
            line.remove_prefix(1);
        return true;
    }
    std::size_t position() const { return pos_; }
    void rewind(std::size_t pos) { pos_ = pos; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The value none means that the text ended before a module line, which is how parseCommandRegistry
// knows that it is done.
enum class ModuleRead { none, read, malformed };

// Reads one module line and the command lines under it. The counter nextId belongs to the caller,
// so ids run on from module to module and stay unique within one parse.
ModuleRead parseModule(LineReader& lines, commandModule& m, int& nextId) {
    bool haveModuleLine = false;
    std::string_view line;
    for (;;) {
        std::size_t start = lines.position();
        if (!lines.next(line))
            break;
        if (line.empty() || line.front() == ';')
            continue;
        if (!haveModuleLine) {
            std::string_view rest = line, dll, second, folder;
            // Only a third ':' makes all three calls true. The line "a.dll:b.dll:sub" has two and
            // passes; for "a.dll" alone the other two calls are skipped and their fields stay
            // empty.
            if (nextField(rest, dll) && nextField(rest, second) && nextField(rest, folder))
                return ModuleRead::malformed; // a fourth field
            m.dllName = cutToBuffer(std::string(trimmed(dll)), kDllSize);
            m.secondDllName = cutToBuffer(std::string(trimmed(second)), kDllSize);
            m.directory = cutToBuffer(std::string(trimmed(folder)), kFolderSize);
            haveModuleLine = true;
        } else if (line.front() == ':') {
            std::string_view rest = line.substr(1), title, name, note, exportName;
            commandEntry e;
            // The results of these three calls are not needed: fields missing at the end of the
            // line come out empty. Only a ':' after the export's name opens the arguments.
            nextField(rest, title);
            nextField(rest, name);
            nextField(rest, note);
            bool more = nextField(rest, exportName);
            e.title = cutToBuffer(std::string(trimmed(title)), kNameSize);
            e.commandName = cutToBuffer(std::string(trimmed(name)), kNameSize);
            e.note = cutToBuffer(std::string(trimmed(note)), kNameSize);
            e.exportName = cutToBuffer(std::string(trimmed(exportName)), kNameSize);
            if (more)
                e.arguments = parseArguments(rest);
            e.id = nextId++;
            m.commands.push_back(std::move(e));
        } else {
            lines.rewind(start); // the next module's line
            break;
        }
    }
    return haveModuleLine ? ModuleRead::read : ModuleRead::none;
}

// ---- deciphering

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// One number of the stored key: a 32-bit little-endian length, then that many
// bytes of MPI form.
Bn takeNumber(std::span<const std::byte>& key) {
    if (key.size() < 4)
        return nullptr;
    auto u = [&](int i) { return static_cast<std::uint32_t>(std::to_integer<unsigned char>(key[i])); };
    // Lowest byte first: the bytes 00 01 00 00 give 256.
    std::uint32_t length = u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
    key = key.subspan(4);
    // Tested before the bytes are read and the length is cast to int; a length beyond the rest of
    // the key gives null.
    if (length > key.size() || length > 0x10000)
        return nullptr;
    Bn n(BN_mpi2bn(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(length), nullptr));
    key = key.subspan(length);
    return n;
}

// The stored key holds the modulus first, then the exponent. A failed step leaves pkey null, and
// the caller gets an empty Pkey.
Pkey publicKey(std::span<const std::byte> key) {
    Bn n = takeNumber(key);
    Bn e = n ? takeNumber(key) : nullptr;
    if (!n || !e)
        return nullptr;
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* pkey = nullptr;
    // The builder only keeps pointers to n and e, so both must live until OSSL_PARAM_BLD_to_param
    // has copied them.
    if (bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get()) &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get()) &&
        (params = OSSL_PARAM_BLD_to_param(bld))) {
        Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
        if (ctx && EVP_PKEY_fromdata_init(ctx.get()) > 0)
            EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_PUBLIC_KEY, params);
    }
    // Both frees accept null, so success and failure share this way out.
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return Pkey(pkey);
}

// Deciphers the file's blocks; the real length of each block is appended, so
// a block longer or shorter than the chunk size neither overflows nor leaves a gap.
bool decipher(std::string_view file, EVP_PKEY* key, std::string& text) {
    // The block size in bytes. With a 2048-bit key it is 256, so a file of 768 bytes is three
    // blocks, each giving at most 245 bytes of text.
    int size = EVP_PKEY_get_size(key);
    if (size <= 41 || file.size() % static_cast<std::size_t>(size) != 0)
        return false;
    Ctx ctx(EVP_PKEY_CTX_new(key, nullptr));
    // The blocks were made with the private key, so the public key undoes them by verify-recover
    // and not by decryption. A block whose padding does not fit makes the recover call fail.
    if (!ctx || EVP_PKEY_verify_recover_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return false;
    std::vector<unsigned char> out(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < file.size(); at += static_cast<std::size_t>(size)) {
        // Goes in as the room in the buffer and comes back as the recovered length. It is set anew
        // for each block, or a short block would shrink the room for the next one.
        std::size_t length = out.size();
        if (EVP_PKEY_verify_recover(ctx.get(), out.data(), &length,
                                    reinterpret_cast<const unsigned char*>(file.data()) + at,
                                    static_cast<std::size_t>(size)) <= 0)
            return false;
        text.append(reinterpret_cast<const char*>(out.data()), length);
    }
    return true;
}

// Each block is signed alone, so the blocks of signed files could be cut,
// dropped, reordered or spliced into another whole that deciphers. The signing
// tool therefore puts the text's length and hash before it (in the first
// block): only the text that was signed as a whole passes. Gives the text.
std::optional<std::string_view> signedWhole(std::string_view deciphered) {
    // 4 + 4 + 32 = 40 bytes: the magic without its NUL at 0, the length at 4, the hash at 8, the
    // text from 40 on. An input of 1040 bytes must therefore state a length of 1000.
    constexpr std::size_t head = sizeof registryTextMagic - 1 + 4 + 32;
    if (deciphered.size() < head || deciphered.substr(0, sizeof registryTextMagic - 1) != registryTextMagic)
        return std::nullopt;
    auto byte = [&](std::size_t i) {
        // Through unsigned char, as a plain char may be signed: 0xFF would then widen to
        // 0xFFFFFFFF and spoil the other bytes of the length.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(deciphered[i]));
    };
    std::size_t at = sizeof registryTextMagic - 1;
    std::uint32_t length = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    // A view into the deciphered text, which the caller must keep for as long as it uses the
    // result.
    std::string_view text = deciphered.substr(head);
    if (text.size() != length)
        return std::nullopt;
    unsigned char hash[32];
    unsigned int hashLength = 0;
    if (EVP_Digest(text.data(), text.size(), hash, &hashLength, EVP_sha256(), nullptr) != 1 ||
        hashLength != 32 || CRYPTO_memcmp(hash, deciphered.data() + at + 4, 32) != 0)
        return std::nullopt;
    return text;
}

std::string configuredExecFolder() {
    return plat::fs::expandEnvironmentStrings("%LtExecDir%");
}

// Loads `name` of `folder` unless a module of that name is loaded already.
plat::ModuleHandle loadBeside(const std::string& folder, const std::string& name) {
    if (plat::ModuleHandle h = plat::findModule(name))
        return h;
    // The folder must already end in a backslash, since the name is joined on directly; load()
    // sees to that.
    std::string path = folder + name;
    plat::ModuleHandle h = plat::loadModule(plat::fs::resolve(path).string());
    if (!h)
        ModuleLoadErrorBox(path.c_str(), plat::MB_ICONERROR);
    return h;
}

// The pointer leads into the registry's own vectors and is void once they are emptied or refilled.
// An unknown id gives null.
const commandEntry* entryById(int id) {
    for (const commandModule& m : commandRegistry)
        for (const commandEntry& e : m.commands)
            if (e.id == id)
                return &e;
    return nullptr;
}

} // namespace

bool parseCommandRegistry(std::string_view text, std::vector<commandModule>& out) {
    out.clear();
    LineReader lines(text);
    int nextId = 0;
    for (;;) {
        // A fresh module for each round. A module that was read has used up at least its own line,
        // so the loop comes to an end.
        commandModule m;
        ModuleRead r = parseModule(lines, m, nextId);
        if (r == ModuleRead::malformed) {
            out.clear();
            return false;
        }
        if (r == ModuleRead::none)
            return true;
        out.push_back(std::move(m));
    }
}

std::optional<std::vector<std::byte>> registryKey(const std::string& configIni) {
    // The setting has two characters for each key byte and two more: 10 characters give 4 bytes. A
    // value of odd length, or one that does not decode, is passed over for the built-in key.
    if (auto stored = plat::ini::readValue(configIni, "SETTINGS", "RegCmdsKey");
        stored && stored->size() > 2 && stored->size() % 2 == 0) {
        std::vector<std::byte> key((stored->size() - 2) / 2);
        if (plat::ini::decodeStruct(*stored, key))
            return key;
    }
    plat::ResourceHandle res = plat::currentResourceModule();
    if (!res)
        return std::nullopt;
    auto builtIn = res->resource("BINARY", registryKeyResource);
    if (!builtIn)
        return std::nullopt;
    return std::vector<std::byte>(builtIn->begin(), builtIn->end());
}

bool loadCommandRegistry(const char* path, std::span<const std::byte> key) {
    // Cleared first, so that the early returns below leave the registry empty. Texts handed out by
    // earlier lookups end here.
    commandRegistry.clear();
    // Nothing is shown to the user; what was refused is left in the event log.
    auto refused = [path](const char* why) {
        LogEvent(theEventLog, 2, 4, 45, logText, "command registry %0 refused: %1", logText, path ? path : "",
                 logText, why, logEnd);
        return false;
    };
    Pkey pkey = publicKey(key);
    if (!pkey)
        return refused("no usable key");
    if (!path)
        return false;
    std::optional<std::string> file = plat::fs::readFile(path, maxRegistryFileSize);
    // errno is looked at right after the failed read, before another call can change it.
    if (!file && errno == ENOENT)
        return false; // no registry installed: nothing to report
    if (!file)
        return refused(errno == EFBIG ? "larger than 1 MB" : "unreadable");
    if (file->empty())
        return true; // an empty registry
    std::string deciphered;
    if (!decipher(*file, pkey.get(), deciphered))
        return refused("damaged or signed with another key");
    std::optional<std::string_view> whole = signedWhole(deciphered);
    if (!whole)
        return refused("blocks not signed as one whole");
    // The cut comes after the check because the length and hash cover the whole signed text, with
    // whatever follows a NUL. The copy also supplies the closing NUL that strlen needs and a view
    // lacks.
    std::string text(*whole);
    // The text ends at its first NUL, as a C text would.
    text.resize(std::strlen(text.c_str()));
    if (!parseCommandRegistry(text, commandRegistry))
        return refused("malformed module line");
    return true;
}

bool loadCommandRegistry(const char* path) {
    auto key = registryKey((plat::programPath().parent_path() / "config.ini").string());
    if (!key) {
        // This way out does not reach the other overload, which otherwise does the clearing.
        commandRegistry.clear();
        return false;
    }
    return loadCommandRegistry(path, *key);
}

int findRegisteredCommand(const char* name) {
    if (!name)
        return -1;
    // File order decides when a name occurs twice: the first entry whose title or command name
    // matches, ignoring case, gives the id.
    for (const commandModule& m : commandRegistry)
        for (const commandEntry& e : m.commands)
            if (plat::fs::equalsNoCase(e.title, name) || plat::fs::equalsNoCase(e.commandName, name))
                return e.id;
    return -1;
}

// An unknown id gives an empty text, not null, so callers can use the result without a test.
const char* registeredCommandExport(int id) {
    const commandEntry* e = entryById(id);
    return e ? e->exportName.c_str() : "";
}

const char* registeredCommandText(int id, int titleFlag) {
    const commandEntry* e = entryById(id);
    if (!e)
        return "";
    return titleFlag ? e->title.c_str() : e->commandName.c_str();
}

bool commandModule::load() {
    // A set handle means that the second DLL, if one is named, is in place too. The failure path
    // below clears the handle to keep this true, and the next call then tries both again.
    if (module)
        return true;
    std::string expanded =
        directory.empty() ? configuredExecFolder() : plat::fs::expandEnvironmentStrings(directory);
    char buffer[8192] = {};
    // The bound leaves at least two zero bytes after the path, enough for an added backslash and
    // the closing NUL.
    if (expanded.size() < sizeof buffer - 1)
        std::memcpy(buffer, expanded.data(), expanded.size());
    appendBackslash(buffer, sizeof buffer);
    std::string folder = buffer;
    module = loadBeside(folder, dllName);
    if (!module)
        return false;
    if (secondDllName.empty())
        return true;
    // The same name given twice means one DLL, so both members share the handle.
    if (plat::fs::equalsNoCase(secondDllName, dllName)) {
        second = module;
        return true;
    }
    second = loadBeside(folder, secondDllName);
    if (!second) {
        plat::freeModule(module);
        module = nullptr;
        return false;
    }
    return true;
}

int runRegisteredCommand(int id) {
    for (commandModule& m : commandRegistry) {
        commandEntry* e = nullptr;
        for (commandEntry& c : m.commands)
            if (c.id == id) {
                e = &c;
                break;
            }
        // A module that cannot be loaded counts as no match; loadBeside has shown the error by
        // then.
        if (!e || !m.load())
            continue;
        // The function pointer and the plain flag are settled together and kept for later runs.
        // After a failed lookup the pointer stays null, so the next run tries again.
        if (!e->exportFn) {
            e->exportFn =
                reinterpret_cast<RegisteredExport>(plat::moduleSymbol(m.module, e->exportName.c_str()));
            if (!e->exportFn) {
                // The title and the loader's text (which names the export; errno would only say
                // "Invalid argument") go into a text used as a format once more: "%" stays text.
                auto escaped = [](const std::string& s) {
                    std::string out;
                    for (char c : s)
                        out += c == '%' ? std::string("%%") : std::string(1, c);
                    return out;
                };
                std::string format = LoadResCString(kExportMissingText);
                char text[1024];
                // The format takes the title first and the loader's text second; an empty text
                // resource is replaced by a plain two-line form. The result is cut at 1023 bytes.
                std::snprintf(text, sizeof text, format.empty() ? "%s\n%s" : format.c_str(),
                              escaped(e->title).c_str(), escaped(plat::lastModuleError()).c_str());
                ErrorBox(GetAcadWindow(), text, nullptr, 0, plat::MB_ICONERROR);
                continue;
            }
            // An export without a signature symbol gives null here, stays not plain and is called
            // with the argument list.
            const auto* signature = static_cast<const char*>(
                plat::moduleSymbol(m.module, vxmodule::signatureSymbol(e->exportName).c_str()));
            e->plain = signature && std::strcmp(signature, vxmodule::plainCommandSignature) == 0;
        }
        int result = 0;
        if (e->plain) {
            // Through void (*)(): the generic function pointer type.
            result =
                reinterpret_cast<vxmodule::PlainCommandExport>(reinterpret_cast<void (*)()>(e->exportFn))();
        } else {
            // The export gets pointers to the registry's own strings, not copies. Without
            // arguments it gets a count of 0 and a null pointer.
            std::vector<char*> argv;
            for (std::string& a : e->arguments)
                argv.push_back(a.data());
            result = e->exportFn(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
        }
        // A result of -1 lets the search go on in the later modules. Ids from one parse do not
        // repeat, so nothing else matches and the caller gets 0.
        if (result != -1)
            return result;
    }
    return 0;
}
