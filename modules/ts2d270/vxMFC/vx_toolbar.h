#pragma once
// The kit's tool bar: buttons described by button objects instead of a bitmap
// resource. Each button's icon is loaded into the bar's own image list on first
// use; check buttons and drop-down buttons whose menu lists sub-buttons (the
// current one checked and shown on the bar); tool tips from the buttons' texts;
// the bar's own commands (from controls on it) go to handlers registered per id.

#include "platform/dialog/toolbar.h"

#include <functional>
#include <vector>

namespace vxMFC {

// A base that forbids copying.
class vxNoCopy {
  public:
    vxNoCopy() = default;
    vxNoCopy(const vxNoCopy&) = delete;
    vxNoCopy& operator=(const vxNoCopy&) = delete;
};

// An icon resource by number (MAKEINTRESOURCE) or by name.
using vxIcon = const char*;
inline vxIcon MAKEINTRESOURCE(unsigned id) {
    return reinterpret_cast<vxIcon>(static_cast<std::uintptr_t>(id));
}

class vxToolBar : public plat::CToolBar {
  public:
    class button : public vxNoCopy {
      public:
        // 0 normal, 1 separator, 2 drop-down.
        virtual int Kind() const = 0;
        virtual bool HasCommand(int id) const = 0;
        virtual ~button();
    };
    class buttonNormal : public button {
      public:
        // The text is duplicated by DupText (a number below 0x10000 is a string of the resource module).
        buttonNormal(vxIcon icon, int command, const char* text);
        ~buttonNormal() override;
        int Kind() const override { return 0; }
        bool HasCommand(int id) const override { return id == command; }
        int image = -1; // -1 not loaded yet, -2 failed, else the index in the bar's image list
        int command;
        int style = 0; // the low byte is the button style; 0x2 a check button
        int checked = 0;
        char* text;
        vxIcon icon;
    };
    class buttonSeparator : public button {
      public:
        explicit buttonSeparator(int width) : width(width) {}
        int Kind() const override { return 1; }
        bool HasCommand(int) const override { return false; }
        int width;
    };
    class buttonDropDown : public button {
      public:
        // The sub-buttons up to a null; a current index not below their count becomes 0.
        buttonDropDown(int flags, int current, button* first, ...);
        ~buttonDropDown() override;
        int Kind() const override { return 2; }
        bool HasCommand(int id) const override { return id == command; }
        button** subButtons = nullptr;
        int count = 0;
        int current = 0;
        int command = 0;
        int flags = 0; // bit 0: the menu opens left-aligned under the left edge, else right-aligned
        unsigned char menuIcons = 0;
        unsigned char fixedCommand = 0; // 0: the bar assigns the command
        int style = 0x80;
        int checked = 0;
        char* text = nullptr;
    };
    struct buttonList {
        button** buttons = nullptr;
        int count = 0;
        buttonList() = default;
        buttonList(const buttonList&) = delete;
        buttonList& operator=(const buttonList&) = delete;
        ~buttonList();
    };
    // The buttons up to a null.
    static buttonList* MakeButtonList(button* first, ...);
    // An owned copy (delete[]): null for null, a string of the resource module for a number below 0x10000
    // ("" when missing), else the text.
    static char* DupText(const char* text);

    ~vxToolBar() override;
    // Creates the bar, its image list of `imageSize` and its buttons from `buttons` (taken only on
    // success); the control style `barStyle` is added to the window's.
    bool CreateBar(plat::CWnd* parent, plat::DWORD style, plat::DWORD barStyle, plat::UINT id,
                   buttonList* buttons, plat::SIZE imageSize);
    // A handler of a command the bar receives (from a control on it); ignored for a null object or handler.
    template <class T>
    void AddCommandHandler(plat::UINT id, T* object, int (T::*handler)(plat::WPARAM, plat::LPARAM)) {
        if (object && handler)
            handlers_.push_back(Handler{
                id, [object, handler](plat::WPARAM w, plat::LPARAM l) { return (object->*handler)(w, l); }});
    }
    // For the drop-down button at `index`: its style, and its current sub-button when `current` is below the
    // count; the bar button follows.
    void SetDropDownState(int index, int current, int style);
    // The first button of the list that has this command, or -1.
    int FindButton(int command) const;
    // The icon's image, loaded into the image list the first time: the index, or -1.
    int ImageOf(vxIcon icon, int* imageIndex);
    buttonList* Buttons() const { return list_; }
    plat::CImageList& Images() { return images_; }

    plat::BOOL OnCommand(plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::BOOL OnNotify(plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT* result) override;
    plat::BOOL OnChildNotify(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                             plat::LRESULT* result) override;
    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  private:
    struct Handler {
        plat::UINT id;
        std::function<int(plat::WPARAM, plat::LPARAM)> call;
    };
    void ApplyButtons();
    void updateDropDown(int index);
    void dropDown(int command);

    int imageWidth_ = 16, imageHeight_ = 15;
    plat::CImageList images_;
    buttonList* list_ = nullptr;
    std::vector<Handler> handlers_;
};

} // namespace vxMFC
