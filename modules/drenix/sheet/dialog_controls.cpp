/*
 * Provides the controls of the description dialogs and a profile reader with a fallback file. The
 * colour combo asks an optional external module for names, swatch colours and a picker, and uses
 * built-in names and palette colours when that module cannot be used. Its entries carry the colour
 * index as item data, with -1 marking the entry that opens the picker. CComboBoxNew filters typed
 * characters and turns some keys into messages for its parent. def_store reads from one file first
 * and then from another, while its string writes go to the first file if one is set.
 */
#include "modules/drenix/sheet/dialog_controls.h"

#include "Library16/palette/aci_palette.h"
#include "modules/drenix/shared/drenix_app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace drenix {

using namespace plat;

namespace {

// Read by the colorCombo constructor, so setColorModuleName affects only combos created after the
// call. A null name restores the default.
std::string colorModuleFile = "LURANO.VRX";

constexpr int textSize = 512, otherTextSize = 128, layerNameLimit = 127;
constexpr int swatchSize = 12;
constexpr COLORREF swatchFrame = 0x050505;

// Entry texts of the colour indexes when no colour module describes them.
std::string paletteText(int aci) {
    // Indexed directly by colour, 0 to 7; 256 has its own text, and other values get a numbered
    // one, such as "Barva 8".
    static const char* const names[] = {"DleBloku", "Červená", "Žlutá",     "Zelená",
                                        "Azurová",  "Modrá",   "Purpurová", "Bílá"};
    if (aci == 256)
        return "DleHladiny";
    if (aci >= 0 && aci <= 7)
        return names[aci];
    return "Barva " + std::to_string(aci);
}

} // namespace

void setColorModuleName(const char* name) {
    colorModuleFile = name ? name : "LURANO.VRX";
}

// --- colorCombo ------------------------------------------------------------------------

colorCombo::colorCombo() {
    colorModule = LoadHostFolderLibrary(colorModuleFile.c_str());
    if (colorModule)
        colorProc = reinterpret_cast<ExtensionColorProc>(moduleSymbol(colorModule, "extensionColorProc"));
    // A module without the expected function is released at once. The other methods can therefore
    // test colorProc alone to decide between the module and the built-in colours.
    if (!colorProc && colorModule) {
        freeModule(colorModule);
        colorModule = nullptr;
    }
}

colorCombo::~colorCombo() {
    if (colorModule)
        freeModule(colorModule);
}

// Bit 1 of options asks for the by-layer entry and bit 2 for colour 0. Before the window exists
// only the bit is kept, and PreSubclassWindow acts on it.
void colorCombo::ShowByLayer() {
    options |= 1;
    if (m_hWnd)
        AddColor(256);
}

void colorCombo::SetLayerName(const char* name) {
    layerName = name ? name : "";
    if (m_hWnd && !(options & 1) && FindColor(256) < 0) {
        options |= 1;
        AddColor(256);
    }
}

// Accepts 0 to 256. Without a window the colour is just remembered and selected later; with one, a
// missing entry is added first. If that fails, the previous colour remains current.
bool colorCombo::SetColor(int aci) {
    if (aci < 0 || aci > 256)
        return false;
    if (!m_hWnd) {
        currentColor = aci;
        return true;
    }
    int index = FindColor(aci);
    if (index < 0 && (index = AddColor(aci)) < 0)
        return false;
    currentColor = aci;
    SetCurSel(index);
    return true;
}

// The picker entry holds -1, so it is never found for a valid colour.
int colorCombo::FindColor(int aci) const {
    for (int i = 0; i < GetCount(); ++i)
        if (static_cast<int>(static_cast<std::intptr_t>(GetItemData(i))) == aci)
            return i;
    return -1;
}

