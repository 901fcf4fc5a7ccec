#include "dxf/dxf_io.h"

#include "dxf/text_conv.h"
#include "platform/resource/resource_module.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

const char dxfBinarySentinel[22] = "AutoCAD Binary DXF\r\n\x1a";

namespace {

constexpr double nanValue = __builtin_nan("");
constexpr size_t writerStep = 1u << 20;
constexpr size_t initialBuffer = 64u << 10;

bool isPointCompleteSection(const char* name) {
    return equalsNoCase(name, "ENTITIES") || equalsNoCase(name, "BLOCKS");
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

} // namespace

// ---------------------------------------------------------------------------
// Reader stream

void dxfReader::setPointDefaults(const char* sectionName) {
    double d = isPointCompleteSection(sectionName) ? 0.0 : nanValue;
    defaultY = defaultZ = d;
}

bool dxfReader::open(const char* source) {
    close();
    if (isResourceSource(source)) {
        plat::ResourceHandle mod = plat::currentResourceModule();
        auto id = static_cast<unsigned>(reinterpret_cast<uintptr_t>(source));
        auto res = mod ? mod->resource("BINARY", id) : std::nullopt;
        if (!res || res->empty())
            return false;
        return openMemory(res->data(), res->size());
    }
    int fd = ::open(source, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    madvise(map, size, MADV_SEQUENTIAL);
    fd_ = fd;
    map_ = map;
    mapSize_ = size;
    base_ = static_cast<const unsigned char*>(map);
    size_ = size;
    pos_ = 0;
    state = 0;
    return true;
}

void dxfReader::releaseConsumed() {
    // Called at record starts: nothing before the current record is read
    // again, so only a little is kept behind the position.
    constexpr size_t step = 1u << 20, keep = 64u << 10;
    if (!map_ || pos_ < released_ + step + keep)
        return;
    size_t upTo = (pos_ - keep) & ~(size_t{4095});
    madvise(static_cast<char*>(map_) + released_, upTo - released_, MADV_DONTNEED);
    released_ = upTo;
}

bool dxfReader::openMemory(const void* data, size_t size) {
    close();
    if (!data || size == 0)
        return false;
    base_ = static_cast<const unsigned char*>(data);
    size_ = size;
    pos_ = 0;
    state = 0;
    return true;
}

void dxfReader::close() {
    if (map_)
        munmap(map_, mapSize_);
    if (fd_ >= 0)
        ::close(fd_);
    map_ = nullptr;
    mapSize_ = 0;
    fd_ = -1;
    base_ = nullptr;
    size_ = pos_ = released_ = 0;
    overlong_ = false;
    inDimstyle = false;
    textShare = nullptr;
    lastCodeAt = SIZE_MAX;
    state = -1;
}

namespace {

// The first CR or LF at or after p, or end.
inline const unsigned char* lineEnd(const unsigned char* p, const unsigned char* end) {
#ifdef __SSE2__
    // Sixteen bytes at a time: nearly every line of a DXF file ends in the
    // first block.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto hit = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if (hit)
            return p + __builtin_ctz(hit);
        p += 16;
    }
#else
    // Eight bytes at a time: a word holds a line end when one of its bytes
    // equals LF or CR (the classic has-zero-byte test on word ^ pattern).
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t lf = w ^ (ones * '\n'), cr = w ^ (ones * '\r');
        uint64_t hit = ((lf - ones) & ~lf & highs) | ((cr - ones) & ~cr & highs);
        if (hit)
            return p + __builtin_ctzll(hit) / 8; // the lowest flagged byte is exact
        p += 8;
    }
#endif
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

} // namespace

// readLine, inline for the readers of this file (two calls per group).
inline __attribute__((always_inline)) bool dxfReader::nextLine(std::string_view& line) {
    overlong_ = false;
    if (pos_ >= size_)
        return false;
    const unsigned char* p = base_ + pos_;
    const unsigned char* end = base_ + size_;
    const unsigned char* q = lineEnd(p, end);
    if (static_cast<size_t>(q - p) > dxfMaxLine) {
        overlong_ = true;
        return false;
    }
    line = std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
    // One terminator: CR LF, LF or CR. A second one is an (empty) line of its own.
    if (q < end) {
        if (*q == '\r' && q + 1 < end && q[1] == '\n')
            q += 2;
        else
            ++q;
    }
    pos_ = static_cast<size_t>(q - base_);
    return true;
}

bool dxfReader::readLine(std::string_view& line) {
    return nextLine(line);
}

bool dxfReader::readBytes(void* buffer, size_t count) {
    if (size_ - pos_ < count)
        return false;
    std::memcpy(buffer, base_ + pos_, count);
    pos_ += count;
    return true;
}

bool dxfReader::readString(std::string_view& text) {
    overlong_ = false;
    if (pos_ >= size_)
        return false;
    const void* nul = std::memchr(base_ + pos_, 0, size_ - pos_);
    if (!nul)
        return false;
    size_t len = static_cast<size_t>(static_cast<const unsigned char*>(nul) - (base_ + pos_));
    if (len > dxfMaxLine) {
        overlong_ = true;
        return false;
    }
    text = std::string_view(reinterpret_cast<const char*>(base_ + pos_), len);
    pos_ += len + 1;
    return true;
}

bool dxfReader::isBinary() {
    pos_ = 0;
    constexpr size_t n = sizeof dxfBinarySentinel; // NUL included
    if (size_ < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = base_[i], b = static_cast<unsigned char>(dxfBinarySentinel[i]);
        if (a >= 'a' && a <= 'z')
            a -= 32;
        if (b >= 'a' && b <= 'z')
            b -= 32;
        if (a != b)
            return false;
    }
    pos_ = n;
    return true;
}

bool dxfReader::isText() {
    bool binary = isBinary();
    pos_ = 0;
    return !binary;
}

// ---------------------------------------------------------------------------
// Writer stream

dxfWriter::~dxfWriter() {
    if (state == 0 && !toMemory_)
        abandon();
}

void dxfWriter::setPointDefaults(const char* sectionName) {
    alwaysXYZ = isPointCompleteSection(sectionName);
}

bool dxfWriter::openMemory() {
    if (state == 0 && !toMemory_)
        abandon();
    toMemory_ = true;
    memory_.clear();
    buffer_.resize(initialBuffer);
    pos_ = 0;
    state = 0;
    return true;
}

bool dxfWriter::open(const char* path) {
    if (state == 0 && !toMemory_)
        abandon();
    toMemory_ = false;
    state = -1;
    if (!path || !*path)
        return false;
    path_ = path;
    // Written beside the target and renamed over it, so a reader never sees
    // a half-written drawing.
    temp_ = path_ + ".XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    buffer_.resize(initialBuffer);
    pos_ = 0;
    state = 0;
    return true;
}

void dxfWriter::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
    fd_ = -1;
    state = -1;
}

