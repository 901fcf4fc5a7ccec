/*
 * Reads and writes named numbers, strings and arrays in either a section of a profile file or a
 * registry key. The typed calls are built on four primitives, reading and writing one string or
 * one block of bytes, which prf_store and reg_store each supply in their own way. textMode decides
 * whether numbers are written as readable text or as raw bytes, and which form a single number is
 * looked for in first. A store must be opened before use; until then its calls fail and return
 * false. Texts, blocks and arrays handed out are allocated with new[] and belong to the caller.
 */
#include "common/ini_store.h"

#include "platform/ini/profile.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Passed as the default when a profile key is read, so a missing key can be told from one with an
// empty value. A stored text equal to this marker therefore reads as missing.
constexpr const char* kEmpty = "$EMPTY$";

// Copies exactly n characters and adds the NUL itself, so the source need not be terminated at n.
char* copyText(const char* s, size_t n) {
    char* out = new char[n + 1];
    std::memcpy(out, s, n);
    out[n] = '\0';
    return out;
}

// Parses a base-10 integer as strtol does (leading blanks, a sign) in the C
// locale; `end` is where the number stopped (the start when there was none).
long parseLong(const char* s, const char** end) {
    char* e = nullptr;
    long v = std::strtol(s, &e, 10);
    *end = e;
    return v;
}

// Parses a decimal real with leading blanks and a sign, independent of the
// locale; "nan", "inf" and overflowing values are no numbers.
double parseReal(const char* s, const char** end) {
    size_t used = 0;
    // When there is no number, end is set back to s. That is how callers notice failure: parseList
    // sees no progress, and getNumber finds unread characters.
    auto v = plat::text::parseLeadingNumber(s, &used);
    *end = v ? s + used : s;
    return v.value_or(0);
}

// Reals keep six significant digits, so 3.14159265 becomes "3.14159" and 1234567 becomes
// "1.23457e+06"; only the binary form keeps a double exactly. to_chars writes no NUL, hence the
// append up to r.ptr.
template <typename T> void appendNumber(std::string& out, T v) {
    char buf[64];
    std::to_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6); // as "%g"
    else
        r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Items of a ";"-separated list; false on any other character after an item.
template <typename T, typename Parse> bool parseList(const char* text, std::vector<T>& out, Parse parse) {
    // An item left empty counts as zero: "1;;3" gives 1, 0, 3, and "1;2;" gives just 1, 2. An
    // empty text is a valid list of no items.
    const char* p = text;
    if (!*p)
        return true;
    for (;;) {
        T v{};
        if (*p != ';') {
            const char* e;
            v = static_cast<T>(parse(p, &e));
            // The parser did not move, so there is no number here. Without this test a bad item
            // would be stored as 0.
            if (e == p)
                return false;
            p = e;
        }
        out.push_back(v);
        if (!*p)
            return true;
        if (*p != ';')
            return false;
        ++p;
        if (!*p)
            return true; // a ";" at the very end closes the list
    }
}

// Allocates at least one element, so an empty list still yields an array the caller can delete[]
// like any other. The memcpy limits T to plain types such as int and double.
template <typename T> T* newArray(const std::vector<T>& v) {
    T* out = new T[v.size() ? v.size() : 1];
    if (!v.empty())
        std::memcpy(out, v.data(), v.size() * sizeof(T));
    return out;
}

} // namespace

// ---- typed values ----

// One number: a binary value of exactly its size, else a whole text; the store's
// mode decides which form is asked first.
template <typename T, typename Parse>
bool getNumber(ini_store& store, bool textFirst, const char* name, T& value, Parse parse) {
    // Both pointers start null and at most one is filled, so the tests below tell which form was
    // found, and both can be deleted without a check.
    unsigned char* bin = nullptr;
    int size = 0;
    char* text = nullptr;
    if (textFirst) {
        if (!store.getString(name, text))
            store.getBinary(name, bin, size);
    } else {
        if (!store.getBinary(name, bin, size))
            store.getString(name, text);
    }
    bool ok = false;
    // A block of another size is refused outright: once a binary value was found, the text form is
    // not asked for. getNumberArray differs here and does go on to the text.
    if (bin && size == static_cast<int>(sizeof(T))) {
        T v;
        // Copied through memcpy because the byte block has no type or alignment promise for T.
        std::memcpy(&v, bin, sizeof(T));
        if constexpr (std::is_floating_point_v<T>)
            ok = std::isfinite(v);
        else
            ok = true;
        if (ok)
            value = v;
    } else if (text) {
        const char* end;
        value = parse(text, &end);
        // The number must reach the end of the text: "12" is accepted, "12abc" and "12 " are not.
        ok = *end == '\0';
    }
    delete[] bin;
    delete[] text;
    return ok;
}

