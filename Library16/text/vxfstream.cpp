#include "Library16/text/vxfstream.h"

#include "platform/fs/path.h"
#include "platform/text/ascii.h"
#include "platform/text/cp1250.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace lib16 {

namespace {

bool isHex(char c) {
    return plat::text::hexDigitValue(c) >= 0;
}

// The escape "\U+" within the first `limit` bytes of `p`, or null.
const char* findEscape(const char* p, std::size_t limit) {
    for (std::size_t i = 0; i + 3 <= limit && p[i]; ++i)
        if (p[i] == '\\' && p[i + 1] == 'U' && p[i + 2] == '+')
            return p + i;
    return nullptr;
}

// CP1250 to UTF-16, one character a byte: the code page maps every byte, so
// no piece ever has to be replaced by '?'.
void convertPlain(char16_t* out, const char* in, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = plat::text::cp1250ToUnicode(static_cast<unsigned char>(in[i]));
}

// Paths longer than this cannot be opened on Linux anyway (PATH_MAX), so the
// decoded name always fits the stack buffer.
constexpr std::size_t longestPath = 4096;

} // namespace

char16_t* codePageToWide(char16_t* out, const char* in, std::size_t count, unsigned /*codePage: 1250*/) {
    if (!out || !in)
        return nullptr;
    out[0] = 0;
    char16_t* o = out;
    const char* p = in;
    std::size_t r = count;
    while (r > 6) {
        const char* q = findEscape(p, r);
        // The four digits lie before the terminating zero, so within r bytes.
        if (!q || !isHex(q[3]) || !isHex(q[4]) || !isHex(q[5]) || !isHex(q[6]))
            break;
        std::size_t k = static_cast<std::size_t>(q - p);
        if (k + 7 > r)
            break;
        convertPlain(o, p, k);
        o += k;
        r -= k;
        unsigned v = 0;
        for (int i = 3; i < 7; ++i)
            v = v * 16 + static_cast<unsigned>(plat::text::hexDigitValue(q[i]));
        *o++ = static_cast<char16_t>(v);
        p = q + 7;
        r -= 7;
    }
    if (r > 0)
        convertPlain(o, p, r);
    return out;
}

std::string wideToNativePath(const char16_t* name) {
    // The platform maps CP1250 Windows paths. A component with characters the
    // code page lacks takes a marker that the mapping passes through (it
    // holds no separator, "." or ".."), and is put back in UTF-8 afterwards.
    std::string skeleton, component;
    std::vector<std::u16string> wideComponents;
    std::u16string wide;
    bool representable = true;
    auto endComponent = [&] {
        if (representable) {
            skeleton += component;
        } else {
            skeleton += "\x7f" + std::to_string(wideComponents.size()) + "\x7f";
            wideComponents.push_back(wide);
        }
        component.clear();
        wide.clear();
        representable = true;
    };
    for (const char16_t* c = name; *c; ++c) {
        if (*c == u'\\' || *c == u'/') {
            endComponent();
            skeleton += static_cast<char>(*c);
            continue;
        }
        int b = plat::text::unicodeToCp1250(*c);
        if (b < 0)
            representable = false;
        else
            component += static_cast<char>(b);
        wide += *c;
    }
    endComponent();
    std::string native = plat::fs::resolve(skeleton).string();
    for (std::size_t i = 0; i < wideComponents.size(); ++i) {
        std::string marker = "\x7f" + std::to_string(i) + "\x7f";
        std::size_t at = native.find(marker);
        if (at != std::string::npos)
            native.replace(at, marker.size(), plat::text::utf16ToUtf8(wideComponents[i]));
    }
    return native;
}

void vxfstream::open(const char* path, std::ios_base::openmode mode, int /*protection*/) {
    // Sharing: the callers deny nothing, which is what a plain open does here.
    if (!path) {
        setstate(std::ios_base::failbit);
        return;
    }
    std::size_t n = std::strlen(path) + 1;
    if (n > longestPath) {
        setstate(std::ios_base::failbit);
        return;
    }
    char16_t name[longestPath];
    codePageToWide(name, path, n, 1250);
    std::string native = wideToNativePath(name);
    bool noCreate = (mode & nocreate) != std::ios_base::openmode{};
    mode &= ~nocreate;
    struct stat st;
    if (noCreate && ::stat(native.c_str(), &st) != 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    std::fstream::open(native, mode);
}

} // namespace lib16