// Hands the buffered bytes on: to the file (all of them, or the writer fails)
// or to the memory output.
bool dxfWriter::flush() {
    if (toMemory_) {
        memory_.append(buffer_.data(), pos_);
        pos_ = 0;
        return true;
    }
    size_t done = 0;
    while (done < pos_) {
        ssize_t n = ::write(fd_, buffer_.data() + done, pos_ - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            abandon();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    pos_ = 0;
    return true;
}

char* dxfWriter::reserve(size_t count) {
    if (state != 0)
        return nullptr;
    if (buffer_.size() - pos_ < count) {
        // The buffer grows to 1 MB before it is flushed: most exchange files
        // are small and never need more.
        if (buffer_.size() < writerStep) {
            buffer_.resize(std::min(writerStep, std::max(buffer_.size() * 2, pos_ + count)));
        }
        if (buffer_.size() - pos_ < count) {
            if (!flush())
                return nullptr;
            if (buffer_.size() < count)
                buffer_.resize(count);
        }
    }
    return buffer_.data() + pos_;
}

bool dxfWriter::write(const void* bytes, size_t count) {
    char* p = reserve(count);
    if (!p)
        return false;
    if (count)
        std::memcpy(p, bytes, count);
    pos_ += count;
    return true;
}

bool dxfWriter::writeLine(std::string_view text) {
    char* p = reserve(text.size() + 2);
    if (!p)
        return false;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\r';
    p[text.size() + 1] = '\n';
    pos_ += text.size() + 2;
    return true;
}

bool dxfWriter::close() {
    if (state != 0) {
        if (!toMemory_)
            abandon();
        return false;
    }
    if (!flush())
        return false;
    state = -1;
    if (toMemory_)
        return true;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (ok && std::rename(temp_.c_str(), path_.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp_.c_str());
    return ok;
}

// ---------------------------------------------------------------------------
// Value conversions

std::string_view trimSpaces(std::string_view t) {
    size_t b = 0, e = t.size();
    while (b < e && isBlank(t[b]))
        ++b;
    while (e > b && isBlank(t[e - 1]))
        --e;
    return t.substr(b, e - b);
}

namespace {

// Decodes caret notation; `kept` receives the output length up to the end of
// the last caret pair, so trimming never eats what a pair stood for.
std::string caretDecodeKept(std::string_view t, size_t& kept) {
    std::string out;
    out.reserve(t.size());
    kept = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c != '^') {
            out += c;
            continue;
        }
        if (i + 1 >= t.size())
            break; // a "^" at the end ends the text
        char n = t[++i];
        if (n >= 'A' && n <= 'Z')
            out += static_cast<char>(n - 64);
        else if (n >= 'a' && n <= 'z')
            out += static_cast<char>(n - 96);
        else if (n == ' ')
            out += '^';
        else
            out += n;
        kept = out.size();
    }
    return out;
}

} // namespace

std::string caretDecode(std::string_view t) {
    size_t kept;
    return caretDecodeKept(t, kept);
}

std::string caretEncode(std::string_view t) {
    std::string out;
    out.reserve(t.size() + 8);
    for (char c : t) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 1 && b <= 26) {
            out += '^';
            out += static_cast<char>(b + 64);
        } else if (c == '^') {
            out += "^ ";
        } else {
            out += c;
        }
    }
    return out;
}

bool hexToBinary(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2)
        return false;
    bytes.resize(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = hex[i + k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                return false;
            v = v * 16 + d;
        }
        bytes[i / 2] = static_cast<char>(v);
    }
    return true;
}

std::string binaryToHex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

namespace {

bool needsWork(std::string_view t, int level) {
    // Eight bytes at a time: a caret (has-zero-byte test on word ^ carets)
    // or, above level 1020, a byte with its high bit set.
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t highMask = level > 1020 ? highs : 0;
    const char* p = t.data();
    const char* e = p + t.size();
    for (; e - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t c = w ^ (ones * '^');
        if ((((c - ones) & ~c & highs) | (w & highMask)) != 0)
            return true;
    }
    for (; p < e; ++p)
        if (*p == '^' || (level > 1020 && static_cast<unsigned char>(*p) >= 0x80))
            return true;
    return false;
}

std::string utf8ToStored(std::string_view t) {
    std::u16string w = plat::text::utf8ToUtf16(t);
    return wideToCp1250String(w);
}

} // namespace

