/*
 * Extends the history combo so that its items stand for layer keys, layer names or two special
 * entries. ToItem turns typed text into a shown text and a code that records where the original
 * value lies in it; ToValue uses that code to cut the value out again, so the two must change
 * together. The host's table maps keys to layers and reads the current layer. The optional
 * extension module supplies the special texts, messages, display order and layer choice, and
 * without it the flags that depend on it are switched off.
 */
#include "Library16/controls/combo_layer_keys.h"

#include "common/export2d.h"
#include "common/module_host.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace lib16 {
namespace {

// The extension call is given no length, so any text it returns has to fit in this many bytes,
// including the terminator.
constexpr size_t extensionBuffer = 4096;

// Largest value and offset the 8-bit fields of an item code can hold without touching bit 15.
constexpr size_t maxValueLength = 127, maxValueOffset = 255;

} // namespace

comboLayerKeys::comboLayerKeys(int maxCount, int flags, int mode)
    : comboHistory(maxCount, flags), layerMode(mode) {
    moduleApi = vxmodule::hostTable();
    if (layerMode & needsExtension) {
        // The extension lies beside the host the table names (the marker byte), else beside this program.
        ModuleHandle owner = nullptr;
        if (moduleApi)
            owner = findModule(export2d::hostIsCompanion(moduleApi) ? "VORNEXLT.EXE" : "VORNEX2D.ARX");
        extension = vxmodule::loadLibraryBeside(owner ? owner : programModule(), "LURANO.VRX");
        if (extension)
            extensionLayerProc =
                reinterpret_cast<bool (*)(int, void*, void*)>(moduleSymbol(extension, "extensionLayerProc"));
        // needsExtension is 0x63, the sum of offerCurrent, offerChoice, askLayerFirst and
        // showMessages. Clearing all four at once leaves a combo that handles plain keys and
        // names.
        if (!extensionLayerProc)
            layerMode &= ~needsExtension;
    }
}

comboLayerKeys::~comboLayerKeys() {
    if (extension)
        freeModule(extension);
}

bool comboLayerKeys::extensionText(int code, CString& out) {
    if (!extensionLayerProc)
        return false;
    std::vector<char> buffer(extensionBuffer, 0);
    if (!extensionLayerProc(code, buffer.data(), nullptr))
        return false;
    buffer.back() = 0;
    out = buffer.data();
    return true;
}

// The question bit is cleared whatever the answer, so the extension is asked at most once; if the
// call fails, the order stays as the flags had it.
void comboLayerKeys::askOrderOnce() {
    if (!(layerMode & askLayerFirst))
        return;
    int first = 0;
    if (extensionLayerProc && extensionLayerProc(3, &first, nullptr) && first)
        layerMode |= layerFirst;
    layerMode &= ~askLayerFirst;
}

