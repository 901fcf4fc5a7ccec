#pragma once
// The tree-browser kit's bases that need no window: the document a splitter
// frame points to, and the abstract node of a tree browser.

namespace vxMFC {

// The document base of a splitter frame: only a virtual destructor, so that
// the frame can delete a document it owns.
class vxSplitterFrameDoc {
  public:
    virtual ~vxSplitterFrameDoc();
};

} // namespace vxMFC

// The abstract node of a tree browser: its kind, and a virtual destructor.
class vxTreeBrowserHandle {
  public:
    virtual int Kind() const = 0;
    virtual ~vxTreeBrowserHandle();
};