std::string dxfTextIn(std::string_view text, int level) {
    // Blanks around the value go; blanks a caret pair stands for stay (the
    // writer encodes a caret as "^ ", which must survive at the end of a text).
    size_t b = 0;
    while (b < text.size() && isBlank(text[b]))
        ++b;
    size_t kept;
    std::string s = caretDecodeKept(text.substr(b), kept);
    while (s.size() > kept && isBlank(s.back()))
        s.pop_back();
    if (level > 1020)
        s = utf8ToStored(s);
    return s;
}

std::string dxfTextOut(const char* text, int level) {
    if (!text)
        return {};
    if (level <= 1020)
        return caretEncode(std::string_view(text, strnlen(text, 255)));
    std::u16string w = cp1250ToWideString(text);
    if (w.size() > 255) {
        w.resize(255);
        // Never split a surrogate pair.
        if (w.back() >= 0xD800 && w.back() < 0xDC00)
            w.pop_back();
    }
    std::string u = plat::text::utf16ToUtf8(w);
    if (u.size() > 4096)
        u.resize(4096);
    return caretEncode(u);
}

namespace {

// The error of the product a * b rounded to p, exactly (Dekker's product
// with Veltkamp's split; no fused multiply-add needed).
double productError(double a, double b, double p) {
    auto split = [](double x, double& hi, double& lo) {
        double c = 134217729.0 * x; // 2^27 + 1
        hi = c - (c - x);
        lo = x - hi;
    };
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// The fixed form with `precision` decimals (at most 16), trailing zeros
// dropped, for 0.1 <= a < 1e16, written from integers: a * 10^precision is
// exactly hi + lo (Dekker), which rounds to the integer n that the decimal
// form spells. 0 when the value lies too near a tie to tell (the caller then
// formats with to_chars, which is several times slower).
size_t exactFixed(double v, double a, int precision, char* out) {
    static constexpr double tens[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                      1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    static constexpr uint64_t itens[] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull,
                                         10000000000000000ull};
    double hi = a * tens[precision];
    double lo = productError(a, tens[precision], hi);
    auto whole = static_cast<uint64_t>(hi); // hi < 1e17 < 2^63
    double t = (hi - static_cast<double>(whole)) + lo;
    if (std::fabs(t - 0.5) < 1e-9 || std::fabs(t + 0.5) < 1e-9)
        return 0;
    if (t > 0.5)
        ++whole;
    else if (t < -0.5)
        --whole;
    char* q = out;
    if (v < 0)
        *q++ = '-';
    q = std::to_chars(q, out + 31, whole / itens[precision]).ptr;
    *q++ = '.';
    uint64_t f = whole % itens[precision];
    int d = precision;
    while (d > 0 && f % 10 == 0) { // trailing zeros go
        f /= 10;
        --d;
    }
    for (int k = d - 1; k >= 0; --k) {
        q[k] = static_cast<char>('0' + f % 10);
        f /= 10;
    }
    q += d;
    *q = 0;
    return static_cast<size_t>(q - out);
}

} // namespace

size_t formatDxfReal(double v, char* out) {
    char* end;
    double a = std::fabs(v);
    if (!std::isfinite(v)) {
        end = std::to_chars(out, out + 31, v).ptr;
        *end = 0;
        return static_cast<size_t>(end - out);
    }
    if (v == 0) {
        // Zero is the commonest value (z of flat drawings).
        const char* z = std::signbit(v) ? "-0." : "0.";
        std::memcpy(out, z, std::strlen(z) + 1);
        return std::strlen(z);
    }
    if (a >= 0.1 && a < 1e16) {
        // Digits before the point by comparison with powers of ten; log10
        // (slow, and a large write formats millions of reals) decides only
        // right below a power of ten, where its rounding may differ.
        static constexpr double tens[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                          1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
        int intDigits = 0;
        if (a >= 1) {
            while (intDigits < 16 && a >= tens[intDigits + 1])
                ++intDigits;
            ++intDigits;
            if (intDigits < 16 && a >= tens[intDigits] * (1 - 1e-12))
                intDigits = static_cast<int>(std::floor(std::log10(a))) + 1;
        }
        int precision = 16 - intDigits;
        if (precision < 0)
            precision = 0;
        if (size_t n = exactFixed(v, a, precision, out))
            return n;
        end = std::to_chars(out, out + 31, v, std::chars_format::fixed, precision).ptr;
        // Fixed notation puts the point right before the last `precision` digits.
        char* dot = precision > 0 ? end - precision - 1 : nullptr;
        if (!dot) {
            *end++ = '.';
        } else {
            while (end > dot + 1 && end[-1] == '0')
                --end;
        }
        *end = 0;
        return static_cast<size_t>(end - out);
    }
    char buf[40];
    char* e = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 15).ptr;
    char* ex = static_cast<char*>(std::memchr(buf, 'e', static_cast<size_t>(e - buf)));
    char* m = ex;
    char* dot = static_cast<char*>(std::memchr(buf, '.', static_cast<size_t>(ex - buf)));
    if (dot)
        while (m > dot + 1 && m[-1] == '0')
            --m;
    size_t n = static_cast<size_t>(m - buf);
    std::memcpy(out, buf, n);
    if (!dot)
        out[n++] = '.';
    out[n++] = 'e';
    const char* ep = ex + 1;
    char sign = '+';
    if (*ep == '-' || *ep == '+')
        sign = *ep++;
    out[n++] = sign;
    size_t digits = static_cast<size_t>(e - ep);
    for (size_t k = digits; k < 3; ++k)
        out[n++] = '0';
    std::memcpy(out + n, ep, digits);
    n += digits;
    out[n] = 0;
    return n;
}

// ---------------------------------------------------------------------------
// Group codecs

// One slot per hash of a text: the last text stored under that hash. A miss
// only costs a copy, so the table stays small and is never searched.
struct dxfTextShare {
    static constexpr size_t maxLength = 48;
    static constexpr size_t slots = 4096;
    struct Slot {
        const char* text;
        size_t length;
        uint64_t first, last; // the first and the last eight bytes (zero-padded)
    };
    dxfArenaHead* arena = nullptr;
    Slot slot[slots];

