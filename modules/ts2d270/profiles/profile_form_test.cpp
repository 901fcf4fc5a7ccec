// The insertion-option form on its template 163: the insertion-point buttons
// a view allows, the axis options of a section and of a side view, the
// length it refuses (the tool tips: profile_panes_test.cpp).

#include "modules/ts2d270/profiles/profile_form.h"
#include "modules/ts2d270/profiles/profile_testing.h"
#include "modules/ts2d270/shared/fake_host_testing.h"
#include "platform/msgbox/msgbox.h"
#include "platform/text/cp1250.h"

#include <gtest/gtest.h>

#include <set>

using namespace profiles_testing;
using namespace plat;
namespace fake_host = ts2d270::fake_host;

namespace {
namespace profileFormTest {

struct Form : ::testing::Test {
    vxtest::TempRuntimeRoot root;
    fake_host::Installed host;
    AfxManageState state{&ts2d270::moduleState()};
    LoadedDocument d;
    CDialog frame{158};
    CDialog form{profile_form::templateId};
    TsSHandleItem* profile = nullptr; // an angle: it has all four side views
    void SetUp() override {
        ASSERT_TRUE(frame.Create(158));
        ASSERT_TRUE(form.Create(profile_form::templateId, &frame));
        profile = d.item("EXT_Angle_eq", "L 100x100x10");
    }
    void TearDown() override { frame.DestroyWindow(); }
    // The view node of `viewId` chosen for the angle.
    void choose(int viewId) {
        TsSHandleView* v = d.doc.FindViewNode(viewId, profile);
        v->SetParent(profile);
        d.doc.SetCurrent(v);
    }
    bool checked(int id) { return form.IsDlgButtonChecked(id) == BST_CHECKED; }
    bool enabled(int id) { return form.GetDlgItem(id)->IsWindowEnabled(); }
    // The checked insertion point 0 to 9 (-1 for none).
    int point() {
        for (int i = 0; i < 10; ++i)
            if (checked(216 + i))
                return i;
        return -1;
    }
};

// A side view moves the centre point to its edge and allows only that edge's
// buttons; the origin stays; the vertical axes are off for a side view and
// come back from the setting for the section.
TEST_F(Form, ViewsMoveThePointAndSwitchTheAxes) {
    const int expected[5] = {4, 5, 1, 3, 7};
    for (int view = 0; view <= 4; ++view) {
        d.doc.insertPoint = 4;
        profile_form::loadFromDocument(form, d.doc);
        choose(view);
        profile_form::update(form, d.doc);
        EXPECT_EQ(d.doc.insertPoint, expected[view]) << view;
        EXPECT_EQ(point(), expected[view]) << view;
        int allowed = 0;
        for (int id = 216; id <= 224; ++id)
            allowed += enabled(id);
        EXPECT_EQ(allowed, view == 0 ? 9 : 3) << view;
        EXPECT_TRUE(enabled(225));
    }
    d.doc.insertPoint = 9;
    profile_form::loadFromDocument(form, d.doc);
    for (int view = 4; view >= 0; --view) {
        choose(view);
        profile_form::update(form, d.doc);
        EXPECT_EQ(d.doc.insertPoint, 9) << view;
        EXPECT_EQ(point(), 9);
    }

    d.doc.axisCutVert = 1;
    d.doc.axisViewMode = 2;
    d.doc.axisCutMode = 0;
    choose(2);
    profile_form::update(form, d.doc);
    EXPECT_FALSE(enabled(237));
    EXPECT_FALSE(checked(237));
    EXPECT_TRUE(checked(228)) << "view axis mode 2";
    EXPECT_TRUE(enabled(233) && enabled(234));
    EXPECT_EQ(enabled(229), checked(233));
    choose(0);
    profile_form::update(form, d.doc);
    EXPECT_TRUE(enabled(237));
    EXPECT_TRUE(checked(237)) << "back from the cut-axes setting";
    EXPECT_TRUE(checked(226)) << "cut axis mode 0";
    EXPECT_FALSE(enabled(233) || enabled(234) || enabled(229));
}

// The horizontal-axes box belongs to the view axis while a side view is
// chosen, to the cut axes for the section; every axis change asks the
// preview to redraw, the length mode does not.
TEST_F(Form, AxisCommandsChangeTheSettingOfTheChosenView) {
    d.doc.axisViewHor = 1;
    d.doc.axisCutHor = 1;
    choose(1);
    profile_form::update(form, d.doc);
    form.CheckDlgButton(236, BST_UNCHECKED);
    EXPECT_TRUE(profile_form::command(form, d.doc, 236));
    EXPECT_EQ(d.doc.axisViewHor, 0);
    EXPECT_EQ(d.doc.axisCutHor, 1);
    form.CheckDlgButton(226, BST_UNCHECKED);
    form.CheckDlgButton(227, BST_CHECKED);
    EXPECT_TRUE(profile_form::command(form, d.doc, 227));
    EXPECT_EQ(d.doc.axisViewMode, 1);

    choose(0);
    profile_form::update(form, d.doc);
    form.CheckDlgButton(236, BST_UNCHECKED);
    profile_form::command(form, d.doc, 236);
    EXPECT_EQ(d.doc.axisCutHor, 0);
    EXPECT_EQ(d.doc.axisViewHor, 0);
    form.CheckDlgButton(237, BST_UNCHECKED);
    EXPECT_TRUE(profile_form::command(form, d.doc, 237));
    EXPECT_EQ(d.doc.axisCutVert, 0);

    choose(3);
    profile_form::update(form, d.doc);
    form.CheckDlgButton(233, BST_UNCHECKED);
    form.CheckDlgButton(234, BST_CHECKED);
    EXPECT_FALSE(profile_form::command(form, d.doc, 234));
    EXPECT_FALSE(enabled(229));
}

// A length of 0 or less, or no number, is refused while its box can be
// edited, and is never stored: the next fixed-length insertion would fail.
TEST_F(Form, LengthNotAboveZeroIsRefused) {
    d.doc.lengthMode = 0;
    d.doc.length = 1000;
    choose(1);
    profile_form::loadFromDocument(form, d.doc);
    profile_form::update(form, d.doc);
    ASSERT_TRUE(enabled(229));
    for (const char* text : {"0", "-20", "abc", ""}) {
        form.SetDlgItemText(229, text);
        const size_t boxes = readMessageBoxRecords().size();
        EXPECT_FALSE(profile_form::checkLength(form)) << text;
        ASSERT_EQ(readMessageBoxRecords().size(), boxes + 1) << text;
        EXPECT_EQ(readMessageBoxRecords().back().text,
                  text::cp1250ToUtf8("Délka pohledu musí být větší než 0."));
        EXPECT_EQ(CWnd::GetFocus(), form.GetDlgItem(229));
        profile_form::saveToDocument(form, d.doc);
        EXPECT_EQ(d.doc.length, 1000) << text;
    }
    form.SetDlgItemText(229, "2500.5");
    EXPECT_TRUE(profile_form::checkLength(form));
    profile_form::saveToDocument(form, d.doc);
    EXPECT_EQ(d.doc.length, 2500.5);
    EXPECT_EQ(d.doc.lengthMode, 0);

    // Length by two points: the box cannot be edited, nothing is asked, the length stays.
    form.SetDlgItemText(229, "0");
    form.CheckDlgButton(233, BST_UNCHECKED);
    form.CheckDlgButton(234, BST_CHECKED);
    profile_form::command(form, d.doc, 234);
    const size_t boxes = readMessageBoxRecords().size();
    EXPECT_TRUE(profile_form::checkLength(form));
    EXPECT_EQ(readMessageBoxRecords().size(), boxes);
    profile_form::saveToDocument(form, d.doc);
    EXPECT_EQ(d.doc.length, 2500.5);
    EXPECT_EQ(d.doc.lengthMode, 1);
}

TEST_F(Form, NaturalSizeIsTheTemplatesInPixels) {
    const SIZE s = profile_form::naturalSize();
    RECT client;
    form.GetClientRect(&client);
    EXPECT_EQ(s.cx, client.right - client.left);
    EXPECT_EQ(s.cy, client.bottom - client.top);
    EXPECT_GT(s.cx, 300);
}

} // namespace profileFormTest
} // namespace
