/*
 * Checks the error boxes, the resource text loaders and the date conversions through their visible
 * results. The fixture writes a small resource module into a temporary root, loads it and makes it
 * current, so string ids resolve to texts known here; the tests then call a box function and
 * compare the last message box record. Tests that depend on errno, the main window or a pending
 * quit message set these up just before the call. The buffer and date tests need no fixture.
 */
#include "host/errors.h"

#include "host/host_lookup.h"
#include "platform/module/module.h"
#include "platform/resource/resource_module.h"
#include "tests/support/temp_root.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using plat::MB_ICONERROR;
using plat::MB_ICONINFORMATION;
using plat::MB_OK;

// A private runtime root (so boxes are recorded apart) with a resource module
// of our own texts made current.
class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VORNEX_MSGBOX_SCRIPT");
        plat::ResourceModule m;
        auto text = [&](unsigned id, std::string s) {
            std::vector<std::byte> b(s.size());
            std::memcpy(b.data(), s.data(), s.size());
            m.add("STRING", id, b);
        };
        // The accented letters are single bytes here, while the box records hold UTF-8: E8 ED is
        // expected as C4 8D C3 AD.
        text(108, "Modul %s nelze na\xE8\xEDst.\n%s");
        text(200, "Chyba: %s");
        text(201, "Titulek");
        text(300, "07:05:09");
        // Longer than the 1023 bytes LoadResCString keeps, so the cut can be seen.
        text(301, std::string(2000, 'L'));
        fs::path file = root.path() / "test.vxr";
        auto bytes = m.serialize();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        module = plat::loadResourceModule(file);
        // The rest of the setup needs the module; if this fails, `saved` is still null when
        // TearDown runs.
        ASSERT_NE(module, nullptr);
        saved = plat::setCurrentResourceModule(module);
    }
    void TearDown() override {
        // The earlier module is made current again before this one is freed, so the current module
        // is not left pointing at a freed one.
        plat::setCurrentResourceModule(saved);
        plat::freeResourceModule(module);
        // The main window is a global that a test may have set; without the reset it would carry
        // over into the next test.
        acadMainWindow = 0;
    }
    plat::MessageBoxRecord lastBox() {
        auto r = plat::readMessageBoxRecords();
        // With no record an empty one is returned, so a missing box shows up as a failed
        // comparison.
        return r.empty() ? plat::MessageBoxRecord{} : r.back();
    }

    vxtest::TempRuntimeRoot root;
    plat::ResourceHandle module = nullptr, saved = nullptr;
};

