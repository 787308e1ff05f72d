// The member picker against its real window, under Wine: what it lists, that a click or a
// key on a row's box lands in settings.json, the keyboard a dialog is expected to take,
// the wheel bound to the list alone, and a close that leaves nothing firing.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/png_io.hpp"
#include "party_overlay/party_render.hpp"
#include "party_overlay/win32/picker_dialog.hpp"
#include "support/capture_target.hpp"

namespace vessik::party {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ids are twelve zero-padded hex digits offset by 0xa0, so member(0) is "0000000000a0" and
// member(1) is "0000000000a1"; the same index always gives the same id, which lets tests build
// expected maps.
std::string member(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "%012x", i + 0xa0);
    return id;
}

// A 14 px tall light strip with dark vertical strokes every third column from x=1, rows 2 to 11;
// cache_members gives each member its own width (40, 43, 46, ...), so no two cached crops are the
// same picture.
imaging::RgbImage name_crop(int width) {
    imaging::RgbImage crop(width, 14, imaging::Rgb{200, 180, 150});
    for (int x = 1; x < width - 1; x += 3)
        for (int y = 2; y < 12; ++y) crop.at(x, y) = {40, 30, 20};
    return crop;
}

// Reads at most 255 characters; a longer caption would come back cut short and fail the
// comparison.
std::wstring text_of(HWND window) {
    wchar_t text[256]{};
    GetWindowTextW(window, text, 256);
    return text;
}

// Only the position is requested; because info starts zeroed, a failed query reads as 0.
int scroll_pos(HWND list) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(list, SB_VERT, &info);
    return info.nPos;
}

// Wheel messages carry screen coordinates, so a point in a control's client area is converted
// first; the casts to short keep negative screen coordinates intact when packed.
LPARAM screen_point(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return MAKELPARAM(static_cast<short>(p.x), static_cast<short>(p.y));
}

// A state folder with settings.json and `members` cached names, and the picker's inputs.
class PickerDialog : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so concurrent runs and separate
    // tests never share settings or cached names; leftovers from an earlier run are removed before
    // the members folder is made and settings are loaded from it.
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("vessik-picker-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / std::string(MEMBERS_FOLDER));
        settings.load(folder / std::string(SETTINGS_FILE_NAME));
    }
    void TearDown() override {
        // The dialog goes before the store because it was built on a reference to *store; removal
        // errors are swallowed so a file that cannot be deleted does not fail teardown.
        dialog.reset();
        store.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The crops are written before the store is constructed, so they are already on disk when it
    // is built over the members folder.
    void cache_members(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(imaging::write_png(folder / std::string(MEMBERS_FOLDER) / (member(i) + ".png"),
                                           name_crop(40 + 3 * i))
                            .ok());
        store = std::make_unique<PartyIdentityStore>(folder / std::string(MEMBERS_FOLDER));
    }

    void open_dialog() {
        // The online provider counts its calls so a test can see whether the open dialog still
        // polls, and the change callback counts notifications; the short pump lets the new window
        // handle its first messages before the test looks at it.
        dialog = std::make_unique<PartyPickerDialog>(
            nullptr, settings, *store,
            [this] {
                ++online_reads;
                return online;
            },
            [this] { ++changes; });
        ASSERT_TRUE(dialog->open()) << dialog->failure();
        pump_for(50ms);
    }

    // The program's loop: the picker sees each message first.
    void pump() {
        // Drains the queue without blocking; a message the picker's pre_translate claims is
        // neither translated nor dispatched, as the program's own loop does.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (dialog && dialog->pre_translate(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void pump_for(std::chrono::milliseconds how_long) {
        const auto until = std::chrono::steady_clock::now() + how_long;
        // A do-while, so even a zero duration pumps once; the 10 ms sleep keeps the wait from
        // spinning.
        do {
            pump();
            Sleep(10);
        } while (std::chrono::steady_clock::now() < until);
    }
    // A key pressed and released on the focused control, through the loop.
    void press(UINT key) {
        const HWND focus = GetFocus();
        ASSERT_NE(focus, nullptr);
        // Posted rather than sent, so the keys travel through pump and pre_translate like real
        // input; lParam 1 is a repeat count of one, and 0xC0000001 adds the previous-state and
        // transition bits a key-up carries.
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
        pump_for(50ms);
    }
    void click_list(int x, int y) {
        const HWND list = dialog->list_handle();
        // Sent straight to the list, so press and release reach its window procedure without the
        // loop; the pump afterwards flushes anything the click posted.
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        pump();
    }
    // With 40 px rows, row 1's middle is 1 * 40 + 20 = 60.
    int row_middle(int row) const { return row * dialog->row_height_px() + dialog->row_height_px() / 2; }

    Settings on_disk() const {
        // A fresh store reading the file shows what was written to disk, not what the dialog's
        // in-memory settings hold.
        SettingsStore reread = make_settings_store();
        reread.load(folder / std::string(SETTINGS_FILE_NAME));
        return reread.values();
    }

    fs::path folder;
    SettingsStore settings = make_settings_store();
    std::unique_ptr<PartyIdentityStore> store;
    // The map the provider hands the dialog; a test fills it before opening.
    OnlineMap online;
    int online_reads = 0;
    int changes = 0;
    std::unique_ptr<PartyPickerDialog> dialog;
};

