#pragma once
// The riser section's own dialog controls and stores: the colour-index
// picker colorCombo (entries described by the colour module LURANO.VRX's
// extensionColorProc, or by the colour-index palette when the module or its
// export is missing, which then offers no other-colour choice), the thin
// group-box and button classes, the filtering edit combo CComboBoxNew that
// reports Return (0x803C) and Delete requests (0x803D) to its page, and
// def_store, the settings store that reads from a second file when the
// first lacks a value.
//
// Main thread only, inside modal dialogs.

#include "common/ini_store.h"
#include "platform/dialog/comboboxex.h"
#include "platform/module/module.h"

#include <string>
#include <vector>

namespace drenix {

// Private messages to a page.
constexpr plat::UINT WM_COMBO_RETURN = 0x803C, WM_COMBO_DELETE = 0x803D;

// The colour module's export: (parent, code, aci, value, text, text size) -> success.
using ExtensionColorProc = bool (*)(plat::HWND, int, int*, int*, char*, int);

// The file the colour combos load the colour module from (tests name a missing one).
void setColorModuleName(const char* name);

class colorCombo : public plat::CComboBoxEx {
  public:
    colorCombo();
    ~colorCombo() override;

    void ShowByLayer();
    void SetLayerName(const char* name);
    int GetColor() const { return currentColor; }
    bool SetColor(int aci);
    int FindColor(int aci) const;
    int AddColor(int aci);
    int ImageForRgb(plat::COLORREF rgb);
    int PickOtherColor();
    bool hasColorModule() const { return colorProc != nullptr; }

    void PreSubclassWindow() override;
    plat::BOOL OnChildNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                             plat::LRESULT* result) override;
    void OnSelChange();
    void OnDropDown();

    int currentColor = 7;
    std::string layerName;
    int options = 0; // bit 0 ByLayer, bit 1 ByBlock
    std::vector<plat::COLORREF> swatches;
    plat::ModuleHandle colorModule = nullptr;
    ExtensionColorProc colorProc = nullptr;
    bool imagesMade = false;

  private:
    // The entry text and colour of an ACI number: the module's code 0, else the palette's.
    bool describe(int aci, std::string& text, plat::COLORREF& rgb);
};

// A group box that leaves its colours to the parent.
class CMyGroupBox : public plat::CButton {
  public:
    explicit CMyGroupBox(int sysColor = plat::COLOR_WINDOW) : sysColor(sysColor) {}
    ~CMyGroupBox() override;
    int sysColor;
};

class CMyButton : public plat::CButton {
  public:
    ~CMyButton() override;
};

// A switch that changes state only when its page says so (the computation page's pair).
class CMyRadioBtn : public CMyButton {
  public:
    ~CMyRadioBtn() override;
};

class CComboBoxNew : public plat::CComboBox {
  public:
    ~CComboBoxNew() override;
    // Whether mode m accepts the character c (after a comma became '.' in modes 2 and 4); control
    // characters always pass.
    static bool accepts(int mode, unsigned char c);

    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    plat::BOOL OnChildNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                             plat::LRESULT* result) override;

    bool dropped = false;
    int keyFlags = 0; // bit 0 Delete requests, bit 1 Insert adds the text
    int maxLength = -1;
    int mode = 2;
};

// Reads from file 1 [DESCRIPTION_PAGE], then file 2 [DESC]; writes to file 1.
class def_store : public prf_store {
  public:
    def_store(const char* file1, const char* section1, const char* file2, const char* section2);
    ~def_store() override;
    void close() override;
    bool getString(const char* name, char*& text) override;
    bool setString(const char* name, const char* text) override;
    bool getBinary(const char* name, unsigned char*& data, int& size) override;
    bool setBinary(const char* name, const unsigned char* data, int size) override;
    // Also opened as a prf_store (the fallback of writes and byte values).
    bool open(const char* fileName, const char* sectionName);

  private:
    std::string file1_, section1_, file2_, section2_;
    bool opened_ = false;
};

} // namespace drenix
