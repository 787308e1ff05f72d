// The system folder picker against the real one: it opens over its owner when the thread
// holds an apartment, and without one it fails out loud rather than doing nothing.
#include "win32/folder_picker.hpp"

#include <windows.h>
#include <objbase.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/captured_log.hpp"
#include "overlay_common/logging.hpp"
#include "support/child_process.hpp"
#include "support/system_dialog.hpp"
#include "support/test_window.hpp"
#include "win32/com_apartment.hpp"
#include "win32/text.hpp"

namespace vessik::win32 {
namespace {

namespace fs = std::filesystem;

using vessik::testing::CapturedLog;

// The answer this thread gets from CoGetApartmentType: CO_E_NOTINITIALIZED when it has no
// apartment and the process has no multithreaded one it would fall into.
HRESULT apartment_of_this_thread() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return CoGetApartmentType(&type, &qualifier);
}

TEST(FolderPicker, WithoutAnApartmentItFailsAndSaysWhy) {
    const CapturedLog log;
    HRESULT before = S_OK;
    FolderPick pick;
    std::thread bare([&] {
        before = apartment_of_this_thread();
        pick = pick_folder(nullptr, "Pick a test folder", "");
    });
    bare.join();
    ASSERT_EQ(static_cast<std::uint32_t>(before), static_cast<std::uint32_t>(CO_E_NOTINITIALIZED))
        << "the thread must have no apartment at all for this test to mean anything";

    EXPECT_EQ(pick.kind, FolderPick::Kind::failed) << "never a silent cancel";
    EXPECT_NE(pick.reason.find("CoCreateInstance"), std::string::npos) << pick.reason;
    EXPECT_NE(pick.reason.find("0x800401F0"), std::string::npos) << pick.reason;
    EXPECT_TRUE(pick.folder.empty());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" WARNING "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(pick.reason), std::string::npos) << lines[0];
    EXPECT_EQ(folder_picker_failed_words(pick.reason), "The folder picker could not open: " + pick.reason);
}

struct FolderPickerWindow : ::testing::Test {
    const ComApartment com;
    test::TestWindow owner;
    fs::path start = test::fresh_temp_dir(L"vessik-folder-picker");

    void SetUp() override {
        ASSERT_EQ(owner.create(test::popup_options(L"Vessik picker owner", 100, 100, 400, 300)), "");
    }
};

TEST_F(FolderPickerWindow, OpensOverItsOwnerWithItsTitleAndACancelComesBack) {
    std::wstring title;
    test::OwnedDialogWatch watch([&] { return owner.handle(); }, [&](HWND dialog) {
        title = test::window_title(dialog);
        test::cancel_dialog(dialog);
    });
    const FolderPick pick = pick_folder(owner.handle(), "Pick a test folder", to_utf8(start.wstring()));
    watch.finish();
    EXPECT_TRUE(watch.found()) << "the picker is a dialog owned by the window it was given";
    EXPECT_EQ(title, L"Pick a test folder");
    EXPECT_EQ(pick.kind, FolderPick::Kind::cancelled) << pick.reason;
    EXPECT_TRUE(pick.folder.empty());
}

// A folder typed into the picker's name box and confirmed comes back as the folder chosen.
TEST_F(FolderPickerWindow, AFolderConfirmedInThePickerComesBack) {
    const fs::path wanted = start / "Vessik logs";
    fs::create_directories(wanted);
    test::OwnedDialogWatch watch([&] { return owner.handle(); }, [&](HWND dialog) {
        constexpr int NAME_BOX = 1152;  // edt1, the common dialogs' file name box
        SendMessageW(GetDlgItem(dialog, NAME_BOX), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wanted.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    const FolderPick pick = pick_folder(owner.handle(), "Pick a test folder", to_utf8(start.wstring()));
    watch.finish();
    ASSERT_EQ(pick.kind, FolderPick::Kind::chosen) << pick.reason;
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(fs::path(to_wide(pick.folder)), wanted, ec)) << pick.folder;
}

}  // namespace
}  // namespace vessik::win32
