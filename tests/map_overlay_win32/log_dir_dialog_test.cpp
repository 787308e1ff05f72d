// "Where are my logs?" against its real window, under Wine, with a stand-in for the system
// folder picker: driven from a second thread with posted button clicks while ask_log_dir()
// runs its own loop on the test's thread.
#include "map_overlay/win32/log_dir_dialog.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "map_overlay/log_dir_help.hpp"
#include "support/system_dialog.hpp"
#include "win32/com_apartment.hpp"
#include "win32/text.hpp"

namespace vessik::map {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls up to 500 times at 10 ms, so for about five seconds, for a visible window of the dialog's
// class. It returns nullptr if none shows, and the driver thread then does nothing.
HWND wait_for_dialog() {
    for (int i = 0; i < 500; ++i) {
        if (const HWND found = FindWindowW(LOG_DIR_DIALOG_CLASS, nullptr); found != nullptr && IsWindowVisible(found))
            return found;
        std::this_thread::sleep_for(10ms);
    }
    return nullptr;
}

// The click is posted, not sent, so the dialog's own loop on the test thread handles it. The 100
// ms sleep gives that loop time to act before the next press or read.
void press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    std::this_thread::sleep_for(100ms);
}

// The Use button's caption, up to 63 characters. The tests read it to tell the warned state ("Use
// it anyway") from the plain one ("Use this folder").
std::wstring use_label(HWND dialog) {
    wchar_t text[64]{};
    SendMessageW(GetDlgItem(dialog, LOG_DIR_ID_USE), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    return text;
}

// The texts of the dialog's static controls, in the order they were made.
std::vector<std::string> static_texts(HWND dialog) {
    // The vector's address travels to the callback through the LPARAM. Each text of up to 1023
    // characters is turned into UTF-8 so it can be compared with log_dir_help_lines directly.
    std::vector<std::string> texts;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM out) -> BOOL {
            wchar_t name[32]{};
            GetClassNameW(child, name, 32);
            // The class name is compared case-insensitively. Returning TRUE for skipped children
            // keeps the enumeration going over the rest.
            if (lstrcmpiW(name, L"Static") != 0) return TRUE;
            wchar_t text[1024]{};
            SendMessageW(child, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
            reinterpret_cast<std::vector<std::string>*>(out)->push_back(win32::to_utf8(text));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

class LogDirDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name make the folder unique per run and per test. remove_all
        // first clears anything left by an earlier run that never reached TearDown.
        root = fs::temp_directory_path() / ("vessik-logdir-" + std::to_string(GetCurrentProcessId()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "empty");
        fs::create_directories(root / "logs");
        // A single file makes "logs" a folder that holds a log, so choosing it saves at once,
        // while "empty" draws the warning.
        std::ofstream(root / "logs" / "Log 2024-05-01 - Aldric.txt") << "x";
        search.candidates = {{"the game's own folder", root / "logs", {}}};
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root, ignored);
    }

    // Starts the driver thread first, then blocks in ask_log_dir until the dialog closes, and only
    // then joins. The driver captures act and the fixture by reference, which the join keeps
    // alive.
    std::optional<std::string> run(const std::string& current, const std::function<void(HWND)>& act,
                                   const std::optional<std::string>& settings_error = std::nullopt,
                                   const FolderPicker& system_picker = {}) {
        std::thread driver([&] {
            const HWND dialog = wait_for_dialog();
            if (dialog == nullptr) return;
            found = true;
            // The title is read before act runs, because act may close the dialog.
            title_ok = [&] {
                wchar_t title[64]{};
                SendMessageW(dialog, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(title));
                return std::wstring(title) == L"Where are my logs?";
            }();
            act(dialog);
        });
        // The scripted picker records each start folder in starts. It answers with the next name
        // in picks under root, or a cancel once picks runs out. An empty system_picker tests
        // false, so this one is used unless a test passes its own.
        const FolderPicker picker = [this](HWND, const std::string& start) {
            starts.push_back(start);
            return picks.empty() ? win32::FolderPick::cancelled()
                                 : win32::FolderPick::chosen(path_to_utf8(root / pop_pick()));
        };
        std::optional<std::string> answer =
            ask_log_dir(nullptr, search, current, settings_error, system_picker ? system_picker : picker);
        driver.join();
        return answer;
    }
    // Takes picks from the front, so they are listed in the order Browse is pressed. Callers must
    // check that picks is not empty first.
    std::string pop_pick() {
        std::string next = picks.front();
        picks.erase(picks.begin());
        return next;
    }

    fs::path root;
    LogDirSearch search;
    std::vector<std::string> picks;
    std::vector<std::string> starts;
    // found and title_ok are written on the driver thread and read after driver.join(), which
    // orders the two.
    bool found = false;
    bool title_ok = false;
};

TEST_F(LogDirDialogTest, AnEmptyFolderIsConfirmedOnTheSecondClick) {
    // With no current folder, Browse picks "empty". The first Use only warns and relabels the
    // button; the second accepts. starts shows one picker call, starting from "".
    picks = {"empty"};
    std::wstring label_after_warning;
    const std::optional<std::string> answer = run("", [&](HWND dialog) {
        press(dialog, LOG_DIR_ID_BROWSE);
        press(dialog, LOG_DIR_ID_USE);
        label_after_warning = use_label(dialog);
        press(dialog, LOG_DIR_ID_USE);
    });
    ASSERT_TRUE(found);
    EXPECT_TRUE(title_ok);
    EXPECT_EQ(label_after_warning, L"Use it anyway");
    EXPECT_EQ(answer, std::optional<std::string>(path_to_utf8(root / "empty")));
    EXPECT_EQ(starts, std::vector<std::string>{""});
}

TEST_F(LogDirDialogTest, BrowsingAgainForgetsTheWarningAndAFolderOfLogsSavesAtOnce) {
    // The first Browse picks "empty" and clears the warning. The second picks "logs" and starts
    // from "empty". The final Use saves "logs" with no warning.
    picks = {"empty", "logs"};
    std::wstring label_after_browse;
    const std::optional<std::string> answer = run(path_to_utf8(root / "old"), [&](HWND dialog) {
        press(dialog, LOG_DIR_ID_USE);  // the current log_dir holds nothing: warned
        press(dialog, LOG_DIR_ID_BROWSE);
        label_after_browse = use_label(dialog);
        press(dialog, LOG_DIR_ID_BROWSE);
        press(dialog, LOG_DIR_ID_USE);
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(label_after_browse, L"Use this folder");
    EXPECT_EQ(answer, std::optional<std::string>(path_to_utf8(root / "logs")));
    // The picker starts at the picked folder.
    EXPECT_EQ(starts, (std::vector<std::string>{path_to_utf8(root / "old"), path_to_utf8(root / "empty")}));
}

TEST_F(LogDirDialogTest, AFolderFoundAutomaticallyIsNotPickedAndCloseGivesNothing) {
    const struct {
        const char* name;
        std::function<void(HWND)> close;
    } closes[] = {
        {"Close", [](HWND dialog) { press(dialog, LOG_DIR_ID_CLOSE); }},
        {"Escape",
         [](HWND dialog) {
             // The key goes to a child button rather than the dialog window. The test thus expects
             // Escape to close the dialog even when it reaches a control.
             PostMessageW(GetDlgItem(dialog, LOG_DIR_ID_BROWSE), WM_KEYDOWN, VK_ESCAPE, 1);
         }},
        {"the close box", [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all three rounds, so found is reset before each run.
        found = false;
        const std::optional<std::string> answer = run("", [&](HWND dialog) {
            press(dialog, LOG_DIR_ID_USE);  // "Pick a folder first.": the window stays
            EXPECT_TRUE(IsWindow(dialog));
            EXPECT_EQ(use_label(dialog), L"Use this folder");
            c.close(dialog);
        });
        ASSERT_TRUE(found);
        EXPECT_EQ(answer, std::nullopt);
    }
}

// The lines are real text a screen reader can read, not only pixels: each one a static
// control, in order, an empty line kept as one blank.
TEST_F(LogDirDialogTest, TheHelpLinesAreReadableTextInOrder) {
    // A config file that is not there, log text off and a settings error feed both the dialog and
    // log_dir_help_lines. The expected lines therefore come from the same function the dialog
    // shows.
    search.candidates = {{"your game's config file", root / "config.cfg", "your game's config file is not there"}};
    search.log_text_on = false;
    const std::optional<std::string> error = "line 3: expected a value";
    std::vector<std::string> shown;
    (void)run("", [&](HWND dialog) {
        shown = static_texts(dialog);
        press(dialog, LOG_DIR_ID_CLOSE);
    }, error);
    ASSERT_TRUE(found);
    std::vector<std::string> expected = log_dir_help_lines(search, error);
    for (std::string& line : expected)
        if (line.empty()) line = " ";
    EXPECT_EQ(shown, expected);
}

// Browse… opens the system's own picker over the dialog (the thread holds an apartment, as
// the overlay runner's does); cancelling it comes back as a cancel and changes nothing.
TEST_F(LogDirDialogTest, BrowseOpensTheSystemPickerAndACancelChangesNothing) {
    // The apartment lives for the whole test, so it outlasts ask_log_dir and the real pick_folder
    // call, both made on this thread.
    const win32::ComApartment com;
    std::vector<win32::FolderPick::Kind> kinds;
    // Wraps the real picker and records the kind of each answer. The test expects exactly one
    // call, ending in a cancel.
    const FolderPicker system_picker = [&](HWND owner, const std::string& start) {
        win32::FolderPick pick = pick_folder(owner, start);
        kinds.push_back(pick.kind);
        return pick;
    };
    std::wstring title;
    bool owned = false;
    const std::optional<std::string> answer = run(path_to_utf8(root / "logs"), [&](HWND dialog) {
        press(dialog, LOG_DIR_ID_BROWSE);
        {
            // The watch looks for a window owned by the dialog. Its callback records that window's
            // title and cancels it; found() tells whether one turned up.
            test::OwnedDialogWatch watch([dialog] { return dialog; }, [&](HWND picker) {
                title = test::window_title(picker);
                test::cancel_dialog(picker);
            });
            watch.wait();
            owned = watch.found();
        }
        // The picker has gone once the dialog takes a click again.
        for (int i = 0; i < 1500 && !test::system_dialogs(nullptr).empty(); ++i) std::this_thread::sleep_for(20ms);
        press(dialog, LOG_DIR_ID_USE);  // the folder it came with holds logs: saved
    }, std::nullopt, system_picker);
    ASSERT_TRUE(found);
    EXPECT_TRUE(owned) << "the picker is owned by the dialog";
    EXPECT_EQ(title, win32::to_wide(LOG_DIR_PICKER_TITLE));
    EXPECT_EQ(kinds, std::vector<win32::FolderPick::Kind>{win32::FolderPick::Kind::cancelled});
    EXPECT_EQ(answer, std::optional<std::string>(path_to_utf8(root / "logs")));
}

}  // namespace
}  // namespace vessik::map