TEST_F(PickerDialog, OpensTopmostWithItsTextsAndOneRowPerListedMember) {
    cache_members(3);
    online = {{member(0), true}, {member(1), false}};
    open_dialog();
    const HWND window = dialog->handle();
    EXPECT_EQ(text_of(window), L"Party panel \u2014 members");
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(dialog->row_count(), 3u);
    EXPECT_EQ(dialog->row_height_px(), 40);  // the default scale, 1.5

    const struct {
        int id;
        const wchar_t* text;
    } texts[] = {
        {PICKER_ID_HEADLINE, L"Tick who to show in the panel"},
        {PICKER_ID_SMALLER, L"A\u2212"},
        {PICKER_ID_BIGGER, L"A+"},
        {PICKER_ID_HIDE_OFFLINE, L"Hide offline"},
        {PICKER_ID_TICK_ALL, L"Tick everyone"},
        {PICKER_ID_UNTICK_ALL, L"Untick everyone"},
        {PICKER_ID_FORGET_NOT_SEEN, L"Forget members not seen this session"},
        {PICKER_ID_RESCRAPE, L"Re-scrape every name from the game window"},
        {PICKER_ID_CLOSE, L"Close"},
    };
    // Each control is looked up by id, and the id is streamed on failure to show which caption
    // differs.
    for (const auto& t : texts) EXPECT_EQ(text_of(GetDlgItem(window, t.id)), t.text) << t.id;

    // The list plus 40 wide, and the width cannot be dragged.
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 380);
    EXPECT_LE(client.bottom, 620);
    // Tall enough for every row, up to 620.
    RECT list{};
    GetClientRect(dialog->list_handle(), &list);
    // Three rows at 40 px need at least 120 px of list.
    EXPECT_GE(list.bottom, 3 * 40);
    RECT frame{};
    GetWindowRect(window, &frame);
    // Widening by 100 and heightening by 50 must leave the client width at 380, while the height
    // still takes a positive value.
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 50,
                 SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 380);
    EXPECT_GT(client.bottom, 0);
}

