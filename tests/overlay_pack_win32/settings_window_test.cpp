/*
 * Tests the settings window against real Win32 controls. Each test builds a SettingsWindow over a
 * FakeShell whose folders are a fresh temp copy of the pack data. It drives the window by sending
 * messages or by passing hand-made key messages to pre_translate, then checks control text, scroll
 * state, z-order and the files on disk. The fixture fills the portable layout before the shell
 * exists and stops every launched child in TearDown. The shell's public counters record which
 * shell calls the window made; helpers find controls by id, find the visible page, and save
 * screenshots per section and display scale.
 */
#include "overlay_pack/win32/settings_window.hpp"

#include <objbase.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "imaging/png_io.hpp"
#include "overlay_common/json_text.hpp"
#include "overlay_pack/settings_editor.hpp"
#include "overlay_pack/settings_words.hpp"
#include "overlay_pack/win32/child_launcher.hpp"
#include "overlay_pack/win32/pack_section.hpp"
#include "overlay_pack/win32/settings_window_parts.hpp"
#include "support/child_process.hpp"
#include "support/system_dialog.hpp"
#include "support/test_window.hpp"
#include "win32/com_apartment.hpp"
#include "win32/handles.hpp"
#include "win32/text.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;
namespace ids = settings_ids;
using namespace std::chrono_literals;

// The shell as the window sees it, over a portable pack folder in a temp folder.
class FakeShell : public ShellPort {
public:
    // Folders follow the portable layout under root; the launcher's logs go under
    // root/overlay_pack/logs.
    explicit FakeShell(const fs::path& root)
        : folders_(portable_folders(root)), launcher_(root / "overlay_pack" / "logs") {}

    const PackFolders& folders() const override { return folders_; }
    PackSettings& settings() override { return settings_; }
    std::mutex& settings_lock() override { return lock_; }
    // Only counts the call and writes nothing, so tests check the saves counter rather than a pack
    // settings file.
    Status save_settings() override {
        ++saves;
        return Status();
    }
    Launcher& launcher() override { return launcher_; }
    const std::optional<Outcome>& update_outcome() const override { return outcome_; }
    std::string_view update_page() const override { return page; }
    void open_settings() override {}
    void show_section(std::string_view) override {}
    void hide_settings() override { ++hides; }
    void character_menu(HWND, int, int) override {}
    // Reads the key from the files of each app that shares it, as gathered by files_for.
    Json shared_value(std::string_view key, bool keep_empty) override {
        return pack::shared_value(key, files_for(key), keep_empty);
    }
    // Unlike save_settings, this really writes the overlays' settings files; applies counts every
    // call, whatever the result.
    Result<std::vector<std::string>> apply_shared(std::string_view key, const Json& value) override {
        ++applies;
        return write_shared(key, value, files_for(key));
    }
    void restart_app(std::string_view) override {}
    void reload_app_tabs() override {}
    void on_shared_changed() override {}
    void check_updates_now() override {}
    void quit() override { ++quits; }

    // Public so tests can read them and reset them, as the log folder test does with applies
    // before opening the window.
    int saves = 0, hides = 0, applies = 0, quits = 0;
    // Non-empty by default; the publisher page test sets it to "" to see the update controls left
    // out.
    std::string page = "https://vazurodo.example";

private:
    // Collects AppFiles for each app that apps_with_shared returns for the key; the list is empty
    // when no app shares it.
    std::vector<AppFiles> files_for(std::string_view key) const {
        std::vector<AppFiles> out;
        for (const App* app : apps_with_shared(key)) out.push_back(app_files(*app, folders_));
        return out;
    }
    PackFolders folders_;
    PackSettings settings_;
    std::mutex lock_;
    Launcher launcher_;
    // Never assigned here, so update_outcome stays empty throughout these tests.
    std::optional<Outcome> outcome_;
};

