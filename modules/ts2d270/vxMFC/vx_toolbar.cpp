/*
 * Builds a tool bar from a list of button objects and runs it through window messages. CreateBar
 * takes ownership of the list, and ApplyButtons writes its entries into the Windows control. The
 * objects stay the record of command, style, image index and current choice, and later changes go
 * from them to the control. An entry's position in the list is also its position on the bar, so
 * the two must stay in step. Notifications come back with a command id, which is looked up in the
 * list to open a drop-down menu or supply a tip text.
 */
#include "modules/ts2d270/vxMFC/vx_toolbar.h"

#include "platform/text/cp1250.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

using namespace plat;

namespace vxMFC {
namespace {

// A pointer below 0x10000 carries a resource number instead of an address. Null passes this test
// too, so DupText rules it out first.
bool isNumber(const char* text) {
    return reinterpret_cast<std::uintptr_t>(text) < 0x10000;
}

// The commands a sub-button gives when chosen.
int commandOf(const vxToolBar::button* b) {
    if (auto* normal = dynamic_cast<const vxToolBar::buttonNormal*>(b))
        return normal->command;
    if (auto* drop = dynamic_cast<const vxToolBar::buttonDropDown*>(b))
        return drop->command;
    return 0;
}

// CP1250 to the wide characters of the wide tip notification.
std::wstring widen(const char* text) {
    std::string utf8 = text::cp1250ToUtf8(text);
    std::wstring out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many continuation bytes follow, and the mask keeps its payload
        // bits. For the bytes C4 8D, extra is 1, the mask is 0x1F, and 4 shifted left by 6 plus
        // 0x0D gives 0x10D.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t v = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(static_cast<wchar_t>(v));
        i += 1 + extra;
    }
    return out;
}

// The buttons of an argument list up to its null, as an owned array ended by a null; their count in `count`.
vxToolBar::button** collect(vxToolBar::button* first, va_list rest, int& count) {
    std::vector<vxToolBar::button*> all;
    // Reading stops at the first null, so a null `first` gives a count of 0 without touching
    // `rest`. Each further argument is read as a pointer, so callers must end the list with a null
    // pointer, not a plain integer 0.
    for (vxToolBar::button* b = first; b; b = va_arg(rest, vxToolBar::button*))
        all.push_back(b);
    count = static_cast<int>(all.size());
    auto** out = new vxToolBar::button*[all.size() + 1];
    std::copy(all.begin(), all.end(), out);
    out[all.size()] = nullptr;
    return out;
}

} // namespace

vxToolBar::button::~button() = default;

vxToolBar::buttonNormal::buttonNormal(vxIcon icon, int command, const char* text)
    : command(command), text(DupText(text)), icon(icon) {}

vxToolBar::buttonNormal::~buttonNormal() {
    delete[] text;
}

vxToolBar::buttonDropDown::buttonDropDown(int flags, int current, button* first, ...) : flags(flags) {
    va_list args;
    va_start(args, first);
    subButtons = collect(first, args, count);
    va_end(args);
    // The range check needs the count that collect has just set. With three sub-buttons, 2 is
    // kept, while 3 or -1 becomes 0. An empty list also gives 0, so users of the index must test
    // the count first.
    this->current = current >= 0 && current < count ? current : 0;
}

// The drop-down owns its sub-buttons and its text. The text starts null and is released with
// delete[], so whoever sets it must hand over an array such as DupText returns.
vxToolBar::buttonDropDown::~buttonDropDown() {
    for (int i = 0; i < count; ++i)
        delete subButtons[i];
    delete[] subButtons;
    delete[] text;
}

vxToolBar::buttonList::~buttonList() {
    for (int i = 0; i < count; ++i)
        delete buttons[i];
    delete[] buttons;
}

vxToolBar::buttonList* vxToolBar::MakeButtonList(button* first, ...) {
    auto* list = new buttonList;
    va_list args;
    va_start(args, first);
    list->buttons = collect(first, args, list->count);
    va_end(args);
    return list;
}

char* vxToolBar::DupText(const char* text) {
    if (!text)
        return nullptr;
    std::string value;
    if (isNumber(text)) {
        value = AfxLoadString(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(text)));
        if (value.size() > 4096) // the string buffer holds 4097 characters with its end
            value.resize(4096);
    } else {
        value = text;
    }
    char* copy = new char[value.size() + 1];
    std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}

vxToolBar::~vxToolBar() {
    images_.DeleteImageList();
    delete list_;
}

bool vxToolBar::CreateBar(CWnd* parent, DWORD style, DWORD barStyle, UINT id, buttonList* buttons,
                          SIZE imageSize) {
    // A bar that already has a window refuses a second creation. On either failure the caller
    // still owns `buttons`.
    if (m_hWnd || !Create(parent, style, id))
        return false;
    CToolBarCtrl& bar = GetToolBarCtrl();
    bar.SetBitmapSize(imageSize);
    images_.Create(imageSize.cx, imageSize.cy, ILC_COLOR32 | ILC_MASK, 8, 2);
    // The size must be stored before ApplyButtons runs, because ImageOf loads the icons at these
    // dimensions.
    imageWidth_ = imageSize.cx;
    imageHeight_ = imageSize.cy;
    bar.SetImageList(&images_);
    // The margin around the image is fixed: a 16 by 15 image gives a button of 24 by 22.
    bar.SetButtonSize(SIZE{imageWidth_ + 8, imageHeight_ + 7});
    delete list_;
    list_ = buttons;
    ApplyButtons();
    ModifyStyle(0, barStyle);
    bar.SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    return true;
}

