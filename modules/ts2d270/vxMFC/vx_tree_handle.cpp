/*
 * Defines both bases' virtual destructors once, out of line.
 */
#include "modules/ts2d270/vxMFC/vx_tree_handle.h"

vxMFC::vxSplitterFrameDoc::~vxSplitterFrameDoc() = default;
vxTreeBrowserHandle::~vxTreeBrowserHandle() = default;
