/*
 * Keeps the state of the description command in step with an INI file. Loading goes from the
 * common section to the section of one mask and type: built-in values go in first, then usable
 * values from the file replace them. One table of field names, offsets and widths drives both
 * reading and writing of a style, so the two stay alike. Sizes are held as paper texts, and the
 * conversions to and from drawing units use the context's scale and units. Without a profile
 * folder from the host the path is empty, and loads and saves touch no file.
 */
#include "modules/ts2d270/descriptions/desc_context.h"

#include "modules/ts2d270/descriptions/desc_helpers.h"
#include "modules/ts2d270/shared/ts2d270_app.h"
#include "platform/ini/profile.h"
#include "platform/text/number.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ts2d270 {

namespace {

// One key of DescStyle: where it lies and its width (0: an integer).
struct StyleKey {
    // Serves as both the field's name and its key in the file, so renaming a DescStyle field loses
    // the values already stored under the former name.
    const char* name;
    std::size_t offset;
    // The array size with its terminator: HEIGHT_TEXT_SC gives 10 and holds 9 characters. No array
    // has size 0, which leaves 0 free to mark an integer.
    std::size_t width;
};

// Key and offset come from the same argument, so they cannot disagree. offsetof needs DescStyle to
// stay a standard-layout type: no virtual functions, and all its data under one access level.
#define VX_TEXT_KEY(f)                                                                                       \
    { #f, offsetof(DescStyle, f), sizeof(DescStyle::f) }
#define VX_INT_KEY(f)                                                                                        \
    { #f, offsetof(DescStyle, f), 0 }
// Table order is the order of the keys in the file.
const StyleKey styleKeys[] = {
    VX_TEXT_KEY(SPACEBY_TEXT),
    VX_TEXT_KEY(BOLD_TEXT),
    VX_TEXT_KEY(SPACE_TEXT_SC),
    VX_TEXT_KEY(HEIGHT_TEXT_SC),
    VX_TEXT_KEY(WIDTH_TEXT),
    VX_TEXT_KEY(TEXT_STYLE),
    VX_TEXT_KEY(POS_TEXT),
    VX_INT_KEY(COLOR_TEXT),
    VX_TEXT_KEY(BOLD_DIVLINE),
    VX_INT_KEY(COLOR_DIVLINE),
    VX_TEXT_KEY(X_REFLINE),
    VX_TEXT_KEY(BOLD_REFLINE),
    VX_TEXT_KEY(LTYPE_REFLINE),
    VX_INT_KEY(COLOR_REFLINE),
    VX_TEXT_KEY(TYPE_REFLINE),
    VX_TEXT_KEY(ALONG_TEXTLINE),
    VX_TEXT_KEY(BOLD_TEXTLINE),
    VX_INT_KEY(COLOR_TEXTLINE),
    VX_TEXT_KEY(LEN_TEXTLINE_SC),
    VX_TEXT_KEY(ALONG_MARK),
    VX_TEXT_KEY(BOLD_MARK),
    VX_INT_KEY(COLOR_MARK),
    VX_TEXT_KEY(SIZE_MARK_SC),
    VX_INT_KEY(MARK_0),
    VX_INT_KEY(MARK_1),
    VX_INT_KEY(MARK_2),
    VX_TEXT_KEY(ATTLINE),
    VX_TEXT_KEY(PERP_ATTLINE),
    VX_TEXT_KEY(LEN_ATTLINE_SC),
    VX_TEXT_KEY(LENTYPE_TEXTLINE),
    VX_TEXT_KEY(WIDTHBYTEXT_ITEM),
    VX_TEXT_KEY(HEIGHTMULTTEXT_ITEM),
    VX_TEXT_KEY(BOLD_ITEM),
    VX_TEXT_KEY(WIDTH_ITEM_SC),
    VX_TEXT_KEY(HEIGHTMULT_ITEM),
    VX_TEXT_KEY(HEIGHT_ITEM_SC),
    VX_INT_KEY(POS_ITEM),
    VX_INT_KEY(COLOR_ITEM),
    VX_TEXT_KEY(TYPE_NUMROW),
    VX_TEXT_KEY(HEIGHTTYPE_BUBLE),
    VX_TEXT_KEY(MULT_BUBLE),
    VX_TEXT_KEY(CIRC_BUBLE_SC),
    VX_TEXT_KEY(BOLD_BUBLE),
    VX_INT_KEY(COLOR_BUBLE),
    VX_TEXT_KEY(ALONG_REFLINE),
};
#undef VX_TEXT_KEY
#undef VX_INT_KEY

// The text keys that hold real numbers.
bool isRealKey(const char* name) {
    // A new text field that holds a number must be listed here as well as in styleKeys; otherwise
    // Load takes a damaged value as plain text and Save writes it back.
    static const char* const names[] = {"SPACE_TEXT_SC",   "HEIGHT_TEXT_SC",  "WIDTH_TEXT",
                                        "LEN_TEXTLINE_SC", "SIZE_MARK_SC",    "LEN_ATTLINE_SC",
                                        "WIDTH_ITEM_SC",   "HEIGHTMULT_ITEM", "HEIGHT_ITEM_SC",
                                        "MULT_BUBLE",      "CIRC_BUBLE_SC"};
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

// Valid only for keys with a non-zero width, since an integer key's offset leads to no text. Save
// and Load test k.width before they choose between textAt and intAt.
char* textAt(DescStyle& s, const StyleKey& k) {
    return reinterpret_cast<char*>(&s) + k.offset;
}
const char* textAt(const DescStyle& s, const StyleKey& k) {
    return reinterpret_cast<const char*>(&s) + k.offset;
}
// Returns a reference into s, so that Load can assign through it. The offset is that of a real int
// member, which keeps the address aligned.
int& intAt(DescStyle& s, const StyleKey& k) {
    return *reinterpret_cast<int*>(reinterpret_cast<char*>(&s) + k.offset);
}
int intAt(const DescStyle& s, const StyleKey& k) {
    return *reinterpret_cast<const int*>(reinterpret_cast<const char*>(&s) + k.offset);
}

// The size counts the terminator: a size of 10 gives back at most 9 characters.
std::string readString(const std::string& file, const char* section, const char* key, const char* def,
                       std::size_t size) {
    std::vector<char> buffer(size);
    plat::ini::getString(file, section, key, def, buffer.data(), static_cast<std::uint32_t>(size));
    return buffer.data();
}

// Whether a number field of `width` bytes holds `value` without losing
// whole digits (only decimals may be cut).
bool fitsField(double value, std::size_t width) {
    // The largest double has 309 whole digits, so 400 bytes hold any finite value with its sign.
    // Truncating first stops "%.0f" from rounding 999999999.7 up to a tenth digit.
    char whole[400];
    const int n = std::snprintf(whole, sizeof whole, "%.0f", std::trunc(value));
    // The length must stay below the width to leave room for the terminator: 123456789 fits 10
    // bytes, 1234567890 does not, and a minus sign takes a place too. NaN and infinity print as
    // short words that would pass on length alone, hence isfinite.
    return std::isfinite(value) && n > 0 && static_cast<std::size_t>(n) < width;
}

// "%.6f" cut to 9 characters (the number fields are 10 wide); a value whose
// whole digits do not fit leaves the field as it was.
template <std::size_t N> void writeReal(char (&field)[N], double value) {
    if (!fitsField(value, 10))
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    // The cut drops decimals without rounding: 1234.5 prints as "1234.500000" and is stored as
    // "1234.5000". A shorter text such as "0.123457" has already ended before this index.
    text[9] = 0;
    writeText(field, text);
}

} // namespace

// Null counts as an empty text. A number outside the int range is refused, not clamped, so
// "99999999999" reads as 0.
int readFlag(const char* field) {
    // A settings field that holds no whole number is off, as atoi read it.
    return static_cast<int>(
        plat::text::parseLeadingInteger(field ? field : "", nullptr, INT_MIN, INT_MAX).value_or(0));
}

// Every fixed-width text field is written through here, which keeps them terminated. A width of 0
// has no room even for the terminator, so nothing is written.
void copyField(char* field, std::size_t width, const char* text) {
    if (width == 0)
        return;
    if (!text)
        text = "";
    std::size_t n = std::strlen(text);
    // An over-long text is cut silently: "typ1typ1typ1" in a 10-byte field becomes "typ1typ1t".
    // Numbers therefore need their own check before they get here.
    if (n > width - 1)
        n = width - 1;
    // memmove allows the text to lie inside the field being written.
    std::memmove(field, text, n);
    field[n] = 0;
}

// The members have no initialisers, and the constructor relies on this method to fill them. A
// field added to DescStyle must be set here too, or Save would read it uninitialised.
void DescStyle::SetDefaults() {
    writeText(SPACEBY_TEXT, "0");
    writeText(BOLD_TEXT, "0");
    writeText(SPACE_TEXT_SC, "1.0");
    writeText(HEIGHT_TEXT_SC, "1.0");
    writeText(WIDTH_TEXT, "1.0");
    writeText(TEXT_STYLE, "STANDARD");
    writeText(POS_TEXT, "BL");
    COLOR_TEXT = 256;
    writeText(BOLD_DIVLINE, "0");
    COLOR_DIVLINE = 256;
    writeText(X_REFLINE, "0");
    writeText(BOLD_REFLINE, "0");
    writeText(LTYPE_REFLINE, "CONTINUOUS");
    COLOR_REFLINE = 256;
    writeText(TYPE_REFLINE, "simple");
    writeText(ALONG_TEXTLINE, "0");
    writeText(BOLD_TEXTLINE, "0");
    COLOR_TEXTLINE = 256;
    writeText(LEN_TEXTLINE_SC, "1.0");
    writeText(ALONG_MARK, "0");
    writeText(BOLD_MARK, "0");
    COLOR_MARK = 256;
    writeText(SIZE_MARK_SC, "1.0");
    MARK_0 = 2;
    MARK_1 = 3;
    MARK_2 = 6;
    writeText(ATTLINE, "0");
    writeText(PERP_ATTLINE, "0");
    writeText(LEN_ATTLINE_SC, "1.0");
    // This spelling is a stored value, compared byte for byte by the length-rule methods. Changing
    // it in one place would break the match with the others and with existing files.
    writeText(LENTYPE_TEXTLINE, "lenght_user");
    writeText(WIDTHBYTEXT_ITEM, "0");
    writeText(HEIGHTMULTTEXT_ITEM, "0");
    writeText(BOLD_ITEM, "0");
    writeText(WIDTH_ITEM_SC, "1.0");
    writeText(HEIGHTMULT_ITEM, "1.0");
    writeText(HEIGHT_ITEM_SC, "1.0");
    POS_ITEM = 0;
    COLOR_ITEM = 256;
    writeText(TYPE_NUMROW, "row1");
    writeText(HEIGHTTYPE_BUBLE, "hgt_mul");
    writeText(MULT_BUBLE, "1.0");
    writeText(CIRC_BUBLE_SC, "1.0");
    writeText(BOLD_BUBLE, "0");
    COLOR_BUBLE = 256;
    writeText(ALONG_REFLINE, "0");
}

// Opens no batch of its own; SaveTypeSettings puts one around this call.
void DescStyle::Save(const char* section, const char* file) const {
    for (const StyleKey& k : styleKeys) {
        // A number field that holds no number keeps what the file has.
        if (k.width && isRealKey(k.name) && !plat::text::parseNumber(textAt(*this, k)))
            continue;
        if (k.width)
            plat::ini::writeString(file, section, k.name, textAt(*this, k));
        else
            plat::ini::writeString(file, section, k.name, std::to_string(intAt(*this, k)).c_str());
    }
}

void DescStyle::Load(const char* section, const char* file) {
    for (const StyleKey& k : styleKeys) {
        // The field is reset whatever the file says, so the next Save also writes "0" over the
        // stored value.
        if (std::strcmp(k.name, "ALONG_MARK") == 0) {
            writeText(ALONG_MARK, "0");
        } else if (k.width) {
            // With the current value as default, a missing key leaves the field unchanged. The
            // values to fall back on must therefore be in place before Load is called.
            const std::string current = textAt(*this, k);
            // Read whole, so that a number too long for its field is seen as such.
            const std::string read = readString(file, section, k.name, current.c_str(), 400);
            // A damaged number ("nan", "1e999") or one the field cannot hold
            // keeps the type's default: cut to the field it would be another number.
            if (isRealKey(k.name)) {
                const auto value = plat::text::parseNumber(read);
                // Both size checks are needed. "-12345678.5" is too long as text although its
                // whole part fits, while "1e299" is short but stands for 300 digits. "1e8" passes
                // both and is stored as typed.
                if (read.size() >= k.width || !value || !fitsField(*value, k.width))
                    continue;
            }
            copyField(textAt(*this, k), k.width, read.c_str());
        } else {
            intAt(*this, k) = plat::ini::getInt(file, section, k.name, intAt(*this, k));
        }
    }
}

int DescStyle::RefLineType() const {
    return std::strcmp(TYPE_REFLINE, "simple") == 0 ? 0 : 1;
}
void DescStyle::SetRefLineType(int type) {
    writeText(TYPE_REFLINE, type ? "break" : "simple");
}
int DescStyle::NumRowType() const {
    return std::strcmp(TYPE_NUMROW, "row2") == 0 ? 1 : 0;
}
void DescStyle::SetNumRowType(int type) {
    // Values other than 0 and 1 are ignored here and in SetBubbleHeightType, while SetRefLineType
    // takes any non-zero value as "break".
    if (type == 0 || type == 1)
        writeText(TYPE_NUMROW, type ? "row2" : "row1");
}
int DescStyle::BubbleHeightType() const {
    return std::strcmp(HEIGHTTYPE_BUBLE, "dmt_crc") == 0 ? 1 : 0;
}
void DescStyle::SetBubbleHeightType(int type) {
    if (type == 0 || type == 1)
        writeText(HEIGHTTYPE_BUBLE, type ? "dmt_crc" : "hgt_mul");
}

namespace {
// The index is the dialog's number for the rule: TextLineLengthChoice returns it and
// SetTextLineLengthChoice looks it up, so the order must not change.
constexpr const char* lengthChoices[3] = {"lenght_text", "lenght_long_text", "lenght_user"};
}

int DescStyle::TextLineLengthChoice() const {
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(LENTYPE_TEXTLINE, lengthChoices[i]) == 0)
            return i;
    return 0;
}
void DescStyle::SetTextLineLengthChoice(int choice) {
    if (choice >= 0 && choice <= 2)
        writeText(LENTYPE_TEXTLINE, lengthChoices[choice]);
}
// The numbers differ from TextLineLengthChoice: "lenght_user" is 0 here and 2 there. An unknown
// text gives 0 from both, which means the user rule here and "lenght_text" there.
int DescStyle::TextLineLengthMode() const {
    if (std::strcmp(LENTYPE_TEXTLINE, "lenght_text") == 0)
        return 1;
    if (std::strcmp(LENTYPE_TEXTLINE, "lenght_long_text") == 0)
        return 2;
    return 0;
}

// Sets a base group for every type, then the groups the type uses. What a type does not name
// carries over from the previous contents of s, so the result depends on what was there before.
void ApplyTypeDefaults(DescStyle& s, int mask, int type) {
    // The arguments stand in mask order 0, 1, 2; any other mask takes the first.
    auto byMask = [mask](const char* a, const char* b, const char* c) {
        return mask == 1 ? b : mask == 2 ? c : a;
    };
    // base
    writeText(s.SPACEBY_TEXT, "1");
    writeText(s.BOLD_TEXT, "1");
    writeText(s.SPACE_TEXT_SC, "2");
    writeText(s.HEIGHT_TEXT_SC, "2.5");
    writeText(s.WIDTH_TEXT, "0.8");
    writeText(s.TEXT_STYLE, "STANDARD");
    writeText(s.POS_TEXT, "BL");
    s.COLOR_TEXT = 256;
    auto refLine = [&] {
        writeText(s.X_REFLINE, "1");
        writeText(s.BOLD_REFLINE, "1");
        writeText(s.LTYPE_REFLINE, "CONTINUOUS");
        s.COLOR_REFLINE = 256;
        writeText(s.TYPE_REFLINE, "simple");
    };
    auto textLine = [&] {
        writeText(s.BOLD_TEXTLINE, "1");
        s.COLOR_TEXTLINE = 256;
        writeText(s.LEN_TEXTLINE_SC, "10");
    };
    auto marks = [&] {
        writeText(s.BOLD_MARK, "1");
        s.COLOR_MARK = 256;
        writeText(s.SIZE_MARK_SC, "1");
        s.MARK_0 = 2;
        s.MARK_1 = 3;
        s.MARK_2 = 6;
        writeText(s.ATTLINE, "1");
        writeText(s.PERP_ATTLINE, "1");
        writeText(s.LEN_ATTLINE_SC, "1");
    };
    auto divLine = [&] {
        writeText(s.BOLD_DIVLINE, "1");
        s.COLOR_DIVLINE = 256;
    };
    // The row layout comes from the caller because it varies by type as well as mask. The height
    // rule depends on the mask alone: "dmt_crc" for mask 1, "hgt_mul" otherwise.
    auto bubble = [&](const char* numRow) {
        writeText(s.MULT_BUBLE, "2.33");
        writeText(s.CIRC_BUBLE_SC, "12");
        writeText(s.BOLD_BUBLE, "1");
        s.COLOR_BUBLE = 256;
        writeText(s.TYPE_NUMROW, numRow);
        writeText(s.HEIGHTTYPE_BUBLE, byMask("hgt_mul", "dmt_crc", "hgt_mul"));
    };
    auto item = [&] {
        writeText(s.WIDTHBYTEXT_ITEM, "1");
        writeText(s.HEIGHTMULTTEXT_ITEM, "1");
        writeText(s.BOLD_ITEM, "1");
        writeText(s.WIDTH_ITEM_SC, "18");
        writeText(s.HEIGHTMULT_ITEM, "1.4");
        writeText(s.HEIGHT_ITEM_SC, "4");
        s.POS_ITEM = 6;
        s.COLOR_ITEM = 256;
    };
    switch (type) {
    case 1:
        refLine(), textLine(), marks();
        writeText(s.ALONG_TEXTLINE, "1");
        break;
    case 2:
        refLine(), textLine(), marks();
        writeText(s.LENTYPE_TEXTLINE, byMask("lenght_user", "lenght_text", "lenght_long_text"));
        break;
    case 3:
        divLine(), refLine(), marks(), bubble(byMask("row1", "row1", "row2"));
        break;
    case 4:
        divLine(), bubble(byMask("row1", "row1", "row2"));
        break;
    case 5:
        divLine(), refLine(), bubble(byMask("row2", "row1", "row2"));
        writeText(s.ALONG_REFLINE, "1");
        // Replaces the base height of 2.5, so it has to come after the base group; only mask 0
        // ends up with another value, 2.4.
        writeText(s.HEIGHT_TEXT_SC, byMask("2.4", "2.5", "2.5"));
        break;
    case 6:
        refLine(), marks(), item();
        break;
    case 7:
        item();
        s.COLOR_TEXT = mask == 1 || mask == 2 ? 3 : 256;
        break;
    case 8:
        refLine();
        writeText(s.ALONG_REFLINE, "1");
        // Set directly because this type does not run the bubble group, which sets the field for
        // types 3 to 5.
        writeText(s.TYPE_NUMROW, byMask("row2", "row1", "row2"));
        writeText(s.POS_TEXT, byMask("BL", "TL", "BL"));
        break;
    // Type 0 ends here with the base group alone, as does a type outside 1 to 8.
    default:
        break;
    }
}

DescContext::DescContext() {
    // setApi is not a member, so creating or destroying one context resets the interface for
    // others too. A host has to be attached after the context is constructed.
    setApi(nullptr);
}

DescContext::~DescContext() {
    setApi(nullptr);
}

int DescContext::MaskIndex() const {
    if (std::strcmp(MASK, "typ2") == 0)
        return 1;
    if (std::strcmp(MASK, "typ3") == 0)
        return 2;
    // An unknown mask counts as the first one, but MASK keeps its text and SaveCommonSettings
    // writes it back unchanged.
    return 0;
}

void DescContext::SetMaskIndex(int index) {
    writeText(MASK, index == 1 ? "typ2" : index == 2 ? "typ3" : "typ1");
}

std::string DescContext::ScaleLabel() const {
    // The cast drops the fraction: 50.9 gives "1:50", and a scale below 1 gives "1:0".
    return "1:" + std::to_string(static_cast<long long>(scale));
}

double DescContext::Scaled(const char* text) const {
    // With scale 50, "1.0" becomes 50 at 1000 units and 0.05 at 1 unit. A text that is no number
    // counts as 0.
    return plat::text::parseNumberOr(text, 0.0) * scale * (units / 1000.0);
}

void DescContext::ScaledValue(char* text, std::size_t size) const {
    char out[64];
    // text is both input and output, so the result is built in a separate buffer before it is
    // copied back.
    std::snprintf(out, sizeof out, "%f", Scaled(text));
    copyField(text, size, out);
}

double DescContext::DrawAngle() const {
    double a = plat::text::parseNumberOr(ANGLE, 0.0);
    // Angles strictly between 91 and 271 are turned by half a turn, so 180 becomes 0, while 91 and
    // 271 themselves stay. The turn is decided before the UCS rotation is added.
    if (a > 91 && a < 271)
        a -= 180;
    double angle = degToRad(a) + angleBetween(GcGeVector2d(1, 0), ucsXDir);
    // One full turn is taken off at most: 271 degrees with a UCS turned by 90 gives 361, hence 1.
    // Negative sums stay negative.
    if (angle > twoPi)
        angle -= twoPi;
    return angle;
}

void DescContext::SetAngleValue(double degrees) {
    if (!std::isfinite(degrees))
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", degrees);
    writeText(ANGLE, text);
}

void DescContext::SetHeightTextReal(double value) {
    if (!std::isfinite(value))
        return;
    // The inverse of Scaled: at scale 50 and 1000 units, a height of 125 gives 125 * 1000 / 50000
    // = 2.5. With zero units or a scale within tolerance of zero, the division is skipped and the
    // value is stored as given.
    if (units != 0 && scale > GcGeContext::gTol.equalPoint())
        value = value * 1000.0 / (scale * units);
    writeReal(style.HEIGHT_TEXT_SC, value);
}

void DescContext::SetWidthTextReal(double value) {
    if (!std::isfinite(value))
        return;
    writeReal(style.WIDTH_TEXT, value);
}

std::string DescContext::SettingsPath() const {
    auto profile = service<export2d::slotGetProfilePath>();
    if (!profile)
        return {};
    char buffer[260] = {};
    profile(0, buffer, sizeof buffer);
    // Ends the text even if the host filled the whole buffer.
    buffer[sizeof buffer - 1] = 0;
    std::string path = buffer;
    // Trailing separators go first, so that the folder appended below is not preceded by a double
    // one.
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path + "\\DAT\\CC270.DAT";
}

std::string DescContext::TypeSection() const {
    // Mask "typ3" with type 5 gives the section MASK2_TYPE5. Loads and saves both take the name
    // from here, so MASK and DESC_TYPE must be set before either.
    return maskSectionName(MaskIndex(), DESC_TYPE);
}

void DescContext::LoadCommonSettings() {
    const std::string file = SettingsPath();
    if (file.empty())
        return;
    auto readInto = [&](char* field, std::size_t width, const char* key) {
        const std::string current = field;
        copyField(field, width, readString(file, "COMMON", key, current.c_str(), width).c_str());
    };
    readInto(MASK, sizeof MASK, "MASK");
    readInto(BY_SCALE, sizeof BY_SCALE, "BY_SCALE");
    readInto(X_INSERT, sizeof X_INSERT, "X_INSERT");
    readInto(COLOR_BY_LAYER, sizeof COLOR_BY_LAYER, "COLOR_BY_LAYER");
    DESC_TYPE = plat::ini::getInt(file, "COMMON", "DESC_TYPE", DESC_TYPE);
    // The type becomes part of a section name and selects the built-in values, so it is brought
    // into 0 to 8 before LoadTypeSettings uses it: -3 becomes 0 and 12 becomes 8.
    if (DESC_TYPE < 0)
        DESC_TYPE = 0;
    if (DESC_TYPE > 8)
        DESC_TYPE = 8;
    LoadTypeSettings();
}

void DescContext::SaveCommonSettings() const {
    const std::string file = SettingsPath();
    if (file.empty())
        return;
    plat::ini::Batch batch(file);
    plat::ini::writeString(file, "COMMON", "MASK", MASK);
    plat::ini::writeString(file, "COMMON", "BY_SCALE", BY_SCALE);
    plat::ini::writeString(file, "COMMON", "X_INSERT", X_INSERT);
    plat::ini::writeString(file, "COMMON", "COLOR_BY_LAYER", COLOR_BY_LAYER);
    plat::ini::writeString(file, "COMMON", "DESC_TYPE", std::to_string(DESC_TYPE).c_str());
    batch.commit();
}

void DescContext::LoadTypeSettings() {
    // Comes before the path check, so the pair's built-in values apply even without a settings
    // file, and before style.Load, which falls back on them.
    ApplyTypeDefaults(style, MaskIndex(), DESC_TYPE);
    const std::string file = SettingsPath();
    if (file.empty())
        return;
    const std::string section = TypeSection();
    const char* s = section.c_str();
    // A key present with an empty value leaves the layer key as it was.
    std::string key = readString(file, s, "LAYER_KEY", "0", 400);
    // A missing key differs from an empty one: it reads as "0" and replaces the layer key of the
    // type loaded before.
    if (!key.empty())
        LAYER_KEY = key;
    USE_CUR_LAYER = plat::ini::getInt(file, s, "USE_CUR_LAYER", 0);
    // A damaged angle reads as the default.
    const std::string angle = readString(file, s, "ANGLE", "0.0", sizeof ANGLE);
    copyField(ANGLE, sizeof ANGLE, plat::text::parseNumber(angle) ? angle.c_str() : "0.0");
    style.Load(s, file.c_str());
    rows.clear();
    // No more rows than the section has keys; a count that is negative or
    // beyond them reads the rows that are there.
    const long long keys = static_cast<long long>(plat::ini::keyNames(file, s).size());
    // The count stays in 64 bits until it has been compared with the number of keys; narrowed
    // earlier, 4294967297 would turn into 1.
    const long long stated =
        plat::text::parseLeadingInteger(readString(file, s, "TEXTROW_NUM", "0", 64)).value_or(0);
    const int count = static_cast<int>(stated < 0 || stated > keys ? keys : stated);
    for (int i = 0; i < count; ++i) {
        std::string row = readString(file, s, textRowKey(i).c_str(), "", 400);
        // An empty or missing row ends the list. With TEXTROW_NUM=-5 and two rows the section has
        // three keys, so three reads are tried and the third stops the loop.
        if (row.empty())
            break;
        rows.push_back(row);
    }
}

void DescContext::SaveLayerAndAngle() const {
    const std::string file = SettingsPath();
    if (file.empty())
        return;
    const std::string section = TypeSection();
    plat::ini::Batch batch(file);
    plat::ini::writeString(file, section.c_str(), "LAYER_KEY", LAYER_KEY.c_str());
    plat::ini::writeString(file, section.c_str(), "USE_CUR_LAYER", std::to_string(USE_CUR_LAYER).c_str());
    // An angle that is no number is not written, and the file keeps its earlier one.
    if (plat::text::parseNumber(ANGLE))
        plat::ini::writeString(file, section.c_str(), "ANGLE", ANGLE);
    batch.commit();
}

void DescContext::SaveTypeSettings() const {
    const std::string file = SettingsPath();
    if (file.empty())
        return;
    plat::ini::Batch batch(file); // the layer, angle, style and rows in one replace
    SaveLayerAndAngle();
    const std::string section = TypeSection();
    style.Save(section.c_str(), file.c_str());
    // Rows beyond the new count stay in the file; this count keeps the next load from reading
    // them.
    plat::ini::writeString(file, section.c_str(), "TEXTROW_NUM", std::to_string(rows.size()).c_str());
    for (std::size_t i = 0; i < rows.size(); ++i)
        plat::ini::writeString(file, section.c_str(), textRowKey(static_cast<int>(i)).c_str(),
                               rows[i].c_str());
    batch.commit();
}

} // namespace ts2d270