void vxToolBar::ApplyButtons() {
    if (!list_ || !m_hWnd)
        return;
    // Reserves one blank button per list entry, which the loop then fills by index.
    SetButtons(nullptr, list_->count);
    // Drop-downs without a fixed command get consecutive ids in list order: the first 0xFFE0, the
    // next 0xFFE1. The id is what dropDown later uses to find the entry.
    int generated = 0xFFE0;
    for (int i = 0; i < list_->count; ++i) {
        button* b = list_->buttons[i];
        switch (b->Kind()) {
        case 1:
            // For a separator the last argument is its width in pixels, not an image index.
            SetButtonInfo(i, static_cast<UINT>(-1), TBBS_SEPARATOR, static_cast<buttonSeparator*>(b)->width);
            break;
        case 0: {
            auto* n = static_cast<buttonNormal*>(b);
            SetButtonInfo(i, static_cast<UINT>(n->command), static_cast<UINT>(n->style & 0xFF),
                          ImageOf(n->icon, &n->image));
            // CheckButton finds the button by its command, so this must come after SetButtonInfo
            // has assigned it.
            if (n->style & 0x2)
                GetToolBarCtrl().CheckButton(n->command, n->checked);
            break;
        }
        case 2: {
            auto* d = static_cast<buttonDropDown*>(b);
            if (!d->fixedCommand)
                d->command = generated++;
            updateDropDown(i);
            break;
        }
        default:
            break;
        }
    }
}

// The bar button of the drop-down at `index`: its command, its current sub-button's image, its style.
void vxToolBar::updateDropDown(int index) {
    auto* d = dynamic_cast<buttonDropDown*>(list_->buttons[index]);
    if (!d)
        return;
    int image = -1;
    if (d->count > 0)
        if (auto* sub = dynamic_cast<buttonNormal*>(d->subButtons[d->current]))
            image = ImageOf(sub->icon, &sub->image);
    TBBUTTONINFO info;
    // TBIF_BYINDEX makes the control take `index` as a position. The command cannot serve as the
    // key here, since this same call sets it.
    info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_IMAGE | TBIF_STYLE;
    info.idCommand = d->command;
    info.iImage = image;
    info.fsStyle = static_cast<std::uint8_t>(d->style & 0xFF);
    GetToolBarCtrl().SetButtonInfo(index, &info);
    if (d->style & 0x2)
        GetToolBarCtrl().CheckButton(d->command, d->checked);
}

void vxToolBar::SetDropDownState(int index, int current, int style) {
    if (!list_ || index < 0 || index >= list_->count)
        return;
    auto* d = dynamic_cast<buttonDropDown*>(list_->buttons[index]);
    if (!d)
        return;
    d->style = style;
    // An index out of range leaves the current choice alone, but the new style is still applied.
    if (current >= 0 && current < d->count)
        d->current = current;
    updateDropDown(index);
}

int vxToolBar::FindButton(int command) const {
    if (!list_)
        return -1;
    // A drop-down matches only its own command, so the commands of its sub-buttons are not found
    // here.
    for (int i = 0; i < list_->count; ++i)
        if (list_->buttons[i]->HasCommand(command))
            return i;
    return -1;
}

int vxToolBar::ImageOf(vxIcon icon, int* imageIndex) {
    // Without an image list the index stays -1, so a later call can still load the icon. A failed
    // load leaves -2, which callers see as -1.
    if (images_.GetSafeHandle() && *imageIndex == -1) {
        *imageIndex = -2; // tried once only
        HICON loaded = isNumber(icon)
                           ? LoadIconImage(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(icon)),
                                           imageWidth_, imageHeight_)
                           : nullptr; // the resource modules number their icons
        if (loaded) {
            *imageIndex = images_.Add(loaded);
            // The image list keeps its own copy of the picture, so the loaded icon can be released
            // at once.
            DestroyIcon(loaded);
        }
    }
    return *imageIndex < 0 ? -1 : *imageIndex;
}

