/*
 * Checks discover_characters, which collects character names from the hotkeys dump entries in one
 * folder. A name is the text after "Hotkeys <date> - " up to a final .txt. The prefix and
 * extension match in any case, and the date needs four, two and two digits but need not be a real
 * date. Names come back once each and sorted by byte, so capitals come first. Entries with other
 * prefixes or extensions, short dates, no space after the dash, or an empty name are skipped.
 */
#include "overlay_pack/character_discovery.hpp"

#include <atomic>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "scratch_folder.hpp"

namespace vessik::pack {
namespace {

namespace fs = std::filesystem;

using TempFolder = testing::ScratchFolder;

// A hotkeys dump of one binding.
void touch(const TempFolder& dir, const std::string& name) { dir.write(name, "F1 = Magic Arrow\n"); }

TEST(DiscoverCharacters, NamesFromHotkeysDumpsOnceEachInCharacterOrder) {
    TempFolder dir;
    for (const char* name : {"Hotkeys 2024-05-01 - mirela.txt", "Hotkeys 2024-05-01 - Corwen.txt",
                             "hotkeys 2024-04-30 - Corwen.TXT", "Hotkeys 2024-99-99 - Tamsin.txt",
                             "Hotkeys 2024-05-01 - Sir Bran - Elder.txt", "Log 2024-05-01 - Ulric.txt",
                             "Hotkeys 2024-05-01 - .txt", "Hotkeys 2024-5-1 - Vela.txt",
                             "Hotkeys 2024-05-01 -Wren.txt", "Hotkeys 2024-05-01 - Xan.txt.bak"})
        touch(dir, name);
    // Only entry names are read, so a folder with a matching name yields a character too.
    fs::create_directories(dir.path() / "Hotkeys 2024-05-01 - Yara.txt");  // any entry counts
    EXPECT_EQ(discover_characters(dir.path()),
              (std::vector<std::string>{"Corwen", "Sir Bran - Elder", "Tamsin", "Yara", "mirela"}));
}

TEST(DiscoverCharacters, NoFolderGivesNoNames) {
    TempFolder dir;
    touch(dir, "Hotkeys 2024-05-01 - Corwen.txt");
    // An empty path, a missing folder and a file path all give an empty list rather than an error.
    EXPECT_TRUE(discover_characters("").empty());
    EXPECT_TRUE(discover_characters(dir.path() / "missing").empty());
    EXPECT_TRUE(discover_characters(dir.path() / "Hotkeys 2024-05-01 - Corwen.txt").empty());
}

}  // namespace
}  // namespace vessik::pack
