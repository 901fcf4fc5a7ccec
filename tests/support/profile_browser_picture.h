#pragma once
// What a saved picture of the steel-profile browser must show, for the module's own tests and for the
// end-to-end ones alike: the chosen view selected in both panes, the strip's buttons along the bottom, and
// the texts the test expects. Failures are the calling test's (non-fatal, naming the picture).

#include "platform/gdi/gdi.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vxtest::pictures {

// The browser with the view `view` chosen (its row on the list's highlight, its item on the tree's grey
// selection), the strip's buttons in the bottom 40 pixels, and every text of `shows` somewhere. The
// picture's size, for comparing with another picture of the browser.
plat::SIZE expectProfileBrowser(const std::filesystem::path& file, const char* view,
                                const std::vector<std::string>& shows);

} // namespace vxtest::pictures