    char* get(std::string_view t, dxfArenaHead* a);
};

namespace {

resbuf_16* makeNode(int code, dxfArenaHead* arena) {
    if (!arena || !*arena)
        return newNode(code, nullptr);
    auto* n = static_cast<resbuf_16*>(dxfArena::allocAligned(sizeof(resbuf_16), arena));
    if (!n)
        return nullptr;
    n->next = nullptr;
    n->code = static_cast<int16_t>(code);
    std::memset(n->value.raw, 0, sizeof n->value.raw);
    return n;
}

char* storeText(std::string_view t, dxfArenaHead* arena) {
    char* p = arena && *arena ? static_cast<char*>(dxfArena::alloc(t.size() + 1, arena))
                              : static_cast<char*>(std::malloc(t.size() + 1));
    if (!p)
        return nullptr;
    if (!t.empty())
        std::memcpy(p, t.data(), t.size());
    p[t.size()] = 0;
    return p;
}

} // namespace

char* dxfTextShare::get(std::string_view t, dxfArenaHead* a) {
    // Texts of one arena only: the table starts over with every section.
    if (a != arena) {
        std::memset(slot, 0, sizeof slot);
        arena = a;
    }
    // The first and the last eight bytes and the length tell the texts of a
    // drawing apart well enough; equal hashes are compared in full.
    uint64_t x = 0, y = 0;
    size_t n = t.size();
    if (n >= 8) {
        std::memcpy(&x, t.data(), 8);
        std::memcpy(&y, t.data() + n - 8, 8);
    } else if (n) {
        std::memcpy(&x, t.data(), n);
    }
    uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full) ^ n;
    Slot& s = slot[(h ^ (h >> 29) ^ (h >> 47)) & (slots - 1)];
    // Up to 16 bytes the two words are the whole text.
    if (s.text && s.length == n && s.first == x && s.last == y &&
        (n <= 16 || std::memcmp(s.text + 8, t.data() + 8, n - 16) == 0))
        return const_cast<char*>(s.text);
    char* p = storeText(t, a);
    if (p)
        s = {p, n, x, y};
    return p;
}

namespace {

// A text of a record read from a file, shared with the records of the same
// arena that hold the same text. Layer names, entity types and subclass
// markers repeat in nearly every record; one copy each kept a large read of
// binary DXF within three times the file size. Arena texts are never freed
// one by one and are only ever replaced, never written into, so sharing them
// is safe; handles are unique and not looked up.
char* storeFileText(std::string_view t, uint32_t word, dxfArenaHead* arena, dxfTextShare* share) {
    if (!share || !arena || !*arena || t.size() > dxfTextShare::maxLength || (word & flagHandleText))
        return storeText(t, arena);
    return share->get(t, arena);
}

unsigned char* storeBytes(const void* b, size_t n, dxfArenaHead* arena) {
    auto* p = arena && *arena ? static_cast<unsigned char*>(dxfArena::alloc(n ? n : 1, arena))
                              : static_cast<unsigned char*>(std::malloc(n ? n : 1));
    if (p && n)
        std::memcpy(p, b, n);
    return p;
}

// Releases a node that was made but could not be filled (heap mode only;
// arena memory goes with its arena).
void dropNode(resbuf_16* n, dxfArenaHead* arena) {
    if (n && !(arena && *arena))
        freeResbufList(n);
}

// Decimal integer with optional blanks around it (and a leading "+").
bool parseInt(std::string_view t, int64_t& v) {
    const char* p = t.data();
    const char* e = p + t.size();
    while (p < e && isBlank(*p))
        ++p;
    while (e > p && isBlank(e[-1]))
        --e;
    if (p < e && *p == '+')
        ++p;
    bool negative = p < e && *p == '-';
    if (negative)
        ++p;
    if (p == e || e - p > 18) { // longer numbers take the checked path
        if (p == e)
            return false;
        const char* b = negative ? p - 1 : p;
        auto r = std::from_chars(b, e, v);
        return r.ec == std::errc() && r.ptr == e;
    }
    int64_t n = 0;
    for (; p < e; ++p) {
        unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9)
            return false;
        n = n * 10 + d;
    }
    v = negative ? -n : n;
    return true;
}

