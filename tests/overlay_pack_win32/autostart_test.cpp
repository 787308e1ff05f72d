/*
 * Tests the start-with-Windows entry. set_enabled writes a quoted command into the current user's
 * Run key, or deletes it. is_enabled reports on only when that value starts the given program, or
 * the running one when none is given, and the value in APPROVED_KEY does not mark it disabled. The
 * fixture uses a value name unique to this process in the real registry and deletes it from both
 * keys after each test. starts_program and approved_allows are checked on their own, with no
 * registry access.
 */
#include "overlay_pack/win32/autostart.hpp"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessik::pack::autostart {
namespace {

// The real current-user registry of the test's prefix, under a value name of the test's own,
// removed from both keys afterwards; the pack's own value is never touched.
struct AutostartFixture : ::testing::Test {
    // The process id in the name keeps test runs that happen at the same time from sharing one
    // value.
    const std::wstring name = L"VessikVazurodoTest_" + std::to_wstring(GetCurrentProcessId());

    void TearDown() override {
        // Results are ignored, so teardown also works when a test never created either value.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, std::wstring(RUN_KEY).c_str(), name.c_str());
        RegDeleteKeyValueW(HKEY_CURRENT_USER, std::wstring(APPROVED_KEY).c_str(), name.c_str());
    }

    std::optional<std::wstring> run_value() const {
        // The buffer holds 1024 wide characters, enough for the test paths.
        wchar_t data[1024] = {};
        DWORD size = sizeof data;
        DWORD type = 0;
        // Any type is read, so a value written with the wrong type fails the REG_SZ check below
        // instead of reading as missing.
        if (RegGetValueW(HKEY_CURRENT_USER, std::wstring(RUN_KEY).c_str(), name.c_str(), RRF_RT_ANY, &type, data,
                         &size) != ERROR_SUCCESS)
            return std::nullopt;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        return std::wstring(data);
    }
    bool approved_value_exists() const {
        return RegGetValueW(HKEY_CURRENT_USER, std::wstring(APPROVED_KEY).c_str(), name.c_str(), RRF_RT_ANY, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS;
    }
    // What Task Manager writes when the user switches the entry off (03) or on (02): a flag
    // byte, three zero bytes and a time.
    void write_approved(std::uint8_t flag) const {
        // Only the first byte's flag matters to approved_allows, as shown by the test at the end
        // of this file; the rest is filler of the stated shape.
        const std::uint8_t data[12] = {flag, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, std::wstring(APPROVED_KEY).c_str(), name.c_str(), REG_BINARY,
                                  data, sizeof data),
                  ERROR_SUCCESS);
    }
};

TEST_F(AutostartFixture, OnWritesTheQuotedCommandAndOffDeletesIt) {
    const std::wstring program = L"C:\\Games\\Vessik Vazurodo\\Vessik Vazurodo.exe";
    // A missing value reads as off.
    EXPECT_FALSE(is_enabled(name, program)) << "absent is off";
    const std::wstring command = L"\"" + program + L"\"";
    const Status on = set_enabled(true, name, command);
    ASSERT_TRUE(on.ok()) << on.error();
    EXPECT_TRUE(is_enabled(name, program));
    EXPECT_EQ(run_value(), command);

    const Status off = set_enabled(false, name);
    ASSERT_TRUE(off.ok()) << off.error();
    EXPECT_FALSE(is_enabled(name, program));
    EXPECT_FALSE(run_value().has_value());
    const Status off_again = set_enabled(false, name);
    // Deleting a value that is already absent still reports success.
    EXPECT_TRUE(off_again.ok()) << "turning off what is off succeeds silently: " << off_again.error();
}

TEST_F(AutostartFixture, WithoutACommandTheRunningExecutableIsWrittenQuoted) {
    // command_line gives the running executable's full path in quotes; the test binary's own name
    // proves it is this program.
    const std::wstring own = command_line();
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own.front(), L'"');
    EXPECT_EQ(own.back(), L'"');
    EXPECT_NE(own.find(L"overlay_pack_shell_tests.exe\""), std::wstring::npos);
    ASSERT_TRUE(set_enabled(true, name).ok());
    EXPECT_EQ(run_value(), own);
    EXPECT_TRUE(is_enabled(name)) << "the entry names this very program";
}

