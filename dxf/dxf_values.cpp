#include "dxf/dxf_values.h"

#include "common/text_conv.h"
#include "dxf/dxf_scan.h"
#include "platform/text/cp1250.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

using dxfScan::isBlank;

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

std::string dxfUtf8ToStored(std::string_view t) {
    std::u16string w = plat::text::utf8ToUtf16(t);
    return wideToCp1250String(w);
}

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
        s = dxfUtf8ToStored(s);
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

size_t dxfTextUnits(const char* text, int level) {
    if (!text)
        return 0;
    if (level <= 1020)
        return std::strlen(text);
    return cp1250ToWideString(text).size();
}

std::vector<std::string> dxfTextOutPieces(const char* text, int level, size_t units) {
    std::vector<std::string> out;
    if (!text || units < 2)
        return out;
    if (level <= 1020) {
        std::string_view t(text);
        for (size_t at = 0; at < t.size(); at += units)
            out.push_back(caretEncode(t.substr(at, units)));
        return out;
    }
    std::u16string w = cp1250ToWideString(text);
    for (size_t at = 0; at < w.size();) {
        size_t n = std::min(units, w.size() - at);
        if (at + n < w.size() && w[at + n - 1] >= 0xD800 && w[at + n - 1] < 0xDC00)
            --n; // keep the pair together
        out.push_back(caretEncode(plat::text::utf16ToUtf8(std::u16string_view(w).substr(at, n))));
        at += n;
    }
    return out;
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