bool ini_store::getInt(const char* name, int& value) {
    return getNumber(*this, textMode, name, value,
                     [](const char* s, const char** e) { return static_cast<int>(parseLong(s, e)); });
}

bool ini_store::getDouble(const char* name, double& value) {
    return getNumber(*this, textMode, name, value, parseReal);
}

// Binary mode stores the four bytes of the int as they lie in memory, which is the size getNumber
// demands when reading back.
bool ini_store::setInt(const char* name, int value) {
    if (!textMode)
        return setBinary(name, reinterpret_cast<const unsigned char*>(&value), 4);
    std::string t;
    appendNumber(t, value);
    return setString(name, t.c_str());
}

bool ini_store::setDouble(const char* name, const double& value) {
    if (!std::isfinite(value))
        return false; // never written, never read back
    if (!textMode)
        return setBinary(name, reinterpret_cast<const unsigned char*>(&value), 8);
    std::string t;
    appendNumber(t, value);
    return setString(name, t.c_str());
}

// A number array: a binary value of whole elements, else a text list.
template <typename T, typename Parse>
bool getNumberArray(ini_store& store, const char* name, T*& values, int& count, Parse parse) {
    // The outputs are cleared first, so on each failing path the caller is left with null and 0.
    values = nullptr;
    count = 0;
    unsigned char* bin = nullptr;
    int size = 0;
    // The binary form is tried first whatever textMode says. Text such as "1;2;3" is turned down
    // by prf_store::getBinary, because it has fewer than eight characters, and so reaches the list
    // parser.
    if (store.getBinary(name, bin, size)) {
        // A block that is not a whole number of elements, say 6 bytes for 4-byte ints, falls
        // through to the text form.
        if (size % sizeof(T) == 0) {
            std::vector<T> v(static_cast<size_t>(size) / sizeof(T));
            if (size)
                std::memcpy(v.data(), bin, static_cast<size_t>(size));
            delete[] bin;
            // One NaN or infinity rejects the whole array, without trying the text form.
            if constexpr (std::is_floating_point_v<T>)
                for (T x : v)
                    if (!std::isfinite(x))
                        return false;
            values = newArray(v);
            count = static_cast<int>(v.size());
            return true;
        }
        delete[] bin;
    }
    char* text = nullptr;
    if (!store.getString(name, text))
        return false;
    std::vector<T> v;
    bool ok = parseList(text, v, parse);
    delete[] text;
    if (!ok)
        return false;
    values = newArray(v);
    count = static_cast<int>(v.size());
    return true;
}

bool ini_store::getIntArray(const char* name, int*& values, int& count) {
    return getNumberArray(*this, name, values, count,
                          [](const char* s, const char** e) { return static_cast<int>(parseLong(s, e)); });
}

bool ini_store::getDoubleArray(const char* name, double*& values, int& count) {
    return getNumberArray(*this, name, values, count, parseReal);
}

bool ini_store::setIntArray(const char* name, const int* values, int count) {
    // A null array is accepted only with a count of 0, which stores an empty list.
    if (count < 0 || (count > 0 && !values))
        return false;
    if (!textMode)
        return setBinary(name, reinterpret_cast<const unsigned char*>(values), count * 4);
    std::string t;
    for (int i = 0; i < count; ++i) {
        if (i)
            t += ';';
        appendNumber(t, values[i]);
    }
    return setString(name, t.c_str());
}

bool ini_store::setDoubleArray(const char* name, const double* values, int count) {
    if (count < 0 || (count > 0 && !values))
        return false;
    // All values are checked before anything is written, so a bad one leaves the stored list as it
    // was.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    if (!textMode)
        return setBinary(name, reinterpret_cast<const unsigned char*>(values), count * 8);
    std::string t;
    for (int i = 0; i < count; ++i) {
        if (i)
            t += ';';
        appendNumber(t, values[i]);
    }
    return setString(name, t.c_str());
}

// Always stored as a binary block, even in text mode, with each item followed by a NUL: "ab",
// null, "c" becomes the 6 bytes ab\0\0c\0. A null item is stored as an empty string, and an empty
// array is refused.
bool ini_store::setStringArray(const char* name, const char* const* items, int count) {
    if (count <= 0 || !items)
        return false;
    std::string block;
    for (int i = 0; i < count; ++i) {
        const char* s = items[i] ? items[i] : "";
        // Caps an item at 32767 characters; the rest of a longer one is dropped.
        block.append(s, strnlen(s, 32767));
        block += '\0';
    }
    if (block.size() > static_cast<size_t>(INT32_MAX))
        return false;
    return setBinary(name, reinterpret_cast<const unsigned char*>(block.data()),
                     static_cast<int>(block.size()));
}