// Plain decimals ("-12.375", "0.", ".5") whose digits as an integer are at
// most 2^53 and that have at most 22 digits behind the point: that integer,
// divided by an exact power of ten, is the correctly rounded value, as
// from_chars gives it. False for any
// other form (the caller takes the general path).
bool fastDecimal(const char* p, const char* e, double& v) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = p < e && *p == '-';
    if (negative)
        ++p;
    uint64_t m = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; p < e; ++p) {
        unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d <= 9) {
            m = m * 10 + d;
            ++digits;
            fraction += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 19 || fraction > 22 || m > (uint64_t{1} << 53))
        return false;
    double r = static_cast<double>(m) / powers[fraction];
    v = negative ? -r : r;
    return true;
}

bool parseReal(std::string_view t, double& v) {
    if (!t.empty() && fastDecimal(t.data(), t.data() + t.size(), v))
        return true;
    t = trimSpaces(t);
    if (t.empty())
        return false;
    const char* b = t.data();
    const char* e = b + t.size();
    if (*b == '+')
        ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc::result_out_of_range && r.ptr == e) {
        // As the C run-time does: overflow gives infinity, underflow zero.
        const char* x = std::find_if(b, e, [](char c) { return c == 'e' || c == 'E'; });
        bool tiny = x < e - 1 && x[1] == '-';
        bool negative = *b == '-';
        v = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return r.ec == std::errc() && r.ptr == e;
}

bool parseInt64(std::string_view t, int64_t& v) {
    for (char c : t)
        if (!(c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '\t'))
            return false;
    t = trimSpaces(t);
    const char* b = t.data();
    const char* e = b + t.size();
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr == b)
        return false;
    // Digits behind a point are a fraction that an integer drops.
    if (r.ptr < e && *r.ptr == '.') {
        for (const char* p = r.ptr + 1; p < e; ++p)
            if (*p < '0' || *p > '9')
                return false;
        return true;
    }
    return r.ptr == e;
}

// Fills a non-point node from a text value line.
bool textValue(resbuf_16* n, uint32_t word, std::string_view line, dxfArenaHead* arena, int level,
               dxfTextShare* share) {
    int kind = static_cast<int>((word >> 8) & 0xFF);
    int64_t i;
    switch (kind) {
    case kindText: {
        if (!needsWork(line, level)) {
            n->value.text = storeFileText(trimSpaces(line), word, arena, share);
        } else {
            std::string s = dxfTextIn(line, level);
            n->value.text = storeFileText(s, word, arena, share);
        }
        return n->value.text != nullptr;
    }
    case kindInt16:
    case kindInt16Aux:
    case kindBool:
        if (!parseInt(line, i) || i < INT32_MIN || i > INT32_MAX)
            return false;
        n->value.i32 = static_cast<int16_t>(i);
        return true;
    case kindInt32:
        if (!parseInt(line, i) || i < INT32_MIN || i > UINT32_MAX)
            return false;
        n->value.i32 = static_cast<int32_t>(static_cast<uint32_t>(i));
        return true;
    case kindInt64:
        if (!parseInt64(line, i))
            return false;
        n->value.i64 = i;
        return true;
    case kindReal:
        if (!parseReal(line, n->value.real))
            return false;
        if (word & flagAngle)
            n->value.real /= dxfDegreesPerRadian;
        return true;
    case kindBinary: {
        std::string bytes;
        std::string_view t = trimSpaces(line);
        if (!hexToBinary(t, bytes) || bytes.size() > 0xFFFF)
            return false;
        n->value.bin.count = static_cast<uint16_t>(bytes.size());
        n->value.bin.bytes = storeBytes(bytes.data(), bytes.size(), arena);
        return n->value.bin.bytes != nullptr;
    }
    default: // entity names and unknown codes are not accepted from files
        return false;
    }
}

bool parseCodeLine(dxfReader& r, int& code);

bool readCodeLine(dxfReader& r, int& code) {
    size_t at = r.position();
    if (at == r.lastCodeAt) {
        code = r.lastCode;
        r.seek(r.lastCodeEnd);
        return true;
    }
    if (!parseCodeLine(r, code))
        return false;
    r.lastCodeAt = at;
    r.lastCode = code;
    r.lastCodeEnd = r.position();
    return true;
}

bool parseCodeLine(dxfReader& r, int& code) {
    std::string_view line;
    if (!r.nextLine(line))
        return false;
    // Most code lines are one to four digits, right-aligned by some writers.
    size_t i = 0, n = line.size();
    while (i < n && line[i] == ' ')
        ++i;
    if (n - i - 1 < 4) {
        int v = 0;
        size_t k = i;
        for (; k < n; ++k) {
            unsigned d = static_cast<unsigned char>(line[k]) - '0';
            if (d > 9)
                break;
            v = v * 10 + static_cast<int>(d);
        }
        if (k == n) {
            code = v;
            return true;
        }
    }
    line = trimSpaces(line);
    // An empty code line is group 0.
    if (line.empty()) {
        code = 0;
        return true;
    }
    int64_t v;
    if (!parseInt(line, v) || v < INT16_MIN || v > INT16_MAX)
        return false;
    code = static_cast<int>(v);
    return true;
}

} // namespace