// What one horizontal band of a row holds, colour by colour.
bool band_has(const imaging::RgbImage& picture, int x0, int x1, int y0, int y1, bool (*wanted)(imaging::Rgb)) {
    // The band is clamped to the picture, so a band past an edge is read only where it overlaps
    // and an empty overlap gives false; the first matching pixel ends the search.
    for (int y = std::max(0, y0); y < std::min(picture.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(picture.width(), x1); ++x)
            if (wanted(picture.at(x, y))) return true;
    return false;
}

TEST_F(PickerDialog, RowsShowTheBoxTheDotTheNameAndTheForgetMark) {
    cache_members(3);
    online = {{member(0), true}, {member(1), false}};
    open_dialog();
    const int rh = dialog->row_height_px();
    // WM_PRINTCLIENT paints the list's client area into an off-screen target three rows tall, so
    // the test reads exactly what the rows draw.
    const auto print = [&] {
        const test::CaptureTarget target(DIALOG_WIDTH_PX, 3 * rh);
        SendMessageW(dialog->list_handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target.dc()), PRF_CLIENT);
        return target.picture();
    };
    const imaging::RgbImage rows = print();
    const auto top = [&](int row) { return row * rh; };
    const auto tick = [](imaging::Rgb p) { return p == imaging::Rgb{0x4c, 0xd9, 0x64}; };
    const auto interior = [](imaging::Rgb p) { return p == imaging::Rgb{0x3a, 0x3a, 0x3a}; };
    const auto white = [](imaging::Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    const auto forget_red = [](imaging::Rgb p) { return p.r > p.g + 30 && p.r > p.b + 30; };
    // Bands by x: 0 to 22 the box, 54 to 312 the name, 320 to 340 the forget mark. Only row 2 is
    // missing from the online map, so only it shows the red mark.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Nobody chosen yet: every box ticked.
        EXPECT_TRUE(band_has(rows, 0, 22, top(row), top(row + 1), interior));
        EXPECT_TRUE(band_has(rows, 0, 22, top(row), top(row + 1), tick));
        EXPECT_TRUE(band_has(rows, 54, 312, top(row), top(row + 1), white));
        EXPECT_EQ(band_has(rows, 320, 340, top(row), top(row + 1), forget_red), row == 2);
    }
    const int middle = rh / 2;
    // At x=38 in a row's middle the online member's dot is filled, while the offline one is hollow
    // and shows background; the greys around x 30 to 46 differ between row 1, offline, and row 2,
    // absent from the reading.
    EXPECT_EQ(rows.at(38, top(0) + middle), (imaging::Rgb{0xdc, 0x28, 0x2d}));  // online: a disc
    EXPECT_EQ(rows.at(38, top(1) + middle), BACKGROUND);                        // offline: a ring
    EXPECT_TRUE(band_has(rows, 30, 46, top(1), top(2), [](imaging::Rgb p) { return p == imaging::Rgb{0x8a, 0x8a, 0x8a}; }));
    EXPECT_TRUE(band_has(rows, 30, 46, top(2), top(3), [](imaging::Rgb p) { return p == imaging::Rgb{0x5f, 0x5f, 0x5f}; }));

    // BM_CLICK drives the button's command as a mouse click would; afterwards no box in any of the
    // three rows may show the tick colour.
    SendMessageW(GetDlgItem(dialog->handle(), PICKER_ID_UNTICK_ALL), BM_CLICK, 0, 0);
    pump();
    const imaging::RgbImage unticked = print();
    EXPECT_FALSE(band_has(unticked, 0, 22, 0, 3 * rh, tick));
}

TEST_F(PickerDialog, HideOfflineListsOnlyMembersSeenOnline) {
    cache_members(3);
    // member(0) reads offline, member(2) online and member(1) is not in the map at all; with
    // hide_offline only member(2) is listed, so a member missing from the reading is hidden too.
    ASSERT_TRUE(settings.edit([](Settings& s) { s.hide_offline = true; }).ok());
    online = {{member(0), false}, {member(2), true}};
    open_dialog();
    EXPECT_EQ(dialog->row_count(), 1u);
}

TEST_F(PickerDialog, ClickingARowsBoxWritesTheWholeChoice) {
    cache_members(3);
    open_dialog();
    // x=11 falls in the box band and row_middle(1) is 60 px down, so this toggles member(1); the
    // file then holds a value for every listed member, not only the changed one, and the callback
    // ran once.
    click_list(11, row_middle(1));
    const TickedMembers expected{{member(0), true}, {member(1), false}, {member(2), true}};
    EXPECT_EQ(on_disk().ticked_members, expected);
    EXPECT_EQ(changes, 1);
    // A press on one row released on another is no click.
    const HWND list = dialog->list_handle();
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(11, row_middle(0)));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(11, row_middle(2)));
    EXPECT_EQ(on_disk().ticked_members, expected);
}

TEST_F(PickerDialog, TheKeyboardMovesAmongRowsAndSpaceTicks) {
    cache_members(3);
    open_dialog();
    SetFocus(dialog->list_handle());
    // Starting from row 0, two downs move to row 2, so Space unticks member(2) alone; the second
    // Space ticks it back.
    press(VK_DOWN);
    press(VK_DOWN);
    press(VK_SPACE);
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{member(0), true}, {member(1), true}, {member(2), false}}));
    press(VK_SPACE);
    EXPECT_TRUE(on_disk().ticked_members.at(member(2)));
}

