/*
 * Checks one saved browser picture by searching it for texts and comparing the ground colours
 * behind the chosen view's name. The checks are not fatal, so one run reports each that fails.
 */
#include "tests/support/profile_browser_picture.h"

#include "tests/support/picture_text.h"

#include <gmock/gmock.h>

namespace vxtest::pictures {

plat::SIZE expectProfileBrowser(const std::filesystem::path& file, const char* view,
                                const std::vector<std::string>& shows) {
    const plat::CBitmap picture = load(file);
    const plat::SIZE size = picture.GetSize();
    EXPECT_GT(size.cx, 300) << file;
    EXPECT_GT(size.cy, 200) << file;
    // Shown twice, once on each selection's ground: a view chosen in one pane only does not pass.
    std::vector<plat::COLORREF> grounds;
    for (const TextSeen& seen : findText(picture, view))
        grounds.push_back(seen.ground);
    // Exactly two matches are required, in either order; a third place showing the name fails as
    // well.
    EXPECT_THAT(grounds, ::testing::UnorderedElementsAre(plat::GetSysColor(plat::COLOR_HIGHLIGHT),
                                                         plat::GetSysColor(plat::COLOR_BTNFACE)))
        << file;
    // Comparing with an empty list makes a failure print the missing captions. In a picture 500
    // high, rows 460 to 499 are searched.
    EXPECT_EQ(missingTexts(picture, {"Vložit", "Storno", "Nápověda", "Opakovat vkládání"},
                           plat::RECT{0, size.cy - 40, size.cx, size.cy}),
              std::vector<std::string>{})
        << file;
    EXPECT_EQ(missingTexts(picture, shows), std::vector<std::string>{}) << file;
    return size;
}

} // namespace vxtest::pictures
