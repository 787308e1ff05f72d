// The shipped reader pictures: that the committed files are what the generator cuts now,
// and that the tag pictures, cut at 1.4 and resized, still find their own tags at the
// other common scales (the client scales its text continuously).
#include "data_gen/reader_pictures.hpp"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "imaging/array_ops.hpp"
#include "imaging/ncc.hpp"
#include "imaging/png_io.hpp"
#include "imaging/resample.hpp"
#include "imaging/rounding.hpp"
#include "scene_support.hpp"

namespace vessik::data_gen {
namespace {

namespace fs = std::filesystem;

TEST(ReaderPictures, CommittedFilesAreWhatTheGeneratorCuts) {
    auto pictures = cut_reader_pictures(stand_in::test::ui_font());
    ASSERT_TRUE(pictures) << pictures.error();
    const fs::path data = VESSIK_SOURCE_DATA_DIR;
    std::set<fs::path> expected;
    for (const Picture& p : *pictures) {
        SCOPED_TRACE(p.relative.string());
        expected.insert(p.relative);
        auto committed = imaging::read_image_rgb(data / p.relative);
        ASSERT_TRUE(committed) << committed.error() << " — run make_reader_pictures";
        EXPECT_TRUE(*committed == p.image) << "out of date — run make_reader_pictures";
    }
    for (const fs::path& folder : generated_folders()) {
        if (!fs::exists(data / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(data / folder)) {
            if (entry.path().extension() != ".png") continue;
            EXPECT_TRUE(expected.contains(fs::relative(entry.path(), data))) << "stray " << entry.path();
        }
    }
}

TEST(ReaderPictures, PicturesHaveTheirShapes) {
    auto pictures = cut_reader_pictures(stand_in::test::ui_font());
    ASSERT_TRUE(pictures) << pictures.error();
    ASSERT_EQ(pictures->size(), potion_items().size() + tag_items().size());
    for (const Picture& p : *pictures) {
        SCOPED_TRACE(p.relative.string());
        EXPECT_EQ(p.image.height(), 19);
        // Cut to the ink: the first and the last column carry ink.
        for (int x : {0, p.image.width() - 1}) {
            bool ink = false;
            for (int y = 0; y < p.image.height(); ++y) ink = ink || stand_in::test::gray_below(p.image.at(x, y), 150);
            EXPECT_TRUE(ink) << "column " << x;
        }
    }
}

// The best correlation of `templ` anywhere within the slack around (x, y).
double best_score(const imaging::GrayImage& scene, const imaging::GrayImage& templ, int x, int y, int dx, int dy) {
    double best = -1.0;
    for (int yy = y - dy; yy <= y + dy; ++yy)
        for (int xx = x - dx; xx <= x + dx; ++xx) {
            const imaging::Rect r = imaging::Rect::from_size(xx, yy, templ.width(), templ.height());
            if (r.left < 0 || r.top < 0 || r.right > scene.width() || r.bottom > scene.height()) continue;
            best = std::max(best, imaging::ncc(imaging::crop(scene, r), templ, 1e-6));
        }
    return best;
}

// "INT" of "INT_greater": a lesser and a greater buff of one stat draw the same letters,
// one plus apart.
std::string stem(const std::string& label) { return label.substr(0, label.find('_')); }

class TagPicturesAtScale : public ::testing::TestWithParam<double> {};

// The client draws its text anew at every scale, at a size proportional to it; a tag
// picture cut at 1.4 and resized as the tag reader resizes it (bilinear, its height pinned
// to the row band) must still find its tag well above the reader's 0.7 gate, and well above
// every picture of another tag.
TEST_P(TagPicturesAtScale, ResizedPictureFindsItsOwnTag) {
    const double s = GetParam();
    const double k = s / 1.4;
    auto pictures = cut_reader_pictures(stand_in::test::ui_font());
    ASSERT_TRUE(pictures) << pictures.error();
    const int band = std::max(1, imaging::round_half_even_int(19 * k));
    std::vector<std::pair<std::string, imaging::GrayImage>> templates;
    for (const Picture& p : *pictures) {
        if (p.relative.parent_path().filename() != "party_tag_templates") continue;
        const int w = std::max(3, imaging::round_half_even_int(p.image.width() * k));
        templates.emplace_back(p.relative.stem().string(),
                               imaging::to_gray(imaging::resize(p.image, w, band, imaging::Filter::bilinear)));
    }
    const stand_in::RenderedScene scene =
        stand_in::render_scene_with_layout(reader_pictures_scenario(), s, stand_in::test::ui_font());
    const imaging::GrayImage gray = imaging::to_gray(scene.image);
    const auto& tags = tag_items();
    ASSERT_EQ(scene.layout.party_rows.size(), tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const auto& row = scene.layout.party_rows[i];
        const int x = row.tags.at(0).ink.left;
        double own = -1.0;
        double other = -1.0;
        std::string rival;
        for (const auto& [label, templ] : templates) {
            const double score = best_score(gray, templ, x, row.top, 2, 1);
            if (label == tags[i].label) {
                own = score;
            } else if (stem(label) != stem(tags[i].label) && score > other) {
                other = score;
                rival = label;
            }
        }
        EXPECT_GE(own, 0.8) << tags[i].label;
        EXPECT_GT(own, other + 0.2) << tags[i].label << " against " << rival;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TagPicturesAtScale, ::testing::Values(1.0, 1.1, 1.2, 1.3, 1.4, 1.5),
                         [](const auto& info) { return "x" + std::to_string(static_cast<int>(info.param * 10)); });

}  // namespace
}  // namespace vessik::data_gen