TEST_F(ReportTest, ErrorBoxFormatsTheSystemMessage) {
    struct Case {
        const char* label;
        const char* text;
        const char* caption;
        int code;
        int errnoBefore;
        const char* shown; // UTF-8, as recorded
        const char* shownCaption;
    } cases[] = {
        {"text with one %s", "Soubor nelze otev\xF8\xEDt: %s", nullptr, 2, 0,
         "Soubor nelze otev\xC5\x99\xC3\xADt: No such file or directory", "Error"},
        {"code without a system text", "Chyba %s", "Titul", 0x2AF9, 0, "Chyba [2AF9]", "Titul"},
        {"null text: the message alone", nullptr, nullptr, 13, 0, "Permission denied", "Error"},
        {"code 0 is the last error", "%s", nullptr, 0, EACCES, "Permission denied", "Error"},
        {"ids of the resource module", ResId(200), ResId(201), 2, 0, "Chyba: No such file or directory",
         "Titulek"},
        {"missing id: the message alone", ResId(999), nullptr, 2, 0, "No such file or directory", "Error"},
        {"other directives stay text", "100%% %d %x: %s %s", nullptr, 2, 0,
         "100% %d %x: No such file or directory %s", "Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Set right before the call, as ErrorBox reads errno when the code is 0: the case with
        // EACCES expects "Permission denied".
        errno = c.errnoBefore;
        EXPECT_EQ(ErrorBox(0x42, c.text, c.caption, c.code, MB_OK | MB_ICONERROR), plat::IDOK);
        auto box = lastBox();
        EXPECT_EQ(box.text, c.shown);
        EXPECT_EQ(box.caption, c.shownCaption);
        EXPECT_EQ(box.owner, 0x42u);
        EXPECT_EQ(box.type, unsigned(MB_OK | MB_ICONERROR));
    }
}

TEST_F(ReportTest, ModuleLoadErrorBoxShowsTheNameAsText) {
    // Any nonzero value serves to show that the box gets the main window as its owner.
    acadMainWindow = 0x77;
    struct Case {
        const char* name;
        const char* shownName;
    } cases[] = {
        {"ZOVOV.VRX", "ZOVOV.VRX"},
        {"50%s_%n%d.vrx", "50%s_%n%d.vrx"}, // directives in the name stay text
        {"100%%.vrx", "100%%.vrx"},
    };
    // Each name passes through two rounds of formatting: "100%%.vrx" is escaped to "100%%%%.vrx",
    // and the second round brings back "100%%.vrx".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = ENOENT;
        EXPECT_EQ(ModuleLoadErrorBox(c.name, MB_OK | MB_ICONINFORMATION), plat::IDOK);
        auto box = lastBox();
        EXPECT_EQ(box.text, std::string("Modul ") + c.shownName +
                                " nelze na\xC4\x8D\xC3\xADst.\nNo such file or directory");
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.owner, 0x77u);
        EXPECT_EQ(box.type, unsigned(MB_OK | MB_ICONINFORMATION));
    }
}

TEST_F(ReportTest, AssertionBoxNamesPlaceAndBuild) {
    plat::postQuitMessage(7); // must survive the box
    EXPECT_EQ(ReportAssertion("menuwork.cpp", 412, "18:30:05", "acltRunMenuString"), 0);
    plat::MSG msg;
    // ReportAssertion takes the quit message out of the queue while the box is up, so finding it
    // here with code 7 shows that it was posted again.
    ASSERT_TRUE(plat::peekMessage(msg, 0, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);

    auto box = lastBox();
    EXPECT_EQ(box.caption, "Assertion Failed !");
    EXPECT_EQ(box.type, unsigned(MB_OK | MB_ICONERROR | plat::MB_TASKMODAL | plat::MB_SETFOREGROUND));
    // Lines: application, place, two dates, compiler, the two sentences.
    std::vector<std::string> lines;
    for (size_t p = 0;;) {
        size_t q = box.text.find('\n', p);
        // Without a further line break q is npos, and substr then takes the rest of the text as
        // the last line.
        lines.push_back(box.text.substr(p, q == std::string::npos ? q : q - p));
        if (q == std::string::npos)
            break;
        p = q + 1;
    }
    ASSERT_EQ(lines.size(), 7u) << box.text;
    EXPECT_EQ(lines[0], plat::programPath().stem().string());
    EXPECT_EQ(lines[1], "menuwork.cpp (412) acltRunMenuString");
    // Both dates were parsed and shown in the user's form, not as the raw build texts.
    EXPECT_TRUE(lines[2].ends_with(" modified") && lines[2].find('.') < 3) << lines[2];
    // In the user's form the first dot follows a day of one or two digits, so it stands at index 1
    // or 2. A raw build text such as "Dec 12 2026" has no dot, and find returns npos.
    EXPECT_TRUE(lines[3].ends_with(" 18:30:05 compiled") && lines[3].find('.') < 3) << lines[3];
    EXPECT_EQ(lines[4], "Compiler: 17.0");
    EXPECT_EQ(lines[5], "Please save information provided and report problem.");
    EXPECT_EQ(lines[6], "Program may be unstable or may crash, save your work as soon as You can.");

    // The build time may be a string id; a time that does not parse is shown as it is.
    ReportAssertion("a.cpp", 1, ResId(300), "f");
    // String 300 is "07:05:09"; the hour comes back without its leading zero, which proves that
    // the text was parsed and not copied.
    EXPECT_NE(lastBox().text.find(" 7:05:09 compiled\n"), std::string::npos) << lastBox().text;
    ReportAssertion("a.cpp", 1, "later", "f");
    // "later" is neither a time, a number, a month nor a weekday, so parsing fails and the joined
    // text appears as it was built.
    EXPECT_NE(lastBox().text.find("\nlater " __DATE__ " compiled\n"), std::string::npos) << lastBox().text;
}

TEST_F(ReportTest, InternalErrorBox) {
    InternalErrorBox(120, "Sat Dec 12 18:00:00 2026");
    auto box = lastBox();
    EXPECT_EQ(box.text, "acltRunMenuString - menuwork [ 120 ] ( timestamp Sat Dec 12 18:00:00 2026 )");
    EXPECT_EQ(box.caption, "internal error");
    EXPECT_EQ(box.type, unsigned(MB_OK | MB_ICONERROR));
}

TEST_F(ReportTest, ResourceTexts) {
    char* t = LoadResText(201);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "Titulek");
    std::free(t);
    // An id the module does not have gives null from this loader, but an empty string from
    // LoadResCString.
    EXPECT_EQ(LoadResText(4711), nullptr);
    EXPECT_EQ(LoadResCString(201), "Titulek");
    EXPECT_EQ(LoadResCString(4711), "");
    EXPECT_EQ(LoadResCString(301).size(), 1023u); // a 1024-character buffer
    // With no current module the same id finds nothing; TearDown puts the earlier module back in
    // any case.
    plat::setCurrentResourceModule(nullptr);
    EXPECT_EQ(LoadResText(201), nullptr);
    EXPECT_EQ(LoadResCString(201), "");
}