bool readTextGroup(dxfReader& r, resbuf_16*& node, dxfArenaHead* arena, int level) {
    node = nullptr;
    int code;
    if (!readCodeLine(r, code))
        return false;
    uint32_t word = dxfGroupType(code);
    std::string_view line;
    if (!word || !r.nextLine(line))
        return false;
    resbuf_16* n = makeNode(code, arena);
    if (!n)
        return false;
    if (((word >> 8) & 0xFF) != kindPoint) {
        if (!textValue(n, word, line, arena, level, r.textShare)) {
            dropNode(n, arena);
            return false;
        }
        node = n;
        return true;
    }
    if (!parseReal(line, n->value.point[0])) {
        dropNode(n, arena);
        return false;
    }
    n->value.point[1] = r.defaultY;
    n->value.point[2] = r.defaultZ;
    // y and z are taken only when they follow in that order; a pair that is
    // not taken is read again as a group of its own.
    size_t mark = r.position();
    for (int k = 1; k <= 2; ++k) {
        int next;
        if (!readCodeLine(r, next) || next != code + 10 * k || dxfGroupKind(next) != kindReal)
            break;
        std::string_view v;
        if (!r.nextLine(v) || !parseReal(v, n->value.point[k])) {
            dropNode(n, arena);
            return false;
        }
        mark = r.position();
    }
    r.seek(mark);
    node = n;
    return true;
}

namespace {

template <class T> bool readLE(dxfReader& r, T& v) {
    return r.readValue(v);
}

} // namespace

// A group code: two bytes, or with one-byte codes one byte where 255 escapes two.
static bool readBinaryCode(dxfReader& r, int& code) {
    uint8_t first = 0;
    if (r.oneByteCodes) {
        if (!readLE(r, first))
            return false;
        if (first != 255) {
            code = first;
            return true;
        }
    }
    int16_t code16;
    if (!readLE(r, code16))
        return false;
    code = code16;
    return true;
}

bool readBinaryGroup(dxfReader& r, resbuf_16*& node, dxfArenaHead* arena, int level) {
    node = nullptr;
    int code = 0;
    if (!readBinaryCode(r, code))
        return false;
    uint32_t word = dxfGroupType(code);
    int kind = static_cast<int>((word >> 8) & 0xFF);
    if (!word || kind == kindEntityName)
        return false;
    resbuf_16* n = makeNode(code, arena);
    if (!n)
        return false;
    bool ok = true;
    switch (kind) {
    case kindText: {
        std::string_view t;
        ok = r.readString(t);
        if (ok) {
            bool high = false;
            if (level > 1020)
                for (char c : t)
                    high = high || static_cast<unsigned char>(c) >= 0x80;
            n->value.text = high ? storeFileText(utf8ToStored(t), word, arena, r.textShare)
                                 : storeFileText(t, word, arena, r.textShare);
            ok = n->value.text != nullptr;
            if (ok && code == 0)
                r.inDimstyle = equalsNoCase(n->value.text, "DIMSTYLE");
        }
        break;
    }
    case kindInt16:
    case kindInt16Aux: {
        int16_t v = 0;
        ok = readLE(r, v);
        n->value.i32 = v;
        break;
    }
    case kindInt32:
        if (code == 90 && r.inDimstyle) {
            int16_t v = 0;
            ok = readLE(r, v);
            n->value.i32 = v;
        } else {
            int32_t v = 0;
            ok = readLE(r, v);
            n->value.i32 = v;
        }
        break;
    case kindInt64:
        ok = readLE(r, n->value.i64);
        break;
    case kindReal:
        ok = readLE(r, n->value.real);
        if (ok && (word & flagAngle))
            n->value.real /= dxfDegreesPerRadian;
        break;
    case kindBool: {
        int8_t v = 0;
        ok = readLE(r, v);
        n->value.i32 = v;
        break;
    }
    case kindBinary: {
        uint8_t len;
        unsigned char buf[256];
        ok = readLE(r, len) && r.readBytes(buf, len);
        if (ok) {
            n->value.bin.count = len;
            n->value.bin.bytes = storeBytes(buf, len, arena);
            ok = n->value.bin.bytes != nullptr;
        }
        break;
    }
    case kindPoint: {
        ok = readLE(r, n->value.point[0]);
        n->value.point[1] = r.defaultY;
        n->value.point[2] = r.defaultZ;
        for (int k = 1; ok && k <= 2; ++k) {
            size_t mark = r.position();
            int next = 0;
            if (!readBinaryCode(r, next) || next != code + 10 * k || dxfGroupKind(next) != kindReal) {
                r.seek(mark);
                break;
            }
            ok = readLE(r, n->value.point[k]);
        }
        break;
    }
    default:
        ok = false;
    }
    if (!ok) {
        dropNode(n, arena);
        return false;
    }
    node = n;
    return true;
}

