#pragma once
// Pieces of one member row of the game's party window that both of its readers use: the
// Buff Tracker's own-row reader and the party overlay's panel reader. A row opens with a
// dot (a solid red disc when the member is online, a near-black ring when not), then the
// name, then the buff tags; past the tags the readers know, more ink may follow.
//
// Pure pixel work on RGB pictures; every area is clipped to the picture, so nothing here
// fails on content.
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "screen_reading/client_look.hpp"

namespace vessik::screen {

// The solid-red pixels of `area`.
int count_dot_red(const imaging::RgbImage& image, imaging::Rect area);
// The pixels of `area` whose R + G + B is below `sum_max`.
int count_darker(const imaging::RgbImage& image, imaging::Rect area, int sum_max);
// Whether the dot glyph inside `area` is an online member's: at least ONLINE_DOT_MIN_PX
// solid-red pixels.
bool shows_online_dot(const imaging::RgbImage& image, imaging::Rect area);

// The columns of `area` holding a pixel whose R + G + B is below `ink_sum_max`, ascending,
// relative to the area's left edge once clipped to the picture.
std::vector<int> ink_columns(const imaging::RgbImage& image, imaging::Rect area, int ink_sum_max);

// Where a name ends, on its ink columns (ascending): from the first, each following column
// belongs to the name while it lies at most `max_step` columns right of the name's last one
// so far. A cursor sprite or a speck past a wider gap cannot widen the name. None without
// ink. The own-row reader allows a blank of NAME_END_MAX_GAP_PX columns between two runs
// (a step of one more); the party reader a step of NAME_END_MAX_GAP_PX.
std::optional<int> name_end_column(std::span<const int> ink_cols, int max_step);

// Ink columns (ascending) split wherever the next lies more than `max_step` right of the
// previous: each cluster's first and last column and how many ink columns it holds.
struct InkCluster {
    int first = 0;
    int last = 0;
    int columns = 0;
};
std::vector<InkCluster> ink_clusters(std::span<const int> ink_cols, int max_step);

// The ink after the last tag a reader knows, as one span: the clusters (split as above)
// holding at least `min_cluster_columns` ink columns, from the first kept cluster's first
// column to the last kept one's last; none when no cluster counts. Two unread tags side by
// side stay one span, and a lone speck before, between or after them is no tag.
std::optional<std::pair<int, int>> trailing_tag_span(std::span<const int> ink_cols, int max_step,
                                                     int min_cluster_columns);

}  // namespace vessik::screen
