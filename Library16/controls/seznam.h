#pragma once
// The module's own intrusive list: every element is itself a CSeznam that
// can hold a list of its own, so one class serves as head and as node. A
// list owns its elements: destroying it destroys them (nested lists too).
// Here the kinds the editable list control needs: the rows of a value table
// (CValueParam) and the per-cell data of the list's rows (CListItemData).

namespace lib16 {

class CSeznam {
  public:
    CSeznam() = default;
    virtual ~CSeznam();
    CSeznam(const CSeznam&) = delete;
    CSeznam& operator=(const CSeznam&) = delete;

    // False for null; otherwise links the element at the end and counts it.
    bool Append(CSeznam* element);
    CSeznam* First() const { return first; }
    CSeznam* Next() const { return next; }
    CSeznam* At(int index) const;
    int Count() const { return count; }
    // Destroys every element of this object's own list.
    void Clear();

    CSeznam* first = nullptr;
    CSeznam* last = nullptr;
    CSeznam* prev = nullptr;
    CSeznam* next = nullptr;
    int count = 0;
};

// One row of the value table: ten owned texts, null when empty.
class CValueParam : public CSeznam {
  public:
    ~CValueParam() override;
    // False for an index outside 0-9; null text leaves the cell empty.
    bool SetItem(int index, const char* text);
    const char* GetItem(unsigned index) const { return index > 9 ? nullptr : cells[index]; }

    int row = -1;
    char* cells[10] = {};
};

// Item data of an editable list row: the row's object (column 0) holds one
// child per further cell.
class CListItemData : public CSeznam {
  public:
    enum : int { editable = 1, dropButton = 2 };
    using FillFn = void (*)(void* listBox, void* data);
    explicit CListItemData(unsigned column = 0) : column(column) {}

    int flags = 0;
    unsigned column;
    int editMode = 0;
    CValueParam* owner = nullptr;
    FillFn fill = nullptr;
    void* fillData = nullptr;
};

} // namespace lib16