TEST_F(PickerDialog, SpaceTogglesTheFocusedHideOfflineBoxAndTabMovesOn) {
    cache_members(3);
    online = {{member(0), true}};
    open_dialog();
    const HWND hide = GetDlgItem(dialog->handle(), PICKER_ID_HIDE_OFFLINE);
    SetFocus(hide);
    // Space reaches the focused checkbox through pre_translate; with only member(0) online,
    // turning hide_offline on narrows the list to one row at once.
    press(VK_SPACE);
    EXPECT_TRUE(on_disk().hide_offline);
    EXPECT_EQ(dialog->row_count(), 1u);
    // Tab order runs from the hide-offline box to the tick-all button.
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog->handle(), PICKER_ID_TICK_ALL));
    press(VK_SPACE);  // Tick everyone
    // Tick everyone writes all three members, including the two hidden by hide_offline.
    EXPECT_EQ(on_disk().ticked_members, (TickedMembers{{member(0), true}, {member(1), true}, {member(2), true}}));
}

TEST_F(PickerDialog, EscapeCloses) {
    cache_members(2);
    open_dialog();
    SetFocus(dialog->list_handle());
    // Escape reaches the dialog from the list through pre_translate; afterwards open() reports
    // false.
    press(VK_ESCAPE);
    EXPECT_FALSE(dialog->open());
}

TEST_F(PickerDialog, ForgetIsOfferedOnlyForMembersOutOfTheReading) {
    cache_members(3);
    online = {{member(0), true}, {member(1), false}};
    open_dialog();
    click_list(330, row_middle(0));  // on screen: no "×"
    // Row 1 is offline yet still in the reading, so a click in the forget band (320 to 340) leaves
    // all three rows, as the row 0 click did.
    click_list(330, row_middle(1));
    EXPECT_EQ(dialog->row_count(), 3u);
    click_list(330, row_middle(2));  // not seen: forgotten
    EXPECT_EQ(dialog->row_count(), 2u);
    // Forgetting drops the id from the store and deletes its cached crop file.
    EXPECT_EQ(store->known_ids(), (std::vector<std::string>{member(0), member(1)}));
    EXPECT_FALSE(fs::exists(folder / std::string(MEMBERS_FOLDER) / (member(2) + ".png")));
}

TEST_F(PickerDialog, TheWheelScrollsTheListOnlyWhenOverIt) {
    cache_members(30);
    open_dialog();
    const HWND window = dialog->handle();
    const HWND list = dialog->list_handle();
    ASSERT_EQ(scroll_pos(list), 0);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, 620);  // 30 rows would be taller: the tallest initial window
    const HWND headline = GetDlgItem(window, PICKER_ID_HEADLINE);
    // Sent to the dialog itself: with the pointer over the headline the list stays put, and over
    // the list one downward notch of WHEEL_DELTA scrolls exactly one row height.
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), screen_point(headline, 5, 5));
    EXPECT_EQ(scroll_pos(list), 0);
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), screen_point(list, 50, 20));
    EXPECT_EQ(scroll_pos(list), dialog->row_height_px());
    // Straight to the list, but with the pointer over the header: nothing.
    SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), screen_point(headline, 5, 5));
    EXPECT_EQ(scroll_pos(list), dialog->row_height_px());
    // Half a step does nothing until the other half comes; up is positive.
    SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), screen_point(list, 50, 20));
    EXPECT_EQ(scroll_pos(list), dialog->row_height_px());
    SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), screen_point(list, 50, 20));
    // Two half notches up add to one full WHEEL_DELTA, bringing the list back to 0.
    EXPECT_EQ(scroll_pos(list), 0);
}

TEST_F(PickerDialog, TouchpadStepsAddUpToRowsAndATurnBackDropsThem) {
    cache_members(30);
    open_dialog();
    const HWND list = dialog->list_handle();
    const int row = dialog->row_height_px();
    const LPARAM over = screen_point(list, 50, 20);
    // The delta is cast to WORD so a negative step survives packing into the high word as two's
    // complement.
    const auto turn = [&](int delta) { SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), over); };
    // Three steps of -30 sum to -90, short of a notch, so nothing scrolls; the fourth makes -120,
    // one row.
    for (int i = 0; i < 3; ++i) turn(-30);
    EXPECT_EQ(scroll_pos(list), 0);
    turn(-30);
    EXPECT_EQ(scroll_pos(list), row) << "four touchpad steps are one notch";
    // Leaves -90 pending, which the first step back up discards.
    for (int i = 0; i < 3; ++i) turn(-30);
    // Three steps down kept, then up: they are dropped, so four steps up are a whole row.
    for (int i = 0; i < 3; ++i) turn(30);
    EXPECT_EQ(scroll_pos(list), row);
    // The fourth up step completes +120 and scrolls back to 0.
    turn(30);
    EXPECT_EQ(scroll_pos(list), 0);
    // Two -60 steps in one direction add up to a notch.
    turn(-60);
    turn(-60);
    EXPECT_EQ(scroll_pos(list), row);
}

