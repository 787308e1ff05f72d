/*
 * Finds and counts ink in pictures of one party row. Each function that takes an area first clips
 * it to the picture, so any rectangle is accepted. ink_columns turns an area into ascending column
 * indices that hold ink. name_end_column, ink_clusters and trailing_tag_span then work only on
 * those indices. A column joins the run before it while it lies at most max_step right of that
 * run's last column.
 */
#include "screen_reading/party_row.hpp"

#include <algorithm>

#include "imaging/array_ops.hpp"

namespace vessik::screen {
namespace {

using imaging::Rect;
using imaging::Rgb;
using imaging::RgbImage;

template <class Test>
int count_where(const RgbImage& image, Rect area, Test test) {
    // Clipping keeps every row(y) and row[x] below inside the picture.
    area = imaging::intersect(area, image.bounds());
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        const Rgb* row = image.row(y);
        for (int x = area.left; x < area.right; ++x) n += test(row[x]) ? 1 : 0;
    }
    return n;
}

}  // namespace

int count_dot_red(const RgbImage& image, Rect area) { return count_where(image, area, is_dot_red); }

int count_darker(const RgbImage& image, Rect area, int sum_max) {
    return count_where(image, area, [sum_max](Rgb p) { return imaging::lum(p) < sum_max; });
}

bool shows_online_dot(const RgbImage& image, Rect area) { return count_dot_red(image, area) >= ONLINE_DOT_MIN_PX; }

std::vector<int> ink_columns(const RgbImage& image, Rect area, int ink_sum_max) {
    area = imaging::intersect(area, image.bounds());
    // A clipped area with no width gives an empty vector and so no columns.
    std::vector<char> inked(static_cast<std::size_t>(std::max(0, area.width())), 0);
    // Row by row: the picture is stored that way.
    for (int y = area.top; y < area.bottom; ++y) {
        const Rgb* row = image.row(y) + area.left;
        for (int i = 0; i < area.width(); ++i)
            if (imaging::lum(row[i]) < ink_sum_max) inked[static_cast<std::size_t>(i)] = 1;
    }
    std::vector<int> cols;
    for (int i = 0; i < area.width(); ++i)
        if (inked[static_cast<std::size_t>(i)]) cols.push_back(i);
    return cols;
}

// Example with columns {3, 4, 10, 30} and max_step 14: the end goes 3, 4, 10, then 30 - 10 = 20
// stops the scan, giving 10.
std::optional<int> name_end_column(std::span<const int> ink_cols, int max_step) {
    if (ink_cols.empty()) return std::nullopt;
    int end = ink_cols.front();
    for (int x : ink_cols.subspan(1)) {
        if (x - end > max_step) break;
        end = x;
    }
    return end;
}

std::vector<InkCluster> ink_clusters(std::span<const int> ink_cols, int max_step) {
    std::vector<InkCluster> clusters;
    for (int x : ink_cols) {
        // Example with columns {2, 3, 9} and max_step 5: 9 - 3 = 6 starts a new cluster, giving
        // {2, 3, 2} and {9, 9, 1}.
        if (clusters.empty() || x - clusters.back().last > max_step) {
            clusters.push_back({x, x, 1});
        } else {
            clusters.back().last = x;
            ++clusters.back().columns;
        }
    }
    return clusters;
}

std::optional<std::pair<int, int>> trailing_tag_span(std::span<const int> ink_cols, int max_step,
                                                     int min_cluster_columns) {
    std::optional<std::pair<int, int>> span;
    for (const InkCluster& c : ink_clusters(ink_cols, max_step)) {
        if (c.columns < min_cluster_columns) continue;
        // The span opens at the first kept cluster, and each later kept cluster extends its end.
        // Clusters too small to count are skipped and do not split the span.
        if (!span) span = std::pair{c.first, c.last};
        span->second = c.last;
    }
    return span;
}

}  // namespace vessik::screen