bool colorCombo::describe(int aci, std::string& text, COLORREF& rgb) {
    if (!colorProc) {
        // The palette's swatch colours and our own names.
        text = paletteText(aci);
        rgb = aciSwatchRgb(aci, 7, 7);
        return true;
    }
    // The same buffer carries the layer name in and the entry text out. The name is cut to 127
    // characters, and the last byte is zeroed after the call so the text is terminated however
    // much was written.
    char buffer[textSize] = {};
    std::snprintf(buffer, sizeof buffer, "%.*s", layerNameLimit, layerName.c_str());
    int a = aci, value = 0;
    if (!colorProc(GetParent() ? GetParent()->m_hWnd : 0, 0, &a, &value, buffer, textSize))
        return false;
    buffer[textSize - 1] = 0;
    text = buffer;
    rgb = static_cast<COLORREF>(value);
    return true;
}

int colorCombo::AddColor(int aci) {
    if (aci < 0 || aci > 256 || !m_hWnd)
        return -1;
    std::string text;
    COLORREF rgb = 0;
    if (!describe(aci, text, rgb))
        return -1;
    int count = GetCount();
    int position = count;
    if (aci == 256) {
        position = 0;
    } else {
        // n is one less than the number of standard entries, so count > n means they are all
        // present. With by-layer and colours 1 to 7, n is 7; eight standard entries plus the
        // picker make 9, and an extra colour goes to position 8, just before the picker. While
        // colour 7 itself is being added count is only 7, so it is appended.
        int n = ((options & 2) ? 8 : 7) - ((options & 1) ? 0 : 1);
        if (count > n && colorProc)
            position = count - 1;
    }
    int image = ImageForRgb(rgb);
    if (count > 0 && position == 0) {
        COMBOBOXEXITEM first;
        first.iItem = 0;
        GetItem(&first);
        if (first.iImage == image)
            return -1;
        COMBOBOXEXITEM item;
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
        item.iItem = 0;
        item.text = text;
        item.iImage = item.iSelectedImage = image;
        item.lParam = aci;
        SetItem(&item);
        return 0;
    }
    COMBOBOXEXITEM item;
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
    item.iItem = position;
    item.text = text;
    item.iImage = item.iSelectedImage = image;
    item.lParam = aci;
    return InsertItem(&item);
}

int colorCombo::ImageForRgb(COLORREF rgb) {
    imagesMade = true;
    // The position in swatches is also the image index in the combo, so a colour used twice shares
    // one image. This holds only while each AddImage is paired with one push_back.
    auto known = std::find(swatches.begin(), swatches.end(), rgb);
    if (known != swatches.end())
        return static_cast<int>(known - swatches.begin());
    CBitmap swatch;
    swatch.CreateBitmap(swatchSize, swatchSize, rgb == 0xFFFFFF ? swatchFrame : rgb);
    {
        // The inner block ends the device context before the bitmap is handed to AddImage, so
        // drawing is finished and the bitmap is no longer attached.
        CDC dc;
        dc.Attach(swatch);
        // White shows as a white triangle on a near-black ground.
        if (rgb == 0xFFFFFF)
            for (int y = 1; y <= 10; ++y)
                for (int x = 1; x <= y; ++x)
                    dc.SetPixel(x, y, 0xFFFFFF);
        dc.FrameRect(RECT{0, 0, swatchSize, swatchSize}, CBrush(swatchFrame));
    }
    AddImage(swatch);
    swatches.push_back(rgb);
    return GetImageCount() - 1;
}

// Returns -1 when there is no module or the call reports failure, which OnSelChange treats as a
// cancelled choice.
int colorCombo::PickOtherColor() {
    if (!colorProc)
        return -1;
    char buffer[textSize] = {};
    std::snprintf(buffer, sizeof buffer, "%.*s", layerNameLimit, layerName.c_str());
    // The two option bits select the request code: 1 for neither, 2 with by-layer, 3 with colour
    // 0, and 4 with both.
    int code = 1 + ((options & 1) ? 1 : 0) + ((options & 2) ? 2 : 0);
    int aci = currentColor, unused = 0;
    if (!colorProc(GetParent() ? GetParent()->m_hWnd : 0, code, &aci, &unused, buffer, textSize))
        return -1;
    return aci;
}