void vxToolBar::dropDown(int command) {
    int index = -1;
    for (int i = 0; list_ && i < list_->count; ++i)
        if (list_->buttons[i]->Kind() == 2 && list_->buttons[i]->HasCommand(command))
            index = i;
    if (index < 0)
        return;
    auto* d = static_cast<buttonDropDown*>(list_->buttons[index]);
    CMenu menu;
    menu.CreatePopupMenu();
    // Menu ids are the sub-button index plus 1, because TrackPopupMenu with TPM_RETURNCMD returns
    // 0 when nothing is chosen.
    for (int i = 0; i < d->count; ++i) {
        UINT flags = MF_STRING | MFT_RADIOCHECK | (i == d->current ? MF_CHECKED : 0);
        auto* sub = dynamic_cast<buttonNormal*>(d->subButtons[i]);
        // An owner-drawn item carries its image index as item data, which WindowProc reads back
        // when it draws the item.
        if (d->menuIcons && sub)
            menu.AppendOwnerDrawItem(flags, static_cast<UINT_PTR>(i + 1),
                                     static_cast<std::uintptr_t>(ImageOf(sub->icon, &sub->image)));
        else
            menu.AppendMenu(flags, static_cast<UINT_PTR>(i + 1), sub && sub->text ? sub->text : "");
    }
    RECT r;
    GetToolBarCtrl().GetItemRect(index, &r);
    ClientToScreen(&r);
    bool left = (d->flags & 1) != 0;
    auto chosen = static_cast<int>(
        menu.TrackPopupMenu(TPM_RETURNCMD | TPM_TOPALIGN | (left ? TPM_LEFTALIGN : TPM_RIGHTALIGN),
                            left ? r.left : r.right, r.bottom, this));
    // Cancelling the menu or picking the current sub-button again changes nothing and sends no
    // command.
    if (chosen <= 0 || chosen > d->count || chosen - 1 == d->current)
        return;
    // The new choice is stored and shown before the parent is told, so a command handler already
    // sees it. The parent receives the sub-button's command, not the drop-down's own.
    d->current = chosen - 1;
    updateDropDown(index);
    if (HWND parent = getParent(m_hWnd))
        sendMessage(parent, WM_COMMAND, MAKEWPARAM(commandOf(d->subButtons[d->current]), 0), 0);
}

BOOL vxToolBar::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // The message is tested first because `lParam` points to an NMHDR only for WM_NOTIFY.
    if (message == WM_NOTIFY && hdr && hdr->code == TBN_DROPDOWN) {
        dropDown(reinterpret_cast<NMTOOLBAR*>(lParam)->iItem);
        if (result)
            *result = TBDDRET_DEFAULT;
        return TRUE;
    }
    return CToolBar::OnChildNotify(message, wParam, lParam, result);
}

BOOL vxToolBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || (hdr->code != TTN_NEEDTEXTA && hdr->code != TTN_NEEDTEXTW))
        return CToolBar::OnNotify(wParam, lParam, result);
    // For a tip request, `idFrom` holds the command of the button under the pointer.
    int index = FindButton(static_cast<int>(hdr->idFrom));
    if (index < 0)
        return FALSE;
    button* b = list_->buttons[index];
    const char* text = b->Kind() == 0   ? static_cast<buttonNormal*>(b)->text
                       : b->Kind() == 2 ? static_cast<buttonDropDown*>(b)->text
                                        : nullptr;
    if (result)
        *result = 0;
    if (!text)
        return TRUE;
    // The buffer holds 79 characters and the end: a longer text is cut there.
    if (hdr->code == TTN_NEEDTEXTA) {
        auto* tt = reinterpret_cast<TOOLTIPTEXTA*>(lParam);
        size_t n = std::min(std::strlen(text), sizeof tt->szText - 1);
        std::memcpy(tt->szText, text, n);
        tt->szText[n] = 0;
    } else {
        auto* tt = reinterpret_cast<TOOLTIPTEXTW*>(lParam);
        std::wstring wide = widen(text);
        size_t n = std::min(wide.size(), std::size(tt->szText) - 1);
        std::copy_n(wide.begin(), n, tt->szText);
        tt->szText[n] = 0;
    }
    return TRUE;
}

BOOL vxToolBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The first handler registered for an id wins, and later ones with the same id are not
    // reached. The full `wParam` is passed on, so the handler can read the notification code in
    // its high word.
    for (const Handler& h : handlers_)
        if (h.id == static_cast<UINT>(LOWORD(wParam)))
            return h.call(wParam, lParam);
    return CToolBar::OnCommand(wParam, lParam);
}

LRESULT vxToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // The drop-down menu is tracked with this window as owner, so its measure and draw
        // requests arrive here. Those of other control types go on to the base class.
        if (mis && mis->CtlType == ODT_MENU) {
            mis->itemWidth = static_cast<UINT>(imageWidth_ + 4);
            // The height the system proposes is kept when larger. A 15 pixel image needs at least
            // 19.
            mis->itemHeight = std::max(mis->itemHeight, static_cast<UINT>(imageHeight_ + 4));
            return TRUE;
        }
    }
    if (message == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (dis && dis->CtlType == ODT_MENU && dis->hDC) {
            const RECT& r = dis->rcItem;
            // The image is centred in the item: between left 0 and right 40, a 16 pixel image
            // starts at 12.
            images_.Draw(dis->hDC, static_cast<int>(dis->itemData),
                         POINT{(r.left + r.right - imageWidth_) / 2, (r.top + r.bottom - imageHeight_) / 2},
                         ILD_TRANSPARENT);
            return TRUE;
        }
    }
    return CToolBar::WindowProc(message, wParam, lParam);
}

} // namespace vxMFC
