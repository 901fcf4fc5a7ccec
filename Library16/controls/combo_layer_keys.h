#pragma once
// Layer-key combo: the history combo in which dialogs choose a layer. The
// user types or picks a layer key (the host's layer map turns it into a
// layer name) or a layer name; the combo shows a key with the layer it
// stands for, checks typed names against the layer-name rules, and can offer
// the current layer and a layer choice of the sibling module LURANO.VRX
// (its export extensionLayerProc).
//
// An item code is length << 8 | offset of the value inside the shown text,
// with bit 15 marking the special entries. Both fields have 8 bits, so
// unlike the design's combo a value longer than 127 characters or starting
// beyond the first 255 is refused (it could be taken for a special entry or
// read back wrong).

#include "Library16/controls/combo_history.h"
#include "platform/module/module.h"

namespace lib16 {

class comboLayerKeys : public comboHistory {
  public:
    enum : int {
        offerCurrent = 0x01,
        offerChoice = 0x02,
        layerFirst = 0x10,
        askLayerFirst = 0x20,
        showMessages = 0x40,
        permissiveNames = 0x80,
        needsExtension = 0x63,
    };
    static constexpr int currentCode = 0xFE00, choiceCode = 0xFF00;

    comboLayerKeys(int maxCount, int flags, int layerMode);
    ~comboLayerKeys() override;

    void SelectCurrentLayer();
    void PreSubclassWindow() override;
    bool ToItem(const CString& text, CString& display, int& itemCode, int interactive) override;
    bool ToValue(const CString& itemText, CString& value, int itemCode, int mode) override;
    int CompareItems(const CString& a, const CString& b, int codeA, int codeB, int orderA,
                     int orderB) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Whether a name keeps the layer-name rules (standard or permissive).
    static bool validName(const CString& name, bool permissive);

    int layerMode;
    ModuleHandle extension = nullptr;
    bool (*extensionLayerProc)(int code, void* a, void* b) = nullptr;
    void** moduleApi = nullptr;

  private:
    bool extensionText(int code, CString& out);
    void askOrderOnce();
    void showExtensionMessage(int code);
};

} // namespace lib16