TEST(FormatText1024, CutsToTheBuffer) {
    // The 8 bytes behind the buffer keep their 'x' unless the formatter writes too far.
    char buf[1024 + 8];
    std::memset(buf, 'x', sizeof buf);
    std::string big(2000, 'a');
    FormatText1024(buf, "%s-%d", big.c_str(), 5);
    EXPECT_EQ(std::strlen(buf), 1023u);
    EXPECT_EQ(buf[1024], 'x'); // nothing written past the buffer
}

TEST(Dates, TextToVariantDateAndBack) {
    struct Case {
        const char* text;
        bool ok;
        const char* shown;
    } cases[] = {
        {"Sat Dec 12 18:30:05 2026", true, "12.12.2026 18:30:05"},
        {"Dec 12 2026", true, "12.12.2026 0:00:00"},
        {"18:30:05 Dec 12 2026", true, "12.12.2026 18:30:05"},
        {"12 Dec 2026", true, "12.12.2026 0:00:00"},
        {"12/31/1899", true, "31.12.1899 0:00:00"},
        {"Feb 29 2024", true, "29.2.2024 0:00:00"},
        {"Feb 29 2023", false, ""},
        {"Dec 32 2026", false, ""},
        {"Jan 1 10000", false, ""}, // beyond the variant range
        {"Dec 31 9999 23:59:59", true, "31.12.9999 23:59:59"},
        {"Sat Dec 12 2026 25:00:00", false, ""},
        {"modified yesterday", false, ""},
    };
    // The cases cover both orders of day and time, the leap day in 2024 and 2023, and the upper
    // limit: 31 Dec 9999 is day 2958465 and passes even with a time, while 1 Jan 10000 is one day
    // more and fails.
    for (const auto& c : cases) {
        double d = -99;
        EXPECT_EQ(DateFromText(d, c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(DateToText(d), c.shown) << c.text;
        }
    }
    // Zero is the epoch itself, at midnight.
    EXPECT_EQ(DateToText(0.0), "30.12.1899 0:00:00");
    EXPECT_EQ(DateToText(-1.25), "29.12.1899 6:00:00"); // the time of a negative date counts forward
    // The first whole number beyond the range on this side; the next line takes the one below the
    // lower limit, -657434.
    EXPECT_EQ(DateToText(2958466.0), "");
    EXPECT_EQ(DateToText(-657435.0), "");
}

} // namespace