TEST_F(PickerDialog, APressThatLosesTheMouseIsNoClick) {
    cache_members(3);
    open_dialog();
    const HWND list = dialog->list_handle();
    // The headline serves as another window that takes or receives capture.
    HWND thief = GetDlgItem(dialog->handle(), PICKER_ID_HEADLINE);
    ASSERT_NE(thief, nullptr);
    const struct {
        const char* name;
        std::function<void()> lose;
    } losses[] = {
        {"WM_CAPTURECHANGED", [&] { SetCapture(thief); }},
        {"WM_CANCELMODE", [&] { SendMessageW(list, WM_CANCELMODE, 0, 0); }},
        {"ReleaseCapture from elsewhere", [] { ReleaseCapture(); }},
    };
    const TickedMembers before = on_disk().ticked_members;
    for (const auto& c : losses) {
        SCOPED_TRACE(c.name);
        // The press on row 1's box must take mouse capture, or the loss below would test nothing.
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(11, row_middle(1)));
        ASSERT_EQ(GetCapture(), list);
        // Each way of losing capture must cancel the pending press, so the later release counts as
        // no click.
        c.lose();
        pump();
        // The release on the same box, as a release after the prompt would come.
        SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(11, row_middle(1)));
        pump();
        EXPECT_EQ(on_disk().ticked_members, before);
        EXPECT_EQ(changes, 0);
        // Capture left over from one case is released so the next press starts clean.
        if (GetCapture() != nullptr) ReleaseCapture();
    }
}

TEST_F(PickerDialog, RefreshRebuildsForNewMembersAndCloseStopsIt) {
    cache_members(2);
    open_dialog();
    const int reads_at_open = online_reads;
    // A 90 px crop, unlike the cached ones, registers a third member while the dialog is open;
    // within 1.3 s the dialog reads the online map again and rebuilds to three rows.
    store->match_or_register(name_crop(90));  // a newcomer seen by the panel
    pump_for(1300ms);
    EXPECT_GT(online_reads, reads_at_open);
    EXPECT_EQ(dialog->row_count(), 3u);

    const HWND window = dialog->handle();
    dialog->close();
    // After close the window is destroyed and 1.5 s of pumping brings no more online reads, so no
    // polling outlives the close.
    EXPECT_FALSE(dialog->open());
    EXPECT_FALSE(IsWindow(window));
    const int reads_at_close = online_reads;
    pump_for(1500ms);
    EXPECT_EQ(online_reads, reads_at_close);
    dialog->close();  // again: nothing left to do
}

TEST_F(PickerDialog, OneAtATimeOpeningAgainRaisesTheOpenOne) {
    cache_members(1);
    std::unique_ptr<PartyPickerDialog> slot;
    const auto provider = [] { return OnlineMap{}; };
    // open_or_raise fills the empty slot with an open dialog; a second call while it is open keeps
    // the same window.
    ASSERT_TRUE(open_or_raise(slot, nullptr, settings, *store, provider, [] {}));
    const HWND first = slot->handle();
    ASSERT_TRUE(open_or_raise(slot, nullptr, settings, *store, provider, [] {}));
    EXPECT_EQ(slot->handle(), first);
    slot->close();
    // Once the slot's dialog is closed, the next call opens a new window.
    ASSERT_TRUE(open_or_raise(slot, nullptr, settings, *store, provider, [] {}));
    EXPECT_NE(slot->handle(), nullptr);
    EXPECT_TRUE(IsWindow(slot->handle()));
    // The slot's dialog holds a reference to *store, so it is destroyed here before TearDown
    // resets the store.
    slot.reset();
}

}  // namespace
}  // namespace vessik::party