bool ini_store::getStringArray(const char* name, char**& items, int& count) {
    items = nullptr;
    count = 0;
    unsigned char* bin = nullptr;
    int size = 0;
    if (!getBinary(name, bin, size))
        return false;
    // Positions are collected first because the pointer table in front of the texts can be sized
    // only once the number of pieces is known. For ab\0\0c\0 the pieces are (0,2), (3,0) and
    // (4,1).
    std::vector<std::pair<int, int>> pieces; // start, length
    int start = 0;
    for (int i = 0; i < size; ++i) {
        if (bin[i] == 0) {
            pieces.emplace_back(start, i - start);
            start = i + 1;
        }
    }
    if (start < size)
        pieces.emplace_back(start, size - start); // a last piece without a NUL
    size_t table = pieces.size() * sizeof(char*);
    size_t texts = 0;
    for (auto& p : pieces)
        texts += static_cast<size_t>(p.second) + 1;
    // Pointers and texts share one allocation, so the items live and die together and must not be
    // freed one by one. With three pieces and 8-byte pointers, the texts of the example begin at
    // byte 24 and take 6 bytes.
    char* all = new char[table + texts + 1];
    char** ptrs = reinterpret_cast<char**>(all);
    char* t = all + table;
    for (size_t i = 0; i < pieces.size(); ++i) {
        ptrs[i] = t;
        std::memcpy(t, bin + pieces[i].first, static_cast<size_t>(pieces[i].second));
        t += pieces[i].second;
        *t++ = '\0';
    }
    delete[] bin;
    items = ptrs;
    count = static_cast<int>(pieces.size());
    return true;
}

// ---- prf_store ----

prf_store::~prf_store() {
    close();
}

// Only remembers the two names; the file itself is not touched, so success does not show that it
// exists. Closing comes first, so a failed open leaves the store closed rather than on its former
// section.
bool prf_store::open(const char* fileName, const char* sectionName) {
    close();
    if (!fileName || !sectionName)
        return false;
    file_ = copyText(fileName, std::strlen(fileName));
    section_ = copyText(sectionName, std::strlen(sectionName));
    return true;
}

void prf_store::close() {
    delete[] file_;
    delete[] section_;
    // Nulling the pointers makes a second close harmless, including the one from the destructor,
    // and is what the other methods test for "not open".
    file_ = section_ = nullptr;
}

// Returns null when no file is open, so the caller must be ready for that.
std::unique_ptr<plat::ini::Batch> prf_store::beginSet() {
    return file_ ? std::make_unique<plat::ini::Batch>(file_) : nullptr;
}

bool prf_store::getString(const char* name, char*& text) {
    text = nullptr;
    // A null name would ask for the list of keys: not a value.
    if (!file_ || !section_ || !name)
        return false;
    std::vector<char> buf(1024);
    std::uint32_t n;
    for (;;) {
        n = plat::ini::getString(file_, section_, name, kEmpty, buf.data(),
                                 static_cast<std::uint32_t>(buf.size()));
        // A result of size - 1 means the text filled the buffer and may be cut off, so the read is
        // repeated with twice the room. With 1024 bytes, 1022 characters are accepted and 1023
        // lead to a retry with 2048.
        if (n < buf.size() - 1)
            break;
        buf.resize(buf.size() * 2);
    }
    if (std::strcmp(buf.data(), kEmpty) == 0)
        return false;
    text = copyText(buf.data(), n);
    return true;
}

// Unlike name, text is not checked here: a null goes on to writeString as it is.
bool prf_store::setString(const char* name, const char* text) {
    if (!file_ || !section_ || !name)
        return false;
    return plat::ini::writeString(file_, section_, name, text);
}

