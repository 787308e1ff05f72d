// The client's look and the party-row pieces both party readers share.
#include "screen_reading/party_row.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "screen_reading/client_look.hpp"

namespace vessik::screen {
namespace {

using imaging::Rect;
using imaging::Rgb;
using imaging::RgbImage;

// Sample colours for the synthetic rows. PixelClasses checks how each one is classified.
constexpr Rgb PARCHMENT{214, 181, 132};
constexpr Rgb DOT_RED{237, 32, 41};
constexpr Rgb INK{20, 20, 20};

// The expected values fit ref × scale / 1.4, rounded to nearest: 19 at 1.0 is 13.57, so 14. At 14
// × 1.75 / 1.4 = 17.5 both forms give 18. At 90 × 1.75 / 1.4 = 112.5, scaled gives 113, while
// scaled_by_k, which is fed the ratio to REFERENCE_UI_SCALE, gives 112.
TEST(ClientLook, TheTwoScalingFormsDifferOnlyAtExactHalves) {
    struct Case {
        double ref, scale;
        int by_scale, by_k;
    };
    for (const Case& c : {Case{19, 1.0, 14, 14}, Case{24, 1.4, 24, 24}, Case{14, 1.0, 10, 10}, Case{14, 1.75, 18, 18},
                          Case{90, 1.75, 113, 112}}) {  // 112.5 a hair over, or exactly
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(scaled(c.ref, c.scale), c.by_scale);
        EXPECT_EQ(scaled_by_k(c.ref, c.scale / REFERENCE_UI_SCALE, 0), c.by_k);
    }
    // The third argument is a lower bound: 1 × 0.1 / 1.4 rounds to 0 and is raised to 4.
    EXPECT_EQ(scaled(1, 0.1, 4), 4) << "bounded below";
}

TEST(ClientLook, PixelClasses) {
    struct Case {
        Rgb p;
        bool ink, parchment, dot_red, maroon;
    };
    // Rows come in pairs one step apart, such as grey 150 against a red channel of 149, or green
    // 70 against 71. Moving any threshold by one therefore breaks a row. Every dot-red and maroon
    // colour here also counts as ink.
    for (const Case& c : {Case{PARCHMENT, false, true, false, false}, Case{INK, true, false, false, false},
                          Case{{150, 150, 150}, false, false, false, false},  // grey 150: neither
                          Case{{149, 150, 150}, true, false, false, false},
                          Case{DOT_RED, true, false, true, false},
                          Case{{150, 70, 70}, true, false, true, false},   // the least solid red
                          Case{{150, 71, 70}, true, false, false, false},  // green too close
                          Case{{90, 10, 12}, true, false, false, true},     // the desktop
                          Case{{19, 0, 0}, true, false, false, false}}) {   // its near-black top
        SCOPED_TRACE(testing::PrintToString(std::vector<int>{c.p.r, c.p.g, c.p.b}));
        EXPECT_EQ(is_ink(c.p), c.ink);
        EXPECT_EQ(is_parchment(c.p), c.parchment);
        EXPECT_EQ(is_dot_red(c.p), c.dot_red);
        EXPECT_EQ(is_maroon(c.p), c.maroon);
    }
}

// Two red pixels inside REF_DOT_RECT are not enough, even with a third outside it. A third one
// inside turns the dot on.
TEST(PartyRow, OnlineDotNeedsThreeRedPixelsInsideTheArea) {
    RgbImage row(40, 19, PARCHMENT);
    row.at(3, 5) = row.at(4, 5) = DOT_RED;
    row.at(30, 5) = DOT_RED;  // outside the dot's area
    EXPECT_FALSE(shows_online_dot(row, REF_DOT_RECT));
    row.at(5, 5) = DOT_RED;
    EXPECT_TRUE(shows_online_dot(row, REF_DOT_RECT));
    // count_dot_red clips its rectangle to the picture, so all four red pixels count, including
    // the one outside the dot's area.
    EXPECT_EQ(count_dot_red(row, Rect{-10, -10, 100, 100}), 4) << "clipped to the picture";
    EXPECT_EQ(count_darker(row, row.bounds(), DARK_RING_SUM_MAX), 0);
}

// ink_columns lists each column that holds ink once, in order, counted from the clipped
// rectangle's left edge. Rect{3,0,11,5} spans columns 3 to 10, so ink at 3 and 10 becomes 0 and 7;
// at -5 the left edge clips to 0, so columns 2 and 3 keep their numbers.
TEST(PartyRow, InkColumnsAreRelativeToTheClippedArea) {
    RgbImage band(30, 5, PARCHMENT);
    band.at(2, 0) = band.at(3, 4) = band.at(10, 2) = INK;
    band.at(12, 1) = {140, 140, 140};  // ink for the shared threshold, not for the darker one
    EXPECT_EQ(ink_columns(band, band.bounds(), INK_SUM_MAX), (std::vector<int>{2, 3, 10, 12}));
    EXPECT_EQ(ink_columns(band, band.bounds(), TEXT_INK_SUM_MAX), (std::vector<int>{2, 3, 10}));
    EXPECT_EQ(ink_columns(band, Rect{3, 0, 11, 5}, INK_SUM_MAX), (std::vector<int>{0, 7}));
    EXPECT_EQ(ink_columns(band, Rect{-5, 0, 4, 5}, INK_SUM_MAX), (std::vector<int>{2, 3}));
    EXPECT_TRUE(ink_columns(band, Rect{40, 0, 50, 5}, INK_SUM_MAX).empty());
}

// name_end_column walks the columns and returns the last one before the first gap wider than
// max_step, or nothing for an empty list. From 9, a step of 14 to 23 is kept, while a step of 15
// to 24 ends the name at 9.
TEST(PartyRow, NameEndsAtTheFirstStepWiderThanAllowed) {
    struct Case {
        std::vector<int> cols;
        int max_step;
        std::optional<int> end;
    };
    for (const Case& c : {Case{{}, 14, std::nullopt}, Case{{5}, 14, 5}, Case{{0, 3, 9, 30}, 14, 9},
                          Case{{0, 3, 9, 23}, 14, 23},  // a step of exactly 14 belongs
                          Case{{0, 3, 9, 24}, 14, 9}, Case{{0, 3, 9, 24}, 15, 24}}) {
        EXPECT_EQ(name_end_column(c.cols, c.max_step), c.end);
    }
}

// Columns within 14 of each other form a cluster. Only clusters wide enough count as tags (10
// columns are enough, 7 are not), and the span runs from the first tag cluster's start to the last
// one's end. A speck between tags closes the gaps and joins them into a single cluster.
TEST(PartyRow, TrailingTagsAreTheClustersWideEnoughToBeTags) {
    const auto cols = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<int> v;
        for (const auto& [from, to] : runs)
            for (int x = from; x <= to; ++x) v.push_back(x);
        return v;
    };
    struct Case {
        std::vector<int> cols;
        std::optional<std::pair<int, int>> span;
    };
    for (const Case& c : {Case{cols({{2, 11}, {40, 40}}), std::pair{2, 11}},           // a speck after
                          Case{cols({{0, 0}, {20, 29}}), std::pair{20, 29}},           // a speck before
                          Case{cols({{0, 9}, {30, 40}}), std::pair{0, 40}},            // two tags: one span
                          Case{cols({{0, 9}, {20, 20}, {30, 40}}), std::pair{0, 40}},  // a speck between
                          Case{cols({{0, 6}}), std::nullopt}, Case{{}, std::nullopt}}) {
        EXPECT_EQ(trailing_tag_span(c.cols, 14, 8), c.span);
    }
    // Columns 0 to 2 and 10 to 11 are 8 apart, so they form one cluster. Its `columns` counts the
    // 5 ink columns, not the width of 12; 30 is 19 past 11 and starts a new cluster.
    const std::vector<InkCluster> clusters = ink_clusters(cols({{0, 2}, {10, 11}, {30, 30}}), 14);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].first, 0);
    EXPECT_EQ(clusters[0].last, 11);
    EXPECT_EQ(clusters[0].columns, 5);
    EXPECT_EQ(clusters[1].first, 30);
}

}  // namespace
}  // namespace vessik::screen
