#include "buff_tracker/learned_rows.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/png_io.hpp"
#include "overlay_common/logging.hpp"

#include "scratch_folder.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

TEST(PictureFileName, TrimsReplacesAndStrips) {
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {" Ann Lee ", "Ann_Lee.png"},
        {"Ann_Lee", "Ann_Lee.png"},  // the same file as "Ann Lee"
        {"", "own.png"},
        {" \t ", "own.png"},
        {"...", "character.png"},
        {"_._", "character.png"},
        {"!!", "character.png"},
        {"Corwen", "Corwen.png"},
        {"x-men.v2", "x-men.v2.png"},
        {"-dash-", "-dash-.png"},
        {"a  /\\:b", "a_b.png"},
        {"..hidden..", "hidden.png"},
        {"Zo\xC3\xAB Ann", "Zo_Ann.png"},   // one non-ASCII letter is one run
        {"\xC3\xA9lan", "lan.png"},          // stripped like any leading "_"
        {"../../etc/passwd", "etc_passwd.png"},  // never leaves the folder
        {"Con", "Con_.png"},                     // Windows devices, in any case
        {"aux.v2", "aux_.v2.png"},
        {"LPT9", "LPT9_.png"},
        {"Com10", "Com10.png"},
        {"Console", "Console.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(picture_file_name(c.name, "own.png"), c.want) << '"' << c.name << '"';
}

TEST(CachePath, KindFolderAndUnnamedFile) {
    const fs::path state = "/state";
    EXPECT_EQ(cache_path(state, OWN_ROW_PICTURES, ""), state / "own_row" / "own.png");
    EXPECT_EQ(cache_path(state, MANA_ROW_PICTURES, ""), state / "potion_row" / "potion.png");
    EXPECT_EQ(cache_path(state, HEAL_ROW_PICTURES, ""), state / "heal_row" / "heal.png");
    EXPECT_EQ(cache_path(state, HEAL_ROW_PICTURES, " Ann Lee"), state / "heal_row" / "Ann_Lee.png");
}

class LearnedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        set_log_sink([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override { set_log_sink({}); }
    vessik::testing::ScratchFolder scratch_;
    fs::path dir_;
    std::vector<std::string> lines_;
};

TEST_F(LearnedFiles, SavedPictureLoadsBackExactly) {
    imaging::RgbImage picture(7, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            picture.at(x, y) = {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 80), 9};
    EXPECT_EQ(load_picture(dir_, MANA_ROW_PICTURES, "Ann"), std::nullopt);  // nothing learned yet
    ASSERT_TRUE(save_picture(dir_, MANA_ROW_PICTURES, "Ann", picture));      // creates the folder
    EXPECT_TRUE(fs::exists(dir_ / "potion_row" / "Ann.png"));
    EXPECT_EQ(load_picture(dir_, MANA_ROW_PICTURES, "Ann"), picture);
    // Another name never gets Ann's picture.
    EXPECT_EQ(load_picture(dir_, MANA_ROW_PICTURES, "Bo"), std::nullopt);
    EXPECT_TRUE(lines_.empty());
    // Only the picture is left in the folder: no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "potion_row"), fs::directory_iterator{}), 1);
}

TEST_F(LearnedFiles, SavesToABareFileNameInTheWorkingFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const bool saved = save_picture(fs::path("row.png"), imaging::RgbImage(4, 2), OWN_ROW_PICTURES);
    fs::current_path(before);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(fs::exists(dir_ / "row.png"));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(LearnedFiles, UnreadableFileIsUnlearnedAndSaid) {
    fs::create_directories(dir_ / "own_row");
    std::ofstream(dir_ / "own_row" / "Ann.png") << "half a PNG";
    EXPECT_EQ(load_picture(dir_, OWN_ROW_PICTURES, "Ann"), std::nullopt);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("WARNING own-row crop unreadable ("), std::string::npos) << lines_[0];
    EXPECT_NE(lines_[0].find(") — treating it as unlearned"), std::string::npos) << lines_[0];
}

TEST_F(LearnedFiles, SaveFailureIsFalseAndSaid) {
    // The kind's folder cannot be made: a file holds its name.
    std::ofstream(dir_ / "heal_row") << "in the way";
    EXPECT_FALSE(save_picture(dir_, HEAL_ROW_PICTURES, "Ann", imaging::RgbImage(4, 4)));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("could not cache the potion-row crop: "), std::string::npos) << lines_[0];
    lines_.clear();
    EXPECT_FALSE(save_picture(dir_, OWN_ROW_PICTURES, "Ann", imaging::RgbImage{}));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("could not cache the own-row crop: "), std::string::npos) << lines_[0];
}

}  // namespace
}  // namespace vessik::buff_tracker