void comboLayerKeys::showExtensionMessage(int code) {
    CString text;
    if (!extensionText(code, text))
        return;
    CWnd* parent = GetParent();
    CString caption;
    if (parent)
        parent->GetWindowText(caption);
    messageBox(parent ? parent->m_hWnd : 0, text.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

// The permissive rules allow blanks and any length, the standard ones neither blanks nor more than
// 32 characters: "A B" passes only the first.
bool comboLayerKeys::validName(const CString& name, bool permissive) {
    const char* forbidden = permissive ? "<>/\\:;?*|,=`\"" : "<>/\\:?*|,='&$.!~#^+()[] \"";
    if (!permissive && name.size() > 32)
        return false;
    return name.find_first_of(forbidden) == CString::npos;
}

bool comboLayerKeys::ToItem(const CString& text, CString& display, int& code, int interactive) {
    if (text.empty()) {
        if (interactive == 1)
            showExtensionMessage(6);
        return false;
    }
    CString special;
    // The special entries are matched before the name rules, which would refuse "*". That is the
    // form in which ToValue saves the current-layer entry, so a loaded history finds it again
    // here.
    if ((layerMode & offerCurrent) && extensionText(1, special) &&
        (strcasecmp(text.c_str(), special.c_str()) == 0 || text == "*")) {
        display = special;
        code = currentCode;
        return true;
    }
    if ((layerMode & offerChoice) && extensionText(2, special) &&
        strcasecmp(text.c_str(), special.c_str()) == 0) {
        display = special;
        code = choiceCode;
        return true;
    }
    bool permissive = layerMode & permissiveNames;
    if (!validName(text, permissive)) {
        if ((layerMode & showMessages) && interactive == 1)
            showExtensionMessage(permissive ? 8 : 5);
        return false;
    }
    // The code's fields cannot describe a longer value: refused rather than misread.
    if (text.size() > maxValueLength)
        return false;
    int length = static_cast<int>(text.size());
    if (auto getLayer = export2d::slot<export2d::slotGetLayerFromKey>(moduleApi)) {
        std::vector<char> layer(extensionBuffer, 0);
        // Text the map does not know as a key falls through and is taken as a layer name.
        if (getLayer(text.c_str(), layer.data(), static_cast<int>(layer.size()), 0)) {
            askOrderOnce();
            CString name = layer.data();
            if (name == text) {
                display = text;
                code = length << 8;
            } else if (layerMode & layerFirst) {
                // The 3 counts the two blanks and the bracket before the key. Key "W1" on layer
                // "WALLS" shows as "WALLS  (W1)" with offset 8 and code 0x0208.
                if (name.size() + 3 > maxValueOffset)
                    return false;
                display = name + "  (" + text + ")";
                code = length << 8 | static_cast<int>(name.size() + 3);
            } else {
                display = text + "  (" + name + ")";
                code = length << 8;
            }
            return true;
        }
    }
    display = text;
    code = length << 8;
    return true;
}

// For special entries the mode decides: negative refuses both, 1 resolves the current layer to its
// name, and other modes give "*" for it. The layer choice is an action, not a value, and is
// refused in every mode.
bool comboLayerKeys::ToValue(const CString& itemText, CString& value, int code, int mode) {
    if (itemText.empty())
        return false;
    askOrderOnce();
    if (code & 0x8000) {
        if (mode < 0)
            return false;
        if (mode == 1) {
            if (code == choiceCode)
                return false;
            // If the host cannot name its current layer, the value stays empty and the call still
            // succeeds.
            value.clear();
            if (code == currentCode)
                if (auto getVar = export2d::slot<export2d::slotGetVarStr>(moduleApi))
                    if (const char* layer = getVar("CLAYER"))
                        value = layer;
            return true;
        }
        if (code == currentCode) {
            value = "*";
            return true;
        }
        return false;
    }
    // Code 0 comes with text that belongs to no item, such as typed text being saved, so the whole
    // text is the value.
    if (code == 0) {
        value = itemText;
        return true;
    }
    // Reverses the packing in ToItem: 0x0208 gives length 2 and offset 8, which cuts "W1" out of
    // "WALLS  (W1)".
    size_t length = static_cast<size_t>((code >> 8) & 0x7F), offset = static_cast<size_t>(code & 0xFF);
    value = offset < itemText.size() ? itemText.substr(offset, length) : CString();
    return true;
}

// Special entries sort behind all others whatever the sort flags say, with the current layer
// (0xFE00) before the choice (0xFF00). Equal special codes compare as 0, so adding one again does
// not duplicate it.
int comboLayerKeys::CompareItems(const CString& a, const CString& b, int codeA, int codeB, int orderA,
                                 int orderB) {
    bool specialA = codeA & 0x8000, specialB = codeB & 0x8000;
    if (specialA != specialB)
        return specialA ? 1 : -1;
    if (specialA)
        return codeA < codeB ? -1 : codeA > codeB ? 1 : 0;
    return comboHistory::CompareItems(a, b, codeA, codeB, orderA, orderB);
}

void comboLayerKeys::SelectCurrentLayer() {
    if (!(layerMode & offerCurrent))
        return;
    // If the entry is not in the list, the selection is left alone.
    int at = findItemByCode(currentCode);
    if (at >= 0)
        SetCurSel(at);
}

void comboLayerKeys::PreSubclassWindow() {
    // The special entries need the window: added as it is attached.
    if (extensionLayerProc) {
        CString text;
        if ((layerMode & offerCurrent) && extensionText(1, text))
            AddItem(text, false);
        if ((layerMode & offerChoice) && extensionText(2, text))
            AddItem(text, false);
    }
    comboHistory::PreSubclassWindow();
}

BOOL comboLayerKeys::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        int sel = GetCurSel();
        if (sel >= 0 && itemCode(sel) == choiceCode && extensionLayerProc) {
            // Picking the choice entry asks the extension for layers, which arrive as one text
            // separated by "?", a character that both sets of name rules forbid.
            std::vector<char> buffer(extensionBuffer, 0);
            if (extensionLayerProc(7, reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_hWnd)),
                                   buffer.data())) {
                buffer.back() = 0;
                CString chosen = buffer.data();
                bool first = true;
                size_t start = 0;
                for (;;) {
                    size_t q = chosen.find('?', start);
                    CString piece = chosen.substr(start, q == CString::npos ? CString::npos : q - start);
                    if (!piece.empty()) {
                        // Only the first piece is selected: "A?B?" adds and selects A, adds B, and
                        // skips the empty end.
                        AddItem(piece, first);
                        first = false;
                    }
                    if (q == CString::npos)
                        break;
                    start = q + 1;
                }
            } else if (!selectFirstValid(sel)) {
                SetCurSel(-1);
            }
        }
    }
    // Called last so that the tooltip is refreshed from the final selection rather than from the
    // choice entry.
    return comboHistory::OnChildNotify(message, wParam, lParam, result);
}

} // namespace lib16
