/*
 * Stores strings, numbers, byte blocks and arrays as text entries of one section of a profile
 * file. Each value takes one of two forms: readable text, escaped by store2::escape, or a block of
 * hexadecimal digits with its length in front, from store2::encodeBlock; text() decides which is
 * written. The typed methods build on GetString, PutString, GetBytes and PutBytes, which alone
 * reach readRaw and writeRaw. Number readers try to accept the other form too, so the order in
 * which the forms are tried matters. Results are status codes, and usable has to pass before the
 * file is touched.
 */
#include "Library16/settings/ini_store2.h"

#include "platform/ini/profile.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <cmath>
#include <optional>
#include <string_view>
#include <type_traits>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using plat::CArray;
using plat::CByteArray;
using plat::CString;
using plat::CStringArray;

namespace {

const char invalidMarker[] = "#INVALID#";

// The writer makes upper-case digits only; a lower-case one is not a digit here.
int hexValue(char c) {
    // -1 marks a character that is no digit; unescape and decodeBlock both test for a negative
    // value.
    return c >= 'a' && c <= 'f' ? -1 : plat::text::hexDigitValue(c);
}

const char hexDigits[] = "0123456789ABCDEF";

template <class T> CByteArray bytesOf(const T* values, size_t count) {
    CByteArray out(count * sizeof(T));
    // The data pointer of an empty vector may be null, which memcpy does not allow even for a size
    // of 0.
    if (count)
        std::memcpy(out.data(), values, out.size());
    return out;
}

CString formatInt(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%i", v);
    return b;
}

CString formatDouble(double v) {
    char b[40];
    // Sixteen significant digits keep 0.1 as "0.1"; seventeen would give 0.10000000000000001.
    std::snprintf(b, sizeof b, "%.16g", v);
    return b;
}

// Parses a whole number the way strtol does; trailing tells whether characters follow it.
long parseLong(const CString& s, bool& trailing, bool& any) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Without digits end stays at the start: "abc" gives 0 with any false and trailing true,
    // "12abc" gives 12 with both true.
    any = end != s.c_str();
    trailing = *end != 0;
    return v;
}

// "nan", "inf" and overflowing values are no numbers (any stays false).
double parseDouble(const CString& s, bool& trailing, bool& any) {
    size_t used = 0;
    auto v = plat::text::parseLeadingNumber(s, &used);
    any = v.has_value();
    // Text without a number counts as trailing as well, so the callers report it instead of taking
    // the 0 for a stored value.
    trailing = !any || used != s.size();
    return v.value_or(0);
}

// The separator form: the first character separates the elements after it.
CStringArray splitSeparated(const CString& text) {
    CStringArray out;
    // Empty text and a lone separator both give no elements.
    if (text.size() <= 1)
        return out;
    char sep = text[0];
    size_t start = 1;
    for (;;) {
        size_t next = text.find(sep, start);
        // ";a;;b" gives "a", an empty element and "b". After a separator at the very end start
        // equals the size, which substr accepts, and the last element is empty.
        out.push_back(text.substr(start, next == CString::npos ? CString::npos : next - start));
        if (next == CString::npos)
            break;
        start = next + 1;
    }
    return out;
}

// Here a NUL ends an element instead of standing between two: the bytes of "a", NUL, NUL give "a"
// and an empty string, and the final NUL adds nothing. A last element without its NUL is still
// taken.
CStringArray splitNuls(const CByteArray& bytes) {
    CStringArray out;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != 0)
            ++end;
        out.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, end - start);
        start = end + 1;
    }
    return out;
}

} // namespace

// Folds errno values into the few causes of CFileException; the original number is kept apart in
// m_lOsError by writeRaw.
int CFileException::OsErrorToException(long osError) {
    switch (osError) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return accessDenied;
    case ENOSPC:
        return diskFull;
    case EIO:
        return hardIO;
    default:
        return genericException;
    }
}