// Errors go into ec and are ignored, so a source file that is absent simply leaves the target
// absent instead of throwing; parent folders are created first.
void copy_if_there(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

std::string read(const fs::path& p) { return test::read_text_file(p); }

// Returns the first descendant with the id, or null. EnumChildWindows walks all descendants, and
// returning FALSE ends the walk. Children of a combo box are skipped so that their own ids cannot
// match a control id.
HWND find_id(HWND root, int id) {
    struct Find {
        int id;
        HWND found = nullptr;
    } f{id};
    EnumChildWindows(
        root,
        [](HWND w, LPARAM lp) -> BOOL {
            auto* f = reinterpret_cast<Find*>(lp);
            // Class names longer than the buffer are cut short, so they can never compare equal to
            // "ComboBox".
            wchar_t parent_class[32] = {};
            GetClassNameW(GetParent(w), parent_class, 32);
            // A combo box's own edit and list carry ids of their own (1001, 1000).
            if (GetDlgCtrlID(w) == f->id && lstrcmpiW(parent_class, L"ComboBox") != 0) {
                f->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Reads at most 1023 wide characters; longer text is cut short before the conversion to UTF-8.
std::string text(HWND w) {
    wchar_t buf[1024] = {};
    GetWindowTextW(w, buf, 1024);
    return win32::to_utf8(buf);
}

// The scrolling page of the section on screen.
HWND shown_page(HWND root) {
    HWND found = nullptr;
    EnumChildWindows(
        root,
        [](HWND w, LPARAM lp) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            if (std::wstring(cls) == ids::PAGE_CLASS && IsWindowVisible(w)) {
                *reinterpret_cast<HWND*>(lp) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// rgstate[0] describes the scroll bar as a whole; STATE_SYSTEM_INVISIBLE is set there while that
// bar is hidden.
bool bar_shown(HWND page, LONG object) {
    SCROLLBARINFO sbi{sizeof(sbi)};
    return GetScrollBarInfo(page, object, &sbi) && !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

// Maps the child's screen rectangle into the root's client coordinates, since MapWindowPoints with
// two points converts a RECT. It then requires full containment plus visibility, so a control
// clipped by even one pixel fails.
bool inside_client(HWND root, HWND child) {
    RECT c{}, r{};
    GetClientRect(root, &c);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&r), 2);
    return IsWindowVisible(child) && r.left >= c.left && r.top >= c.top && r.right <= c.right && r.bottom <= c.bottom;
}

struct SettingsWindowFixture : ::testing::Test {
    // Each test gets its own fresh folder, so files written in one test never reach another.
    fs::path root = test::fresh_temp_dir(L"vessik-settings-window");
    std::unique_ptr<FakeShell> shell;

    // Each app's example settings are copied both as its example and as its live settings file, so
    // every app starts with settings equal to its example.
    void SetUp() override {
        const fs::path data = VESSIK_DATA_DIR;
        const PackFolders folders = portable_folders(root);
        for (const App& app : APPS) {
            const fs::path src = data / app.folder_id;
            copy_if_there(src / "settings.example.json", example_path(app, folders));
            copy_if_there(src / "settings.example.json", settings_path(app, folders));
            copy_if_there(src / "version.txt", version_path(app, folders));
            copy_if_there(src / "icons" / "app" / app.icon_file, icon_path(app, folders));
        }
        copy_if_there(data / "overlay_pack" / "icons" / "app" / "pack.ico",
                      pack_data_dir(folders) / "icons" / "app" / "pack.ico");
        // Built only after the copies, over the filled folder.
        shell = std::make_unique<FakeShell>(root);
    }
    // Stops the children that tests started through the launcher, so none is left running after
    // the test.
    void TearDown() override { shell->launcher().stop_all(); }

    // An overlay whose program is the scripted stand-in.
    ChildCommand scripted(const App& app, const std::string& script) {
        const ChildCommand cmd = command_for(app, shell->folders());
        copy_if_there(test::own_folder() / "pack_test_child.exe", cmd.program);
        std::ofstream(cmd.working_dir / "child_script.txt", std::ios::binary) << script;
        return cmd;
    }

    // Five rounds of pumping give messages posted while handling other messages, such as layout
    // and redraws, a chance to run.
    static void settle() {
        for (int i = 0; i < 5; ++i) test::pump_messages();
    }

    // Copies the screen area under the window rather than printing the window; making it topmost
    // first keeps other windows from covering the capture.
    void screenshot(HWND w, const std::string& name) {
        RECT r{};
        GetWindowRect(w, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(dc, bmp);
        // Wine's PrintWindow leaves child controls out; the screen under the window has them.
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        UpdateWindow(w);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        settle();
        BitBlt(dc, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        imaging::RgbImage img(width, height);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = width;
        // A negative height asks for a top-down DIB, so row 0 of px is the window's top row,
        // matching img's y.
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
        // The bitmap is selected back out before GetDIBits, which requires the bitmap not to be
        // selected into a device context.
        SelectObject(dc, old);
        GetDIBits(dc, bmp, 0, static_cast<UINT>(height), px.data(), &bi, DIB_RGB_COLORS);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
                // 32-bit DIB pixels are laid out blue, green, red, unused, hence the reversed
                // indexes.
                img.at(x, y) = imaging::Rgb{p[2], p[1], p[0]};
            }
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        // The file name carries the scale in percent: at 144 dpi, 144*100/96 gives 150, so the
        // file is settings_pack_150.png.
        const fs::path dir = test::own_folder().parent_path() / "screenshots";
        fs::create_directories(dir);
        HDC sdc = GetDC(nullptr);
        const int dpi = GetDeviceCaps(sdc, LOGPIXELSX);
        ReleaseDC(nullptr, sdc);
        (void)imaging::write_png(dir / ("settings_" + name + "_" + std::to_string(dpi * 100 / 96) + ".png"), img);
    }
};

// The window must be built hidden and then show every section. For each app it checks that the
// title starts with the app name and "  ·  v", and that Save lies wholly inside the client area.
// An unknown key leaves the section unchanged, and Escape and close each hide the window through
// the shell.
TEST_F(SettingsWindowFixture, ShowsEverySectionAndTheFrame) {
    SettingsWindow window(*shell);
    ASSERT_NE(window.hwnd(), nullptr);
    EXPECT_FALSE(window.visible()) << "built hidden";
    wchar_t cls[64] = {};
    GetClassNameW(window.hwnd(), cls, 64);
    EXPECT_EQ(std::wstring(cls), ids::WINDOW_CLASS);
    window.present();
    settle();
    EXPECT_TRUE(window.visible());
    EXPECT_TRUE(inside_client(window.hwnd(), find_id(window.hwnd(), ids::QUIT)));
    std::vector<std::string> keys{"pack"};
    for (const App& app : APPS) keys.push_back(app.id);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        window.show(keys[i]);
        settle();
        HWND page = shown_page(window.hwnd());
        ASSERT_NE(page, nullptr) << keys[i];
        if (i > 0) {
            // i - 1 because keys[0] is "pack": for i = 1 this is the id base of APPS[0].
            const int base = ids::app_id_base(static_cast<int>(i - 1));
            HWND title = find_id(window.hwnd(), base + ids::APP_TITLE);
            ASSERT_NE(title, nullptr);
            EXPECT_TRUE(IsWindowVisible(title)) << keys[i];
            // rfind(prefix, 0) == 0 is a starts-with test; the version text after "v" is not
            // checked.
            EXPECT_EQ(text(title).rfind(APPS[i - 1].name + "  ·  v", 0), 0u) << text(title);
            HWND save = find_id(window.hwnd(), base + ids::APP_SAVE);
            RECT sr{};
            GetWindowRect(save, &sr);
            MapWindowPoints(nullptr, window.hwnd(), reinterpret_cast<POINT*>(&sr), 2);
            EXPECT_TRUE(inside_client(window.hwnd(), save))
                << keys[i] << " save at " << sr.left << "," << sr.top << "-" << sr.right << "," << sr.bottom;
        }
        screenshot(window.hwnd(), keys[i]);
    }
    // The loop ended on the last app, so the title of the app at index 3 must still be showing
    // after the unknown key.
    window.show("no such section");
    settle();
    EXPECT_TRUE(IsWindowVisible(find_id(window.hwnd(), ids::app_id_base(3) + ids::APP_TITLE)))
        << "an unknown key changes nothing";

    // Escape hides (through the shell), as the close button does.
    window.show("pack");
    SetFocus(find_id(window.hwnd(), ids::LOG_DIR_EDIT));
    // The message is built by hand and addressed to the focused edit, as a real key press would
    // be; a true result means the window consumed it.
    MSG esc{find_id(window.hwnd(), ids::LOG_DIR_EDIT), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(window.pre_translate(esc));
    SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
    // Two hides: one from Escape, one from WM_CLOSE.
    EXPECT_EQ(shell->hides, 2);
}

// Sets up four row states before the window exists: hotkey running, party exited with code 3 after
// writing "boom", the app at index 2 never started, and map started then stopped.
TEST_F(SettingsWindowFixture, PackRowsFollowTheLauncher) {
    const App& hotkey = APPS[0];
    const App& party = APPS[1];
    const App& map = APPS[3];
    shell->launcher().start(scripted(hotkey, "wait\n"));
    shell->launcher().start(scripted(party, "err boom\nexit 3\n"));
    shell->launcher().start(scripted(map, "wait\n"));
    shell->launcher().stop(map.id);
    // Polls until the launcher sees party's exit, bounded at 10 s, so the row text is final before
    // the window reads it.
    ASSERT_TRUE(test::wait_until([&] { return !shell->launcher().poll(party.id).running; }, 10s));

    SettingsWindow window(*shell);
    window.present();
    // refresh after present so the rows reflect the launcher state set up above.
    window.refresh();
    settle();
    const std::string map_version = version_text(read_version(map, shell->folders()));
    const std::string hotkey_version = version_text(read_version(hotkey, shell->folders()));
    EXPECT_EQ(text(find_id(window.hwnd(), ids::RUN_STATUS_BASE + 0)), "running · " + hotkey_version);
    EXPECT_EQ(text(find_id(window.hwnd(), ids::RUN_STATUS_BASE + 1)), "stopped · exited with code 3 — boom");
    // Only the prefix is checked, because this app's version text is not read here.
    EXPECT_EQ(text(find_id(window.hwnd(), ids::RUN_STATUS_BASE + 2)).rfind("off · v", 0), 0u);
    EXPECT_EQ(text(find_id(window.hwnd(), ids::RUN_STATUS_BASE + 3)), "off · " + map_version);
    screenshot(window.hwnd(), "pack_rows");

    // Unticking the running overlay stops it and stores the choice.
    HWND tick = find_id(window.hwnd(), ids::RUN_BASE + 0);
    // A released space key drives the tick as the keyboard would, without a mouse click.
    SendMessageW(tick, WM_KEYUP, VK_SPACE, 0);
    EXPECT_FALSE(shell->launcher().state(hotkey.id).running);
    EXPECT_FALSE(shell->settings().start_on_launch.at(hotkey.id));
    EXPECT_EQ(text(find_id(window.hwnd(), ids::RUN_STATUS_BASE + 0)), "off · " + hotkey_version);
    // At least one save, since the stored start choice must go through save_settings.
    EXPECT_GE(shell->saves, 1);
}

// The folder is first stored through apply_shared, then the counter is reset so that only writes
// made by the window are counted.
TEST_F(SettingsWindowFixture, EnterInTheLogFolderWritesOnlyAChange) {
    const fs::path logs = root / "game logs";
    fs::create_directories(logs);
    ASSERT_TRUE(shell->apply_shared(SHARED_LOG_DIR, Json(win32::to_utf8(logs.wstring()))));
    shell->applies = 0;
    const fs::path hotkey_file = settings_path(APPS[0], shell->folders());
    const std::string before = read(hotkey_file);

    SettingsWindow window(*shell);
    window.present();
    settle();
    HWND edit = find_id(window.hwnd(), ids::LOG_DIR_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(text(edit), win32::to_utf8(logs.wstring()));
    EXPECT_NE(text(find_id(window.hwnd(), ids::CHARACTER_NOTE)).find("No characters found yet."), std::string::npos);

    // The same path padded with spaces counts as no change: no apply, and the hotkey file stays
    // byte-for-byte the same.
    SetWindowTextW(edit, (L"  " + logs.wstring() + L" ").c_str());
    SetFocus(edit);
    MSG enter{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(window.pre_translate(enter));
    EXPECT_EQ(shell->applies, 0);
    EXPECT_EQ(read(hotkey_file), before);

    const fs::path other = root / "other logs";
    // "other logs" is never created on disk, yet Enter still applies it and the hotkey file names
    // it.
    SetWindowTextW(edit, other.wstring().c_str());
    MSG enter2{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_TRUE(window.pre_translate(enter2));
    EXPECT_EQ(shell->applies, 1);
    EXPECT_NE(read(hotkey_file).find("other logs"), std::string::npos);
    EXPECT_NE(text(find_id(window.hwnd(), ids::SHARED_STATUS)).find("Game log folder saved for: "), std::string::npos);
}

TEST_F(SettingsWindowFixture, SaveWritesOnlyWhatWasEdited) {
    const App& map = APPS[3];
    const fs::path file = settings_path(map, shell->folders());
    SettingsWindow window(*shell);
    window.present();
    window.show(map.id);
    settle();
    const int base = ids::app_id_base(3);
    HWND save = find_id(window.hwnd(), base + ids::APP_SAVE);
    HWND status = find_id(window.hwnd(), base + ids::APP_STATUS);
    ASSERT_NE(save, nullptr);

    // The overlay rewrites its own file while the page is open: an untouched Save leaves it.
    JsonParse doc = parse_json_text(read(file));
    ASSERT_TRUE(doc.ok());
    doc.value["written_by_the_overlay"] = 42;
    ASSERT_TRUE(write_raw(app_files(map, shell->folders()), doc.value));
    const std::string overlay_version = read(file);
    SendMessageW(save, BM_CLICK, 0, 0);
    EXPECT_EQ(text(status), "Nothing changed.");
    EXPECT_EQ(read(file), overlay_version);

    // One edited text field: that key alone changes.
    const std::vector<const Field*> fields = tab_fields(map);
    // Only proves that such a field exists; the index actually used is taken from the control scan
    // below.
    int edit_index = -1;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->kind == FieldKind::whole && !fields[i]->per_character) {
            edit_index = static_cast<int>(i);
            break;
        }
    ASSERT_GE(edit_index, 0) << "the map tab has a whole-number field";
    HWND input = nullptr;
    // Scans up to 40 field ids from APP_FIELD and stops at the first Edit whose field of the same
    // index is a whole number. Field i's control is taken to be base + APP_FIELD + i.
    for (int i = 0; i < 40 && !input; ++i) {
        HWND c = find_id(window.hwnd(), base + ids::APP_FIELD + i);
        wchar_t cls[32] = {};
        if (c) GetClassNameW(c, cls, 32);
        if (c && lstrcmpiW(cls, L"Edit") == 0) {
            const Json v = *get_value(app_files(map, shell->folders()), *fields[static_cast<std::size_t>(i)]);
            if (fields[static_cast<std::size_t>(i)]->kind == FieldKind::whole) {
                input = c;
                edit_index = i;
            }
            (void)v;
        }
    }
    ASSERT_NE(input, nullptr);
    const Field& field = *fields[static_cast<std::size_t>(edit_index)];
    // "7" must be stored as the number 7. The whole document then equals the overlay's version
    // with only that key changed, so the overlay's own key survives the save.
    SetWindowTextW(input, L"7");
    SendMessageW(save, BM_CLICK, 0, 0);
    EXPECT_EQ(text(status), "Saved 1 change(s).");
    JsonParse after = parse_json_text(read(file));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value[field.key], 7);
    Json expected = doc.value;
    expected[field.key] = 7;
    EXPECT_EQ(after.value, expected) << "no other key changed";

    // A value that is not a number is refused and nothing is written.
    SetWindowTextW(input, L"lots");
    SendMessageW(save, BM_CLICK, 0, 0);
    EXPECT_NE(text(status).find(field.label + ": needs"), std::string::npos) << text(status);
    EXPECT_EQ(parse_json_text(read(file)).value, expected);
}

TEST_F(SettingsWindowFixture, ShortWindowScrollsThePageAndKeepsTheBars) {
    SettingsWindow window(*shell);
    window.present();
    settle();
    // Sizes at 100 %, scaled to the display scale the window draws at.
    HDC sdc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(sdc, LOGPIXELSX);
    ReleaseDC(nullptr, sdc);
    // MulDiv scales and rounds: at 144 dpi, 400 becomes 600, so the window is equally short at
    // every scale.
    auto at_scale = [dpi](int v) { return MulDiv(v, dpi, 96); };
    SetWindowPos(window.hwnd(), nullptr, 0, 0, at_scale(760), at_scale(400), SWP_NOMOVE | SWP_NOZORDER);
    settle();
    HWND page = shown_page(window.hwnd());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(bar_shown(page, OBJID_VSCROLL)) << "the Pack tab is taller than the page";
    EXPECT_FALSE(bar_shown(page, OBJID_HSCROLL));
    EXPECT_TRUE(inside_client(window.hwnd(), find_id(window.hwnd(), ids::QUIT)));
    // The wheel scrolls the page on screen.
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
    // A negative delta scrolls down. It is sent to the top-level window, yet the page's own scroll
    // position must move; the cast to WORD packs the negative value into the high word.
    SendMessageW(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    GetScrollInfo(page, SB_VERT, &si);
    EXPECT_GT(si.nPos, 0);
    screenshot(window.hwnd(), "pack_short");
    // The page's foot: the update and report rows, with a newer version found by the button;
    // the links come after the words, not over them.
    Outcome newer;
    newer.kind = OutcomeKind::newer;
    // The download and notes links point under the shell's page, so they exist only while a page
    // is set.
    newer.latest = LatestRelease{"9.1.0", "2026-12-01", shell->page + "/download", shell->page + "/notes"};
    window.show_update(newer, true);
    HWND words = find_id(window.hwnd(), ids::UPDATE_WORDS);
    HWND notes = find_id(window.hwnd(), ids::LINK_NOTES);
    ASSERT_TRUE(IsWindowVisible(notes));
    RECT wr{}, nr{};
    GetWindowRect(words, &wr);
    GetWindowRect(notes, &nr);
    // The notes link must start at or right of the words' right edge, so the two never overlap.
    EXPECT_GE(nr.left, wr.right) << text(words);
    // Forty notches down is more than the page's height, so the view ends at the bottom of the
    // page.
    SendMessageW(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-40 * WHEEL_DELTA)), 0);
    settle();
    screenshot(window.hwnd(), "pack_end");

    window.show("buff");
    settle();
    EXPECT_TRUE(inside_client(window.hwnd(), find_id(window.hwnd(), ids::app_id_base(2) + ids::APP_SAVE)));
    screenshot(window.hwnd(), "buff_short");
    SendMessageW(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-40 * WHEEL_DELTA)), 0);
    settle();
    screenshot(window.hwnd(), "buff_end");

    // Back at the usual size, a short tab fits and has no bar; the view is back at the top.
    SetWindowPos(window.hwnd(), nullptr, 0, 0, at_scale(760), at_scale(640), SWP_NOMOVE | SWP_NOZORDER);
    window.show("party");
    settle();
    page = shown_page(window.hwnd());
    EXPECT_FALSE(bar_shown(page, OBJID_VSCROLL)) << "no bar once everything fits";
}

// Touchpads send small deltas. Three steps of 30 (90 in all) stay under WHEEL_DELTA (120) and
// leave the page still; the fourth reaches 120 and moves it exactly as one notch does.
TEST_F(SettingsWindowFixture, TouchpadStepsScrollThePageAsANotchDoes) {
    SettingsWindow window(*shell);
    window.present();
    settle();
    win32::WindowDc screen = win32::WindowDc::screen();
    // Falls back to 96 dpi, i.e. 100 %, when the screen DC cannot be had.
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    SetWindowPos(window.hwnd(), nullptr, 0, 0, MulDiv(760, dpi, 96), MulDiv(400, dpi, 96), SWP_NOMOVE | SWP_NOZORDER);
    settle();
    const HWND page = shown_page(window.hwnd());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(bar_shown(page, OBJID_VSCROLL)) << "the Pack tab is taller than the page";
    const auto position = [&] {
        SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
        GetScrollInfo(page, SB_VERT, &si);
        return si.nPos;
    };
    const auto turn = [&](int delta) {
        SendMessageW(window.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
    };
    turn(-WHEEL_DELTA);
    const int one_notch = position();
    ASSERT_GT(one_notch, 0);
    turn(WHEEL_DELTA);
    // Scrolling back to 0 first means the small steps below start from the top of the page.
    ASSERT_EQ(position(), 0);
    for (int i = 0; i < 3; ++i) turn(-30);
    EXPECT_EQ(position(), 0);
    turn(-30);
    EXPECT_EQ(position(), one_notch) << "four touchpad steps are one notch";
}

// Open, the window stays above the overlays' own topmost windows (the map, the bar), and
// opening it again raises it over one that took the top since.
TEST_F(SettingsWindowFixture, OpenItIsTopmostAndAboveAnOverlaysTopmostWindow) {
    // A topmost, non-activating tool window stands in for an overlay's own topmost window.
    test::TestWindow map;
    win32::WindowOptions o = test::popup_options(L"Stand-in map window", 150, 150, 300, 200);
    o.ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    ASSERT_EQ(map.create(o), "");
    // Walks the z-order upward from lower with GW_HWNDPREV; it is true only if upper is met before
    // the top is reached.
    const auto above = [](HWND upper, HWND lower) {
        for (HWND w = GetWindow(lower, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV))
            if (w == upper) return true;
        return false;
    };

    SettingsWindow window(*shell);
    window.present();
    settle();
    EXPECT_TRUE(GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(above(window.hwnd(), map.handle())) << "over the map";

    window.hide();
    // While the settings window is hidden, the map re-takes the top; the assertion confirms it is
    // now above.
    SetWindowPos(map.handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(above(map.handle(), window.hwnd()));
    window.present();
    settle();
    EXPECT_TRUE(GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "still topmost when shown again";
    EXPECT_TRUE(above(window.hwnd(), map.handle())) << "raised over the map that re-asserted its place";
}

TEST_F(SettingsWindowFixture, WithoutAPublisherPageNoUpdateCheckIsOffered) {
    // With an empty page, the check and update buttons must be absent and the notes link must be
    // absent or hidden, even when a newer release is reported.
    for (const std::string page : {"https://vazurodo.example", ""}) {
        SCOPED_TRACE(page);
        shell->page = page;
        SettingsWindow window(*shell);
        window.present();
        settle();
        const bool offered = !page.empty();
        EXPECT_EQ(find_id(window.hwnd(), ids::CHECK_UPDATES) != nullptr, offered);
        EXPECT_EQ(find_id(window.hwnd(), ids::UPDATE_BUTTON) != nullptr, offered);
        Outcome newer;
        newer.kind = OutcomeKind::newer;
        // With an empty page these links become "/" and "/#whats-new".
        newer.latest = LatestRelease{"9.1.0", "", page + "/", page + "/#whats-new"};
        window.show_update(newer, false);
        const HWND notes = find_id(window.hwnd(), ids::LINK_NOTES);
        EXPECT_EQ(notes != nullptr && IsWindowVisible(notes), offered);
    }
}

// "Choose…" opens the system's folder picker over the window, titled for the log folder; a
// cancel leaves the folder and the overlays' files as they were.
TEST_F(SettingsWindowFixture, ChooseOpensTheSystemPickerAndACancelChangesNothing) {
    // The picker needs a COM apartment on this thread; the window gets none of its own here.
    const win32::ComApartment com;  // the shell's thread holds one (shell_test)
    SettingsWindow window(*shell);
    window.present();
    settle();
    const HWND edit = find_id(window.hwnd(), ids::LOG_DIR_EDIT);
    const HWND choose = find_id(window.hwnd(), ids::LOG_DIR_CHOOSE);
    ASSERT_NE(choose, nullptr);
    const std::wstring start = root.wstring();
    SetWindowTextW(edit, start.c_str());
    const std::string hotkey_before = read(settings_path(APPS[0], shell->folders()));

    std::wstring title;
    // The watch is given the settings window as owner and a callback that records the picker's
    // title and then cancels it.
    test::OwnedDialogWatch watch([&] { return window.hwnd(); }, [&](HWND picker) {
        title = test::window_title(picker);
        test::cancel_dialog(picker);
    });
    // The click is sent to the button's parent as the button itself would send it; SendMessage
    // returns only after the picker has been dealt with.
    SendMessageW(GetParent(choose), WM_COMMAND, MAKEWPARAM(ids::LOG_DIR_CHOOSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(choose));
    watch.finish();
    EXPECT_TRUE(watch.found()) << "the picker is owned by the settings window";
    EXPECT_EQ(title, L"Choose the game's log folder");
    EXPECT_EQ(text(edit), win32::to_utf8(start));
    EXPECT_EQ(shell->applies, 0);
    EXPECT_EQ(read(settings_path(APPS[0], shell->folders())), hotkey_before);
    // A cancel writes no status line on the tab.
    EXPECT_EQ(text(find_id(window.hwnd(), ids::SHARED_STATUS)), "");

    // The helper behind the button gives the cancel back as such.
    test::OwnedDialogWatch again([&] { return window.hwnd(); });
    // Calls the helper directly; on failure its reason is printed next to the kind.
    const win32::FolderPick pick = settings_ui::choose_folder(window.hwnd(), edit, "Choose the game's log folder");
    again.finish();
    EXPECT_TRUE(again.found());
    EXPECT_EQ(pick.kind, win32::FolderPick::Kind::cancelled) << pick.reason;
}

// On a thread with no apartment the picker cannot be made: the player is told so on the tab.
// The window is left unshown: under Wine, activating a window joins its thread to an
// apartment on its own.
TEST_F(SettingsWindowFixture, ChooseWithoutAnApartmentTellsThePlayer) {
    // apartment starts at S_OK so that an unexpected apartment on the bare thread makes the
    // assertion below fail and explain why.
    HRESULT apartment = S_OK;
    std::string status;
    // -1 marks "not reached", so an early return on the thread cannot pass for zero applies.
    int applies = -1;
    std::thread bare([&] {
        // Built on the bare thread so that its window and messages belong to a thread without COM;
        // it is never presented, and it is destroyed before the thread ends.
        SettingsWindow window(*shell);
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        apartment = CoGetApartmentType(&type, &qualifier);
        if (apartment == S_OK) return;  // nothing to show here; the assertion below says why
        const HWND choose = find_id(window.hwnd(), ids::LOG_DIR_CHOOSE);
        SendMessageW(GetParent(choose), WM_COMMAND, MAKEWPARAM(ids::LOG_DIR_CHOOSE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(choose));
        status = text(find_id(window.hwnd(), ids::SHARED_STATUS));
        applies = shell->applies;
    });
    bare.join();
    ASSERT_EQ(static_cast<std::uint32_t>(apartment), static_cast<std::uint32_t>(CO_E_NOTINITIALIZED));
    // The status must start with this text, which names the failing call; the rest of the message
    // is not checked.
    EXPECT_EQ(status.rfind("The folder picker could not open: CoCreateInstance", 0), 0u) << status;
    EXPECT_EQ(applies, 0);
}

}  // namespace
}  // namespace vessik::pack