// Builds the list once the window exists, in a fixed order: by-layer, colour 0, colours 1 to 7,
// then the picker. AddColor computes its positions from this order. The remembered colour is
// selected last, when its entry can be found or added.
void colorCombo::PreSubclassWindow() {
    int remembered = currentColor;
    if (options & 1)
        AddColor(256);
    if (options & 2)
        AddColor(0);
    for (int aci = 1; aci <= 7; ++aci)
        AddColor(aci);
    if (colorProc) {
        char buffer[otherTextSize] = {};
        int aci = currentColor, unused = 0;
        if (colorProc(0, 5, &aci, &unused, buffer, otherTextSize)) {
            buffer[otherTextSize - 1] = 0;
            COMBOBOXEXITEM item;
            item.mask = CBEIF_TEXT | CBEIF_LPARAM;
            item.text = buffer;
            // Not a colour index: OnSelChange recognises the picker entry by this value.
            item.lParam = -1;
            InsertItem(&item);
        }
    }
    SetColor(remembered);
}

BOOL colorCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message != WM_COMMAND)
        return FALSE;
    int code = HIWORD(wParam);
    if (code == CBN_SELCHANGE)
        OnSelChange();
    else if (code == CBN_DROPDOWN)
        OnDropDown();
    // FALSE lets the parent receive the notification as well.
    return FALSE;
}

void colorCombo::OnSelChange() {
    int index = GetCurSel();
    if (index < 0) {
        SetColor(currentColor);
        return;
    }
    int aci = static_cast<int>(static_cast<std::intptr_t>(GetItemData(index)));
    if (aci != -1) {
        currentColor = aci;
        return;
    }
    // The picker entry must not stay selected. Either the chosen colour replaces it or the
    // selection goes back to currentColor, which still holds the last real colour.
    int chosen = PickOtherColor();
    if (chosen < 0 || !SetColor(chosen))
        SetColor(currentColor);
}

void colorCombo::OnDropDown() {
    CDC dc;
    dc.SelectObject(*GetFont());
    int widest = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CString text;
        GetLBText(i, text);
        widest = std::max<int>(widest, dc.GetTextExtent(text).cx);
    }
    // Makes the list wide enough for its longest text plus the scroll bar, borders and a fixed
    // margin. A text of 100 pixels with a 17 pixel scroll bar and 1 pixel borders gives 100 + 17 +
    // 5 + 18 = 140.
    SetDroppedWidth(
        static_cast<UINT>(widest + getSystemMetrics(SM_CXVSCROLL) + 5 * getSystemMetrics(SM_CXBORDER) + 18));
}

// --- group box and buttons ---------------------------------------------------------------

CMyGroupBox::~CMyGroupBox() = default;
CMyButton::~CMyButton() = default;
CMyRadioBtn::~CMyRadioBtn() = default;

// --- CComboBoxNew ------------------------------------------------------------------------

CComboBoxNew::~CComboBoxNew() = default;

bool CComboBoxNew::accepts(int mode, unsigned char c) {
    // Backspace, and the characters of keys the combo or its list handle (Escape, Return).
    if (c < 0x20)
        return true;
    bool digit = c >= '0' && c <= '9';
    switch (mode) {
    case 0:
        return true;
    case 1:
        return digit;
    case 2:
        return digit || c == '.';
    case 3:
        return digit || c == '-';
    case 4:
        return digit || c == '-' || c == '.';
    case 5:
        return !std::strchr("\"'*,/:<=>?\\|", c) || c == 0;
    case 6:
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    default:
        return true;
    }
}