namespace store2 {

// Leaves no control character or white space in the result: a tab becomes \09 and a space \20,
// high digit first. Since a backslash is doubled, unescape can tell it from the start of a code
// and gives back the exact input.
CString escape(const CString& value) {
    CString out;
    // Unsigned, because iscntrl and isspace are undefined for negative values other than EOF, and
    // the shifts below need 0 to 255.
    for (unsigned char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (std::iscntrl(c) || std::isspace(c)) {
            out += '\\';
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

CString unescape(const CString& text) {
    CString out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            // Cut short or not hexadecimal (the writer never makes it): kept as it stands.
            out += '\\';
            // Only the backslash is consumed; the characters after it are read in the next rounds
            // as ordinary text.
            continue;
        }
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop itself steps over the backslash.
        i += 2;
    }
    return out;
}

// The length counts characters, its own four digits included, and is written lowest digit first;
// each byte too has its low digit first. The single byte 0x12 has length 6 and gives "600021", an
// empty block gives "4000".
CString encodeBlock(const CByteArray& bytes) {
    size_t length = 4 + 2 * bytes.size();
    CString out;
    for (int d = 0; d < 4; ++d)
        out += hexDigits[(length >> (4 * d)) & 0xF];
    for (unsigned char b : bytes) {
        out += hexDigits[b & 0xF];
        out += hexDigits[b >> 4];
    }
    return out;
}

// Accepts only what encodeBlock can produce, and changes bytes only on success, since the result
// is built aside and moved in at the end.
bool decodeBlock(const CString& text, CByteArray& bytes) {
    if (text.size() < 4)
        return false;
    size_t length = 0;
    for (int d = 0; d < 4; ++d) {
        int v = hexValue(text[d]);
        if (v < 0)
            return false;
        length |= static_cast<size_t>(v) << (4 * d);
    }
    // Text that was cut or extended no longer matches its length field. Equality also proves
    // length to be at least 4, so the subtraction after it cannot wrap.
    if (length != text.size() || (length - 4) % 2 != 0)
        return false;
    CByteArray out;
    out.reserve((length - 4) / 2);
    for (size_t i = 4; i < length; i += 2) {
        int lo = hexValue(text[i]), hi = hexValue(text[i + 1]);
        if (lo < 0 || hi < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    bytes = std::move(out);
    return true;
}

// Finds a character that occurs in none of the values, the usual ones first: for "a;b" and "c" it
// is the comma. 0 means that all 255 other byte values occur, which is why NUL itself is never a
// candidate.
char pickSeparator(const CStringArray& values) {
    bool used[256] = {};
    for (const auto& v : values)
        for (unsigned char c : v)
            used[c] = true;
    for (char c : {';', ',', '|', '/', '\\', '-', '#'})
        if (!used[static_cast<unsigned char>(c)])
            return c;
    for (int c = 1; c < 256; ++c)
        if (!used[c])
            return static_cast<char>(c);
    return 0;
}

} // namespace store2

// --- raw access ------------------------------------------------------------------------

bool prf_store2::usable(CFileException* err) const {
    if (!fileName_.empty() && !section_.empty())
        return true;
    // No system call has failed at this point, hence an error number of 0 and no file name.
    if (err) {
        err->m_cause = CFileException::badPath;
        err->m_lOsError = 0;
        err->m_strFileName.clear();
    }
    return false;
}

int prf_store2::readRaw(const char* key, CString& text, CFileException*) const {
    auto read = [&](const char* def) {
        std::vector<char> buffer(1024);
        for (;;) {
            std::uint32_t n = plat::ini::getString(fileName_, section_.c_str(), key, def, buffer.data(),
                                                   static_cast<std::uint32_t>(buffer.size()));
            // A count of size - 1 may mean that the text was cut, so the read is repeated with
            // twice the room. Text of exactly 1023 characters is read again as well.
            if (n < buffer.size() - 1)
                return CString(buffer.data(), n);
            buffer.resize(buffer.size() * 2);
        }
    };
    // An entry that exists normally costs one read; the second is made only when the marker comes
    // back.
    text = read(invalidMarker);
    if (text != invalidMarker)
        return storeFound;
    // Either missing or holding exactly the marker: a second read with another default tells.
    if (read("") != invalidMarker) {
        text.clear();
        return storeMissing;
    }
    return storeFound;
}

int prf_store2::writeRaw(const char* key, const CString& text, CFileException* err) const {
    // Cleared first, so that a code left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    if (plat::ini::writeString(fileName_, section_.c_str(), key, text.c_str()))
        return storeFound;
    if (err) {
        // A failure that set no errno is reported as EIO, which maps to hardIO.
        long os = errno ? errno : EIO;
        err->m_cause = CFileException::OsErrorToException(os);
        err->m_lOsError = os;
        err->m_strFileName = fileName_ + "\\" + section_ + "\\" + (key ? key : "");
    }
    return storeNoAccess;
}

int prf_store2::GetString(const char* key, CString& value, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    CString text;
    int r = readRaw(key, text, err);
    // Unless the entry is found, value is emptied and does not keep what the caller had in it.
    value = r == storeFound ? store2::unescape(text) : CString();
    return r;
}

int prf_store2::PutString(const char* key, const CString& value, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    return writeRaw(key, store2::escape(value), err);
}

// Reads the text without unescape, as a block holds hexadecimal digits only. On failure value
// stays unchanged, and a missing entry gives storeBadForm, not storeMissing.
int prf_store2::GetBytes(const char* key, CByteArray& value, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    CString text;
    if (readRaw(key, text, err) != storeFound)
        return storeBadForm; // no text is no block
    return store2::decodeBlock(text, value) ? storeFound : storeBadForm;
}

int prf_store2::PutBytes(const char* key, const CByteArray& value, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    // It could never be read back: the length field has 16 bits.
    if (value.size() > store2::maxBlockBytes)
        return storeBadForm;
    return writeRaw(key, store2::encodeBlock(value), err);
}

// Fetches an entry whose form is not known. In text mode text is set, and bytes too if the text
// happens to be a block; otherwise a block fills bytes alone and text is the fallback. An output
// not reached keeps its old content, so callers pass empty ones.
int prf_store2::GetRaw(const char* key, CString& text, CByteArray& bytes, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    if (this->text()) {
        // Text first: a readable value is never mistaken for a block.
        int r = GetString(key, text, err);
        if (r == storeFound && !store2::decodeBlock(text, bytes))
            bytes.clear();
        return r;
    }
    // The storeBadForm of a missing entry is replaced by the result of GetString, so the caller
    // does get storeMissing.
    int r = GetBytes(key, bytes, err);
    if (r != storeFound)
        r = GetString(key, text, err);
    return r;
}

// --- numbers ---------------------------------------------------------------------------

namespace {

// A stored binary value that is a number: a double must be finite.
template <class T> bool finiteBytes(const CByteArray& bytes) {
    if constexpr (std::is_floating_point_v<T>) {
        T v;
        // Copied because the bytes need not be aligned for T. The callers have already checked
        // that there are sizeof(T) of them.
        std::memcpy(&v, bytes.data(), sizeof(T));
        return std::isfinite(v);
    }
    return true;
}

// Shared by GetInt and GetDouble: T is int or double.
template <class T, class Parse>
int getNumber(prf_store2& store, bool textMode, const char* key, T& value, CFileException* err, Parse parse) {
    CString text;
    CByteArray bytes;
    if (textMode) {
        int r = store.GetString(key, text, err);
        if (r != storeFound)
            return r;
        if (text.empty()) {
            value = 0;
            return storeMissing;
        }
        bool trailing = false, any = false;
        // The number comes before the block because digits can be both: "4000" is a valid empty
        // block. The int 1, stored as a block on a little-endian machine, is "C00010000000", has
        // no leading number and so reaches the block test.
        T v = parse(text, trailing, any);
        // A value written without text mode is still understood.
        if (!any && store2::decodeBlock(text, bytes) && bytes.size() == sizeof(T)) {
            // Checked before the copy, so a refused value never reaches the caller.
            if (!finiteBytes<T>(bytes))
                return storeBadForm;
            std::memcpy(&value, bytes.data(), sizeof(T));
            return storeFound;
        }
        value = v;
        return trailing ? storeTrailing : storeFound;
    }
    int r = store.GetRaw(key, text, bytes, err);
    if (r != storeFound)
        return r;
    if (bytes.size() == sizeof(T)) {
        if (!finiteBytes<T>(bytes))
            return storeBadForm;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return storeFound;
    }
    // GetRaw leaves text empty when it found a block. Bytes of another size than T are then a
    // wrong form, and no bytes at all count as no value.
    if (text.empty()) {
        if (!bytes.empty())
            return storeBadForm;
        value = 0;
        return storeMissing;
    }
    bool trailing = false, any = false;
    value = parse(text, trailing, any);
    // "12abc" gives 12 and storeTrailing: the number is delivered and the rest only reported.
    return trailing ? storeTrailing : storeFound;
}

} // namespace

int prf_store2::GetInt(const char* key, int& value, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    return getNumber<int>(*this, text(), key, value, err, [](const CString& s, bool& t, bool& a) {
        return static_cast<int>(parseLong(s, t, a));
    });
}

int prf_store2::PutInt(const char* key, int value, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    // 5 is stored as "5" in text mode, otherwise as a block of the bytes of the int in the
    // machine's own order.
    return text() ? PutString(key, formatInt(value), err) : PutBytes(key, bytesOf(&value, 1), err);
}

int prf_store2::GetDouble(const char* key, double& value, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    return getNumber<double>(*this, text(), key, value, err,
                             [](const CString& s, bool& t, bool& a) { return parseDouble(s, t, a); });
}

int prf_store2::PutDouble(const char* key, const double& value, CFileException* err) {
    // Tested before usable, so err is not filled in for this refusal.
    if (!std::isfinite(value))
        return storeBadForm; // never written, never read back
    if (!usable(err))
        return storeNoAccess;
    return text() ? PutString(key, formatDouble(value), err) : PutBytes(key, bytesOf(&value, 1), err);
}

// --- arrays ----------------------------------------------------------------------------

int prf_store2::GetStringArray(const char* key, CStringArray& values, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    CString text;
    CByteArray bytes;
    if (this->text()) {
        int r = GetString(key, text, err);
        if (r != storeFound)
            return r;
        if (text.empty())
            return storeMissing;
        // GetString has already undone the escapes, so the separator is compared with the same
        // characters that PutStringArray chose it from.
        for (auto& v : splitSeparated(text))
            values.push_back(std::move(v));
        return storeFound;
    }
    int r = GetRaw(key, text, bytes, err);
    if (r != storeFound)
        return r;
    if (!bytes.empty()) {
        for (auto& v : splitNuls(bytes))
            values.push_back(std::move(v));
        return storeFound;
    }
    if (text.empty())
        return storeMissing;
    // The entry was no block, so it is read as a list in the separator form.
    for (auto& v : splitSeparated(text))
        values.push_back(std::move(v));
    return storeFound;
}

int prf_store2::PutStringArray(const char* key, const CStringArray& values, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    if (text()) {
        // Chosen from the values before escaping; a backslash or control character picked here is
        // escaped by PutString and restored on reading.
        char sep = store2::pickSeparator(values);
        if (sep == 0)
            return storeNoSeparator;
        CString joined;
        for (const auto& v : values) {
            // The separator precedes every value, the first included, and so tells the reader
            // which one it is: "a;b" and "c" become ",a;b,c".
            joined += sep;
            joined += v;
        }
        return PutString(key, joined, err);
    }
    CByteArray block;
    for (const auto& v : values) {
        block.insert(block.end(), v.begin(), v.end());
        // The closing NUL keeps empty strings: a list of one empty string is a block of one byte.
        block.push_back(0);
    }
    return PutBytes(key, block, err);
}

namespace {

template <class T, class Parse>
int getNumberArray(prf_store2& store, bool textMode, const char* key, CArray<T>& values, CFileException* err,
                   Parse parse) {
    if (textMode) {
        CStringArray texts;
        int r = store.GetStringArray(key, texts, err);
        // Relies on the order of the status values: results from storeNoAccess upwards end the
        // call, while lower ones go on to the elements.
        if (r >= storeNoAccess)
            return r;
        for (const auto& t : texts) {
            bool trailing = false, any = false;
            values.push_back(parse(t, trailing, any));
            // One bad element marks the whole result, but every element is still appended, with 0
            // where no number was found.
            if (trailing)
                r = storeTrailing;
        }
        return r;
    }
    CByteArray bytes;
    int r = store.GetBytes(key, bytes, err);
    if (r >= storeNoAccess)
        return r;
    // The bytes must divide into whole elements: 10 bytes are no array of 4-byte ints.
    if (bytes.size() % sizeof(T) != 0)
        return storeBadForm;
    // The binary form sets the size anew, so earlier elements are overwritten or dropped and not
    // added to.
    values.resize(bytes.size() / sizeof(T));
    if (!bytes.empty())
        std::memcpy(values.data(), bytes.data(), bytes.size());
    if constexpr (std::is_floating_point_v<T>)
        for (T v : values)
            if (!std::isfinite(v)) {
                // One value that is not finite discards the whole array, so no partly valid one is
                // returned.
                values.clear();
                return storeBadForm;
            }
    return r;
}

} // namespace

int prf_store2::GetIntArray(const char* key, CArray<int>& values, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    return getNumberArray<int>(*this, text(), key, values, err, [](const CString& s, bool& t, bool& a) {
        return static_cast<int>(parseLong(s, t, a));
    });
}

int prf_store2::PutIntArray(const char* key, const CArray<int>& values, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    if (!text())
        return PutBytes(key, bytesOf(values.data(), values.size()), err);
    CStringArray texts;
    for (int v : values)
        texts.push_back(formatInt(v));
    // The texts hold only digits and minus signs, so the separator is ';': 1, 2 and 3 are stored
    // as ";1;2;3".
    return PutStringArray(key, texts, err);
}

int prf_store2::GetDoubleArray(const char* key, CArray<double>& values, CFileException* err) {
    if (!usable(err))
        return storeNoAccess;
    return getNumberArray<double>(*this, text(), key, values, err,
                                  [](const CString& s, bool& t, bool& a) { return parseDouble(s, t, a); });
}

int prf_store2::PutDoubleArray(const char* key, const CArray<double>& values, CFileException* err) {
    // All values are tested before anything is written, so a refused array leaves the stored entry
    // as it was.
    for (double v : values)
        if (!std::isfinite(v))
            return storeBadForm;
    if (!usable(err))
        return storeNoAccess;
    if (!text())
        return PutBytes(key, bytesOf(values.data(), values.size()), err);
    CStringArray texts;
    for (double v : values)
        texts.push_back(formatDouble(v));
    // As with ints, no formatted number contains a ';', so a separator is always found.
    return PutStringArray(key, texts, err);
}
