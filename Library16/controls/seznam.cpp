/*
 * Appending hands an element to the list, which later deletes it, so elements must come from new
 * and belong to one list at a time.
 */
#include "Library16/controls/seznam.h"

#include <cstring>

namespace lib16 {

CSeznam::~CSeznam() {
    Clear();
}

bool CSeznam::Append(CSeznam* element) {
    if (!element)
        return false;
    element->prev = last;
    element->next = nullptr;
    if (last)
        last->next = element;
    else
        first = element;
    last = element;
    ++count;
    return true;
}

CSeznam* CSeznam::At(int index) const {
    if (index < 0 || index >= count)
        return nullptr;
    CSeznam* e = first;
    while (index-- > 0 && e)
        e = e->next;
    return e;
}

void CSeznam::Clear() {
    CSeznam* e = first;
    while (e) {
        // The link is read before the delete, which destroys the element and, through its own
        // destructor, its nested list.
        CSeznam* following = e->next;
        delete e;
        e = following;
    }
    first = last = nullptr;
    count = 0;
}

CValueParam::~CValueParam() {
    for (char*& c : cells) {
        delete[] c;
        c = nullptr;
    }
}

bool CValueParam::SetItem(int index, const char* text) {
    if (index < 0 || index > 9)
        return false;
    // The old text is freed before the new one is copied, so text must not point into this same
    // cell.
    delete[] cells[index];
    cells[index] = nullptr;
    if (text) {
        size_t n = std::strlen(text);
        cells[index] = new char[n + 1];
        std::memcpy(cells[index], text, n + 1);
    }
    return true;
}

} // namespace lib16