BOOL CComboBoxNew::PreTranslateMessage(MSG* msg) {
    // Headless combo boxes type into themselves: there is no separate edit field.
    bool mine = msg->hwnd == m_hWnd;
    if (mine && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_RETURN) {
            // The message is rewritten in place and FALSE is returned, so the parent's
            // PreTranslateMessage sees the new message and can act on it.
            msg->message = WM_COMBO_RETURN;
            return FALSE;
        }
        if (msg->wParam == 0x2D && (keyFlags & 2)) { // Insert
            CString text;
            GetWindowText(text);
            AddString(text.substr(0, 99).c_str());
            return TRUE;
        }
        // Delete removes a list entry only while the list is open; otherwise the key keeps its
        // normal editing role. The entry's index travels in lParam.
        if (msg->wParam == VK_DELETE && dropped && (keyFlags & 1) && GetCurSel() >= 0) {
            msg->message = WM_COMBO_DELETE;
            msg->lParam = GetCurSel();
            return FALSE;
        }
    }
    if (mine && msg->message == WM_CHAR) {
        auto c = static_cast<unsigned char>(msg->wParam);
        if (maxLength >= 0 && (GetStyle() & CBS_DROPDOWN) && c != VK_BACK) {
            DWORD sel = GetEditSel();
            // At the limit a character is refused only when nothing is selected, because typing
            // over a selection replaces text. With a limit of 5 and five characters present, a
            // bare caret beeps, while two selected characters can be overwritten.
            if (GetWindowTextLength() >= maxLength && LOWORD(sel) == HIWORD(sel)) {
                messageBeep(0);
                return TRUE;
            }
        }
        // Has to come before the check below, which would refuse a comma in these modes. Writing
        // it back to wParam makes the base class insert the point.
        if (c == ',' && (mode == 2 || mode == 4)) {
            c = '.';
            msg->wParam = c;
        }
        if (!accepts(mode, c)) {
            messageBeep(0);
            return TRUE;
        }
    }
    return CComboBox::PreTranslateMessage(msg);
}

// Follows the list's open state, which the Delete key handling depends on.
BOOL CComboBoxNew::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_COMMAND) {
        if (HIWORD(wParam) == CBN_DROPDOWN)
            dropped = true;
        else if (HIWORD(wParam) == CBN_CLOSEUP)
            dropped = false;
    }
    return FALSE;
}

// --- def_store ---------------------------------------------------------------------------

def_store::def_store(const char* file1, const char*, const char* file2, const char*)
    : file1_(file1 ? file1 : ""), section1_("DESCRIPTION_PAGE"), file2_(file2 ? file2 : ""),
      section2_("DESC") {}

def_store::~def_store() {
    // The qualified name makes it plain that this class's own close runs; virtual calls in a
    // destructor do not reach derived classes.
    def_store::close();
}

// Also forgets both file names, so later writes can succeed only through a store opened with open.
void def_store::close() {
    file1_.clear();
    section1_.clear();
    file2_.clear();
    section2_.clear();
    opened_ = false;
    prf_store::close();
}

bool def_store::open(const char* fileName, const char* sectionName) {
    opened_ = prf_store::open(fileName, sectionName);
    return opened_;
}

// The first file that has the name wins, and a pair with an empty file or section is skipped. When
// neither has it, the result is false.
bool def_store::getString(const char* name, char*& text) {
    text = nullptr;
    for (auto [file, section] : {std::pair{&file1_, &section1_}, std::pair{&file2_, &section2_}}) {
        if (file->empty() || section->empty())
            continue;
        prf_store one;
        one.open(file->c_str(), section->c_str());
        if (one.getString(name, text))
            return true;
    }
    return false;
}

// When the first file is set, its result is final. The store opened through open is used only
// without that file, unlike in setBinary, which also falls back to it after a failed write.
bool def_store::setString(const char* name, const char* text) {
    if (!file1_.empty() && !section1_.empty()) {
        prf_store one;
        one.open(file1_.c_str(), section1_.c_str());
        return one.setString(name, text);
    }
    return opened_ && prf_store::setString(name, text);
}

// Binary values are not looked up in the second file; the fallback is the store opened through
// open.
bool def_store::getBinary(const char* name, unsigned char*& data, int& size) {
    if (!file1_.empty()) {
        prf_store one;
        one.open(file1_.c_str(), section1_.c_str());
        if (one.getBinary(name, data, size))
            return true;
    }
    return opened_ && prf_store::getBinary(name, data, size);
}

bool def_store::setBinary(const char* name, const unsigned char* data, int size) {
    if (!file1_.empty()) {
        prf_store one;
        one.open(file1_.c_str(), section1_.c_str());
        if (one.setBinary(name, data, size))
            return true;
    }
    return opened_ && prf_store::setBinary(name, data, size);
}

} // namespace drenix