// A portable copy moved or copied elsewhere: the entry still starts the old one, so this
// copy reads "off" until it is ticked again, which points the entry at it.
TEST_F(AutostartFixture, AnEntryForAnotherCopyOfThePackReadsOff) {
    ASSERT_TRUE(set_enabled(true, name, L"\"C:\\Old place\\Vessik Vazurodo.exe\"").ok());
    EXPECT_FALSE(is_enabled(name));
    ASSERT_TRUE(set_enabled(true, name).ok());
    EXPECT_TRUE(is_enabled(name));
}

TEST_F(AutostartFixture, AnEmptyProgramIsNeverWritten) {
    // The command must name a program once quotes and blanks are stripped: an empty quoted pair,
    // blanks alone, or a quoted blank are all refused.
    for (const wchar_t* command : {L"\"\"", L"  ", L"\" \""}) {
        const Status on = set_enabled(true, name, command);
        EXPECT_FALSE(on.ok()) << "refused, not reported as done";
        EXPECT_FALSE(on.error().empty());
        EXPECT_FALSE(run_value().has_value()) << "no empty Run value";
    }
}

TEST(AutostartProgram, TheRunValueMustStartThisVeryProgram) {
    const std::wstring program = L"C:\\Games\\Vessik Vazurodo\\Vessik Vazurodo.exe";
    struct Case {
        const wchar_t* value;
        bool starts;
    };
    // starts_program trims blanks and strips quotes, and ignores arguments after the quoted path.
    // It compares paths ignoring letter case and treats forward and back slashes alike. A path in
    // another folder, a longer file name, the folder alone, or an empty value all fail.
    const Case cases[] = {
        {L"\"C:\\Games\\Vessik Vazurodo\\Vessik Vazurodo.exe\"", true},
        {L"\"c:\\games\\VESSIK VAZURODO\\vessik vazurodo.EXE\"", true},  // Windows ignores letter case
        {L"C:\\Games\\Vessik Vazurodo\\Vessik Vazurodo.exe", true},        // not quoted
        {L"  \"C:\\Games\\Vessik Vazurodo\\Vessik Vazurodo.exe\"  ", true},
        {L"\"C:/Games/Vessik Vazurodo/Vessik Vazurodo.exe\"", true},
        {L"\"C:\\Games\\Vessik Vazurodo\\Vessik Vazurodo.exe\" --no-start", true},
        {L"\"D:\\Portable\\Vessik Vazurodo\\Vessik Vazurodo.exe\"", false},  // a copy moved elsewhere
        {L"\"C:\\Games\\Vessik Vazurodo\\Vessik Vazurodo.exe.bak\"", false},
        {L"\"C:\\Games\\Vessik Vazurodo\"", false},
        {L"\"\"", false},
        {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(starts_program(c.value, program), c.starts) << c.value;
}

// is_enabled reads both the Run value and the approved flag, and a disabled mark beats a correct
// Run value.
TEST_F(AutostartFixture, WindowsOwnStartupSwitchIsHonoured) {
    ASSERT_TRUE(set_enabled(true, name, L"\"C:\\pack.exe\"").ok());

    write_approved(0x03);  // disabled in Task Manager
    EXPECT_FALSE(is_enabled(name, L"C:\\pack.exe")) << "the pack must not claim to start with Windows";
    write_approved(0x02);  // enabled again there
    EXPECT_TRUE(is_enabled(name, L"C:\\pack.exe"));

    write_approved(0x03);
    ASSERT_TRUE(set_enabled(true, name, L"\"C:\\pack.exe\"").ok());
    // Enabling again deletes the approved value, so the earlier mark can no longer keep the entry
    // off.
    EXPECT_TRUE(is_enabled(name, L"C:\\pack.exe")) << "switching on clears the user's disabled mark";
    EXPECT_FALSE(approved_value_exists());
}

TEST(AutostartApproved, FirstByteOddMeansDisabled) {
    struct Case {
        std::vector<std::uint8_t> data;
        bool allows;
    };
    const Case cases[] = {
        {{}, true}, {{0x02, 0, 0, 0}, true}, {{0x06, 0, 0, 0}, true},
        {{0x03, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, false}, {{0x01}, false}, {{0x07, 0}, false},
    };
    // An empty value allows. Otherwise the lowest bit of the first byte decides: 0x02 and 0x06
    // allow, while 0x01, 0x03 and 0x07 disable.
    for (const Case& c : cases)
        EXPECT_EQ(approved_allows(c.data), c.allows) << (c.data.empty() ? -1 : c.data[0]);
}

}  // namespace
}  // namespace vessik::pack::autostart
