#pragma once
// The pictures the screen readers ship with, cut from the stand-in client's own rendering
// at UI scale 1.4:
//   buff_tracker/templates/<item>/name_1.4.png  a potion row's name: the row's band (the
//       arrow's centre row and 9 rows each way) across the name's ink, without the stack
//       count and without any mark; singular and plural are separate items;
//   party_overlay/party_tag_templates/<label>.png  one buff tag: the member row's band
//       (19 rows from the row's top) across the tag's ink, on the window's parchment.
// Same font and scenario in, same bytes out.
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "base/result.hpp"
#include "imaging/text.hpp"
#include "stand_in_client/scene/scenario.hpp"

namespace vessik::data_gen {

struct PotionItem {
    std::string folder;  // the item's name in the vocabulary
    std::string shown;   // what the client draws
    int count = 1;       // a stack of one is drawn without a count
};

struct TagItem {
    std::string label;  // the picture's file name without ".png"
    std::string shown;  // the text inside the parentheses
};

const std::vector<PotionItem>& potion_items();
const std::vector<TagItem>& tag_items();

// The scene the pictures are cut from: one inventory row per potion item, one party
// member per tag.
stand_in::Scenario reader_pictures_scenario();

struct Picture {
    std::filesystem::path relative;  // below the data folder
    imaging::RgbImage image;
};

// Every picture, in a fixed order; a failure names the picture that could not be cut.
Result<std::vector<Picture>> cut_reader_pictures(const imaging::Font& ui_font);

// The folders (below the data folder) whose PNG files are all generated here.
std::vector<std::filesystem::path> generated_folders();

}  // namespace vessik::data_gen