namespace {

struct LevelTracker {
    int level = 0;
    // Called for each group in file order.
    void see(const resbuf_16* g) {
        if (level == 1) {
            const char* t = dxfGroupKind(g->code) == kindText && g->value.text ? g->value.text : "";
            int v = std::strlen(t) > 2 ? std::atoi(t + 2) : 0;
            level = v ? v : 2;
            return;
        }
        if (g->code == 9 && g->value.text && std::strcmp(g->value.text, "$ACADVER") == 0)
            level = 1;
    }
};

bool isText0(const resbuf_16* g, const char* text) {
    return g->code == 0 && g->value.text && std::strcmp(g->value.text, text) == 0;
}

// The walk over groups shared by both readers.
template <class ReadGroup> int readWalk(dxfDBase* db, dxfReader& rd, ReadGroup readGroup) {
    dxfArenaHead loose = arenaNoBlock; // groups outside sections
    sectionDxf* cur = nullptr;
    int recordStart = 0;
    resbuf_16** tail = nullptr; // end of the record (or spare list) being read
    bool recordOpen = false;
    LevelTracker lv;
    rd.setPointDefaults(nullptr);
    auto share = std::make_unique<dxfTextShare>();
    rd.textShare = share.get();
    auto finish = [&](int rc) {
        if (rc != 0 && cur && recordOpen)
            cur->removeAt(cur->count() - 1, true); // incomplete
        dxfArena::freeAll(loose);
        rd.close();
        return rc;
    };
    for (;;) {
        dxfArenaHead* arena = cur ? cur->arena() : &loose;
        dxfArenaHead heap = nullptr;
        if (!arena)
            arena = &heap;
        resbuf_16* g;
        if (!readGroup(rd, g, arena, lv.level))
            return finish(-4);
        lv.see(g);
        if (!cur) {
            if (isText0(g, "SECTION")) {
                resbuf_16* name;
                if (!readGroup(rd, name, &loose, lv.level))
                    return finish(-4);
                lv.see(name);
                if (name->code != 2)
                    return finish(-3);
                const char* n = name->value.text ? name->value.text : "";
                cur = db->section(n, false);
                if (!cur)
                    cur = db->addSection(n, arenaNoBlock);
                rd.setPointDefaults(n);
                recordStart = std::strcmp(n, "HEADER") == 0 ? 9 : 0;
                recordOpen = false;
                tail = nullptr;
                continue;
            }
            if (isText0(g, "EOF")) {
                db->readVersion();
                return finish(0);
            }
            if (g->code == 999)
                continue; // comments that other programs put at the top
            return finish(-4);
        }
        if (isText0(g, "ENDSEC")) {
            if (!cur->isArena())
                freeResbufList(g);
            cur = nullptr;
            recordOpen = false;
            rd.setPointDefaults(nullptr);
            continue;
        }
        if (isText0(g, "SECTION")) {
            // A section opened inside a section: the file is refused.
            if (!cur->isArena())
                freeResbufList(g);
            return finish(-4);
        }
        uint32_t word = dxfGroupType(g->code);
        if ((word & flagHandleText) && g->value.text)
            db->raiseHandleCounter(hexToUInt(g->value.text));
        if (g->code == recordStart) {
            rd.releaseConsumed();
            // The array grows by an eighth while a large section is read, not
            // by 512 entries: hundreds of thousands of records otherwise cost
            // a reallocation every 512.
            int64_t grow = cur->records.growBy;
            if (cur->records.count / 8 > grow)
                cur->records.growBy = cur->records.count / 8;
            cur->records.push(g);
            cur->records.growBy = grow;
            tail = &g->next;
            recordOpen = true;
        } else {
            if (!tail) {
                tail = cur->count() ? listTail(&cur->records.items[cur->count() - 1]) : listTail(&cur->spare);
            }
            *tail = g;
            tail = &g->next;
        }
    }
}

int readSource(dxfDBase* db, dxfReader& rd, bool binary) {
    if (!db || rd.state != 0)
        return -1;
    if (binary) {
        if (!rd.isBinary()) {
            rd.close();
            return -9;
        }
        // The first group is (0, "SECTION"): 00 'S' with one-byte codes, 00 00 'S' with two.
        const size_t at = rd.position();
        unsigned char head[2] = {};
        rd.oneByteCodes = rd.readBytes(head, 2) && head[0] == 0 && head[1] == 'S';
        rd.seek(at);
        return readWalk(db, rd, readBinaryGroup);
    }
    if (!rd.isText()) {
        rd.close();
        return -9;
    }
    return readWalk(db, rd, readTextGroup);
}

} // namespace

int readBinaryDxf(dxfDBase* db, const char* source) {
    dxfReader rd;
    if (!rd.open(source))
        return -1;
    return readSource(db, rd, true);
}

int readAsciiDxf(dxfDBase* db, const char* source) {
    dxfReader rd;
    if (!rd.open(source))
        return -1;
    return readSource(db, rd, false);
}

int readBinaryDxfMemory(dxfDBase* db, const void* data, size_t size) {
    dxfReader rd;
    if (!rd.openMemory(data, size))
        return -1;
    return readSource(db, rd, true);
}

int readAsciiDxfMemory(dxfDBase* db, const void* data, size_t size) {
    dxfReader rd;
    if (!rd.openMemory(data, size))
        return -1;
    return readSource(db, rd, false);
}

int readDxf(dxfDBase* db, const char* source) {
    int rc = readBinaryDxf(db, source);
    return rc == -9 ? readAsciiDxf(db, source) : rc;
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// Code line and value line into the writer in one reservation.
bool writePair(dxfWriter& w, int code, const char* value, size_t len) {
    char* p = w.reserve(len + 12);
    if (!p)
        return false;
    char* q = std::to_chars(p, p + 8, code).ptr;
    *q++ = '\r';
    *q++ = '\n';
    std::memcpy(q, value, len);
    q += len;
    *q++ = '\r';
    *q++ = '\n';
    w.commit(static_cast<size_t>(q - p));
    return true;
}

bool writeReal(dxfWriter& w, int code, double v) {
    char buf[40];
    size_t n = formatDxfReal(v, buf);
    return writePair(w, code, buf, n);
}

bool plainText(const char* t, size_t& len) {
    // Fast path: nothing to encode and short enough to need no cut.
    size_t n = strnlen(t, 256);
    if (n > 255)
        return false;
    // Eight bytes at a time: a byte below 27 or a caret (has-less-than and
    // has-zero-byte tests).
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const char* p = t;
    const char* e = t + n;
    for (; e - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t c = w ^ (ones * '^');
        if ((((w - ones * 27) & ~w) | ((c - ones) & ~c)) & highs)
            return false;
    }
    for (; p < e; ++p) {
        auto b = static_cast<unsigned char>(*p);
        if (b <= 26 || b == '^')
            return false;
    }
    len = n;
    return true;
}

} // namespace

