#include "buff_tracker/learned_rows.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/whole_file.hpp"
#include "imaging/png_io.hpp"
#include "overlay_common/logging.hpp"

#include "scratch_folder.hpp"

namespace vessik::buff_tracker {
namespace {

namespace fs = std::filesystem;

TEST(PictureFileName, PlainNamesKeepTheirNameAndMadeUpOnesGetADigest) {
    struct Case {
        const char* name;
        const char* want;
        const char* legacy;  // the name earlier versions used
    };
    // The digests are the first 8 hex digits of the SHA-256 of the trimmed UTF-8 name.
    const Case cases[] = {
        {"", "own.png", "own.png"},
        {" \t ", "own.png", "own.png"},
        {"Corwen", "Corwen.png", "Corwen.png"},
        {" Corwen\t", "Corwen.png", "Corwen.png"},  // blanks at the ends are no part of the name
        {"Ann_Lee", "Ann_Lee.png", "Ann_Lee.png"},
        {"x-men.v2", "x-men.v2.png", "x-men.v2.png"},
        {"-dash-", "-dash-.png", "-dash-.png"},
        {"Com10", "Com10.png", "Com10.png"},
        {"Console", "Console.png", "Console.png"},
        {" Ann Lee ", "Ann_Lee~a36e143c.png", "Ann_Lee.png"},
        {"...", "character~ab5df625.png", "character.png"},
        {"_._", "character~ef8b8f3f.png", "character.png"},
        {"!!", "character~233d26e9.png", "character.png"},
        {"a  /\\:b", "a_b~38921423.png", "a_b.png"},
        {"..hidden..", "hidden~c2e57d98.png", "hidden.png"},
        {"Zo\xC3\xAB Ann", "Zo_Ann~b2a84690.png", "Zo_Ann.png"},  // one non-ASCII letter is one run
        {"\xC3\xA9lan", "lan~640b44d5.png", "lan.png"},          // stripped like any leading "_"
        {"\xC5\x81ukasz", "ukasz~c57b4f3a.png", "ukasz.png"},
        {"\xC4\x86ukasz", "ukasz~fcb359f3.png", "ukasz.png"},
        {"../../etc/passwd", "etc_passwd~3754d6cb.png", "etc_passwd.png"},  // never leaves the folder
        {"Con", "Con_~3b6f52aa.png", "Con_.png"},  // Windows devices, in any case
        {"aux.v2", "aux_.v2~ada28d45.png", "aux_.v2.png"},
        {"LPT9", "LPT9_~fc889fa9.png", "LPT9_.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picture_file_name(c.name, "own.png"), c.want) << '"' << c.name << '"';
        EXPECT_EQ(legacy_picture_file_name(c.name, "own.png"), c.legacy) << '"' << c.name << '"';
    }
}

TEST(CachePath, KindFolderAndUnnamedFile) {
    const fs::path state = "/state";
    EXPECT_EQ(cache_path(state, OWN_ROW_PICTURES, ""), state / "own_row" / "own.png");
    EXPECT_EQ(cache_path(state, MANA_ROW_PICTURES, ""), state / "potion_row" / "potion.png");
    EXPECT_EQ(cache_path(state, HEAL_ROW_PICTURES, ""), state / "heal_row" / "heal.png");
    EXPECT_EQ(cache_path(state, HEAL_ROW_PICTURES, " Ann Lee"), state / "heal_row" / "Ann_Lee~a36e143c.png");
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

imaging::RgbImage plain_picture(std::uint8_t shade) { return imaging::RgbImage(5, 3, {shade, 40, 90}); }

// A folder that cannot be written now (here a file stands where it belongs, as a scanner or
// a backup tool may hold one for a while) keeps the learned picture until a later watch
// writes it; a newer picture for the same file replaces the waiting one.
TEST_F(LearnedFiles, APictureThatCouldNotBeWrittenIsWrittenAtALaterRetry) {
    ASSERT_TRUE(write_whole_file(dir_ / "potion_row", "in the way").ok());
    EXPECT_FALSE(save_picture(dir_, MANA_ROW_PICTURES, "Ann", plain_picture(1)));
    EXPECT_FALSE(save_picture(dir_, MANA_ROW_PICTURES, "Ann", plain_picture(2)));
    EXPECT_EQ(retry_unsaved_pictures(), 1u) << "still in the way";

    fs::remove(dir_ / "potion_row");
    EXPECT_EQ(retry_unsaved_pictures(), 0u);
    EXPECT_EQ(load_picture(dir_, MANA_ROW_PICTURES, "Ann"), plain_picture(2));
    EXPECT_EQ(retry_unsaved_pictures(), 0u) << "written once, then forgotten";
}

TEST_F(LearnedFiles, NamesThatOnceSharedAFileKeepTheirOwnPictures) {
    const std::pair<const char*, const char*> pairs[] = {
        {"\xC5\x81ukasz", "\xC4\x86ukasz"},  // Łukasz and Ćukasz
        {"Ann Lee", "Ann_Lee"},
        {"Con", "Con_"},
        {"...", "!!"},
    };
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first);
        ASSERT_TRUE(save_picture(dir_, OWN_ROW_PICTURES, first, plain_picture(1)));
        ASSERT_TRUE(save_picture(dir_, OWN_ROW_PICTURES, second, plain_picture(2)));
        EXPECT_EQ(load_picture(dir_, OWN_ROW_PICTURES, first), plain_picture(1));
        EXPECT_EQ(load_picture(dir_, OWN_ROW_PICTURES, second), plain_picture(2));
    }
    EXPECT_TRUE(lines_.empty());
}

TEST_F(LearnedFiles, APictureUnderTheOldFileNameIsReadOnceAndKeptUnderTheNewOne) {
    const char* lukasz = "\xC5\x81ukasz";
    const fs::path old_file = dir_ / "own_row" / "ukasz.png";
    ASSERT_TRUE(save_picture(old_file, plain_picture(1), OWN_ROW_PICTURES));

    EXPECT_EQ(load_picture(dir_, OWN_ROW_PICTURES, lukasz), plain_picture(1));
    EXPECT_EQ(imaging::read_image_rgb(dir_ / "own_row" / "ukasz~c57b4f3a.png").value(), plain_picture(1));
    EXPECT_TRUE(fs::exists(old_file)) << "another character may own the old file";
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("INFO found the own-row picture under its old file name ukasz.png — keeping it as "
                             "ukasz~c57b4f3a.png"),
              std::string::npos)
        << lines_[0];

    // From now on the new file is the picture: the old one is never read again.
    ASSERT_TRUE(save_picture(old_file, plain_picture(2), OWN_ROW_PICTURES));
    EXPECT_EQ(load_picture(dir_, OWN_ROW_PICTURES, lukasz), plain_picture(1));
    // ... and the character the old file belongs to still has it.
    EXPECT_EQ(load_picture(dir_, OWN_ROW_PICTURES, "ukasz"), plain_picture(2));
    EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(LearnedFiles, AnUnreadableOldFileIsUnlearnedAndNotCopied) {
    fs::create_directories(dir_ / "heal_row");
    std::ofstream(dir_ / "heal_row" / "Ann_Lee.png") << "half a PNG";
    EXPECT_EQ(load_picture(dir_, HEAL_ROW_PICTURES, "Ann Lee"), std::nullopt);
    EXPECT_FALSE(fs::exists(cache_path(dir_, HEAL_ROW_PICTURES, "Ann Lee")));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_NE(lines_[0].find("WARNING potion-row crop unreadable ("), std::string::npos) << lines_[0];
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