// The block is kept as text: eight hex digits for the byte count, then two per byte. The first
// read fetches just the count, the second the whole value.
bool prf_store::getBinary(const char* name, unsigned char*& data, int& size) {
    data = nullptr;
    size = 0;
    if (!file_ || !section_ || !name)
        return false;
    char head[9];
    // The 9-byte buffer holds eight characters and the NUL, so a longer value is cut to 8, while a
    // shorter one gives less. A missing key yields the 7 characters of the marker and fails here
    // too.
    if (plat::ini::getString(file_, section_, name, kEmpty, head, sizeof head) != 8)
        return false;
    unsigned count = 0;
    for (int i = 0; i < 8; ++i) {
        char c = head[i];
        // The count is written in upper case only.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
        count = count * 16 + static_cast<unsigned>(plat::text::hexDigitValue(c));
    }
    // Checked before the count is used to size the buffer, so a damaged count cannot ask for a
    // huge allocation.
    if (count > static_cast<unsigned>(maxBinarySize))
        return false;
    // Room for the expected text, its NUL and one character more, which exposes a value that is
    // too long. For a count of 2 the buffer has 14 bytes: the right length is 12, and anything
    // longer reads as 13 and is refused.
    std::vector<char> buf(2 * count + 10);
    std::uint32_t n = plat::ini::getString(file_, section_, name, kEmpty, buf.data(),
                                           static_cast<std::uint32_t>(buf.size()));
    if (n != 8 + 2 * count)
        return false;
    unsigned char* out = new unsigned char[count ? count : 1];
    for (unsigned i = 0; i < count; ++i) {
        int hi = plat::text::hexDigitValue(buf[8 + 2 * i]), lo = plat::text::hexDigitValue(buf[9 + 2 * i]);
        if (hi < 0 || lo < 0) {
            delete[] out;
            return false;
        }
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    data = out;
    size = static_cast<int>(count);
    return true;
}

bool prf_store::setBinary(const char* name, const unsigned char* data, int size) {
    // A block the reader refuses would be written and lost: refuse it here.
    if (size < 0 || size > maxBinarySize || (size > 0 && !data))
        return false;
    static const char digits[] = "0123456789ABCDEF";
    // Bytes 0A FF are written as "000000020AFF". The shift runs from 28 down to 0, so the highest
    // digit of the count comes first.
    std::string t(8 + 2 * static_cast<size_t>(size), '0');
    for (int i = 0; i < 8; ++i)
        t[i] = digits[(static_cast<unsigned>(size) >> (28 - 4 * i)) & 0xF];
    for (int i = 0; i < size; ++i) {
        t[8 + 2 * i] = digits[data[i] >> 4];
        t[9 + 2 * i] = digits[data[i] & 0xF];
    }
    return setString(name, t.c_str());
}

// ---- reg_store ----

reg_store::~reg_store() {
    close();
}

// Read access is always added, so a store opened for writing can also be read.
bool reg_store::open(plat::reg::Hive hive, const char* subKey, std::uint32_t access) {
    close();
    if (!subKey)
        return false;
    return plat::reg::Key::open(hive, subKey, access | plat::reg::keyRead, key_) == plat::reg::errorSuccess;
}

void reg_store::close() {
    key_.close();
}

// A null name is read as an empty one, whereas setString refuses it.
bool reg_store::getString(const char* name, char*& text) {
    text = nullptr;
    if (!key_.isOpen())
        return false;
    std::string s;
    if (key_.getString(name ? name : "", s) != plat::reg::errorSuccess)
        return false;
    text = copyText(s.data(), s.size());
    return true;
}

bool reg_store::setString(const char* name, const char* text) {
    if (!key_.isOpen() || !name || !text)
        return false;
    return key_.setString(name, text) == plat::reg::errorSuccess;
}

bool reg_store::getBinary(const char* name, unsigned char*& data, int& size) {
    data = nullptr;
    size = 0;
    if (!key_.isOpen())
        return false;
    std::uint32_t type = 0;
    std::vector<std::byte> v;
    // Only a value of binary type counts. A number stored by setInt has another type and is
    // refused here, which is why getInt has its own path.
    if (key_.getValue(name ? name : "", type, v) != plat::reg::errorSuccess || type != plat::reg::typeBinary)
        return false;
    if (v.size() > static_cast<size_t>(INT32_MAX))
        return false;
    data = new unsigned char[v.empty() ? 1 : v.size()];
    if (!v.empty())
        std::memcpy(data, v.data(), v.size());
    size = static_cast<int>(v.size());
    return true;
}

bool reg_store::setBinary(const char* name, const unsigned char* data, int size) {
    if (!key_.isOpen() || size < 0 || (size > 0 && !data))
        return false;
    return key_.setValue(name ? name : "", plat::reg::typeBinary,
                         std::span<const std::byte>(reinterpret_cast<const std::byte*>(data),
                                                    static_cast<size_t>(size))) == plat::reg::errorSuccess;
}

// If the direct read fails, for instance because the value does not fit in 4 bytes, the base
// version tries the binary and then the text form. In text mode the base version is used at once.
bool reg_store::getInt(const char* name, int& value) {
    if (!textMode && key_.isOpen()) {
        // Read straight into the 4 bytes, whatever the value's type.
        std::uint32_t size = 0;
        if (key_.queryValue(name ? name : "", nullptr, std::as_writable_bytes(std::span<int>(&value, 1)),
                            &size) == plat::reg::errorSuccess)
            return true;
    }
    return ini_store::getInt(name, value);
}

bool reg_store::setInt(const char* name, int value) {
    if (textMode)
        return ini_store::setInt(name, value);
    if (!key_.isOpen())
        return false;
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and getInt, reading the raw
    // bytes, gets -1 again.
    return key_.setDword(name ? name : "", static_cast<std::uint32_t>(value)) == plat::reg::errorSuccess;
}