namespace {

// writeTextGroup with the type word of the node's code already looked up.
bool writeGroup(dxfWriter& w, resbuf_16* n, int level, uint32_t word) {
    int kind = static_cast<int>((word >> 8) & 0xFF);
    char buf[40];
    switch (kind) {
    case kindText: {
        const char* t = n->value.text ? n->value.text : "";
        size_t len;
        bool ascii = true;
        if (level > 1020)
            for (const char* p = t; *p && ascii; ++p)
                ascii = static_cast<unsigned char>(*p) < 0x80 && *p != '\\';
        if (ascii && plainText(t, len))
            return writePair(w, n->code, t, len);
        // The stored text is cut with the written one (old levels).
        if (level <= 1020 && n->value.text && std::strlen(n->value.text) > 255)
            n->value.text[255] = 0;
        std::string s = dxfTextOut(n->value.text, level);
        return writePair(w, n->code, s.data(), s.size());
    }
    case kindInt16:
    case kindInt16Aux:
    case kindBool: {
        char* e = std::to_chars(buf, buf + sizeof buf, n->value.i16).ptr;
        return writePair(w, n->code, buf, static_cast<size_t>(e - buf));
    }
    case kindInt32: {
        char* e = std::to_chars(buf, buf + sizeof buf, n->value.i32).ptr;
        return writePair(w, n->code, buf, static_cast<size_t>(e - buf));
    }
    case kindInt64: {
        char* e = std::to_chars(buf, buf + sizeof buf, n->value.i64).ptr;
        return writePair(w, n->code, buf, static_cast<size_t>(e - buf));
    }
    case kindReal: {
        double v = n->value.real;
        if (word & flagAngle)
            v *= dxfDegreesPerRadian;
        return writeReal(w, n->code, v);
    }
    case kindPoint: {
        const double* p = n->value.point;
        if (!writeReal(w, n->code, p[0]))
            return false;
        // y and z go only under codes the readers take as y and z: for the
        // codes that are points by default, code + 10 names another kind and
        // a y written there would read back as a different group.
        if (dxfGroupKind(n->code + 10) != kindReal)
            return true;
        bool zFits = dxfGroupKind(n->code + 20) == kindReal;
        if (w.alwaysXYZ)
            return writeReal(w, n->code + 10, p[1]) && (!zFits || writeReal(w, n->code + 20, p[2]));
        if (std::isnan(p[1]) && std::isnan(p[2]))
            return true;
        if (!writeReal(w, n->code + 10, p[1]))
            return false;
        return std::isnan(p[2]) || !zFits || writeReal(w, n->code + 20, p[2]);
    }
    case kindBinary: {
        std::string hex =
            binaryToHex(n->value.bin.bytes ? n->value.bin.bytes : reinterpret_cast<const unsigned char*>(""),
                        n->value.bin.bytes ? n->value.bin.count : 0);
        return writePair(w, n->code, hex.data(), hex.size());
    }
    case kindEntityName:
        return true; // entity names live only in memory
    default:
        return false;
    }
}

} // namespace

bool writeTextGroup(dxfWriter& w, resbuf_16* n, int level) {
    return writeGroup(w, n, level, dxfGroupType(n->code));
}

int writeDxfTo(dxfDBase* db, dxfWriter& w) {
    bool ok = true;
    LevelTracker lv;
    for (size_t i = 0; ok && i < db->sectionCount(); ++i) {
        sectionDxf* s = db->sectionAt(i);
        w.setPointDefaults(s->name());
        std::string name = dxfTextOut(s->name(), 0); // encoded like every other text
        ok = writePair(w, 0, "SECTION", 7) && writePair(w, 2, name.data(), name.size());
        auto walk = [&](resbuf_16* list) {
            for (resbuf_16* n = list; ok && n; n = n->next) {
                uint32_t word = dxfGroupType(n->code);
                ok = writeGroup(w, n, lv.level, word);
                if (((word >> 8) & 0xFF) != kindEntityName)
                    lv.see(n);
            }
        };
        walk(s->spare);
        for (int64_t k = 0; ok && k < s->count(); ++k)
            walk(s->recordAt(k));
        ok = ok && writePair(w, 0, "ENDSEC", 6);
    }
    ok = ok && writePair(w, 0, "EOF", 3);
    return ok ? 0 : -3;
}

int dxfDBase::writeDxf(const char* path) {
    dxfWriter w;
    if (!w.open(path))
        return -1;
    int rc = writeDxfTo(this, w);
    if (!w.close() && rc == 0)
        rc = -1;
    return rc;
}

// ---------------------------------------------------------------------------
// Templates

namespace {
hostReleaseFn theReleaseSource = nullptr;
}

unsigned templateDxfId(int release) {
    if (release <= 2006)
        return 197;
    if (release <= 2009)
        return 204;
    return 206;
}

void setHostReleaseSource(hostReleaseFn fn) {
    theReleaseSource = fn;
}

unsigned templateDxfId() {
    if (!theReleaseSource) {
        std::fprintf(stderr, "templateDxfId: no CAD release registered\n");
        return 0;
    }
    return templateDxfId(theReleaseSource());
}
