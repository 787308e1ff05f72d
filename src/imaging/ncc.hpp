#pragma once
// Normalised cross-correlation of gray pictures: subtract each picture's mean, then the
// dot product divided by the product of the two norms. Ranges over -1..1: 1 for the same
// picture (or one brighter or with more contrast), -1 for its negative.
//
// A flat picture has no norm and so no correlation; every function here then answers 0.0
// (never NaN), and so does any pair whose norm product is below `min_norm_product`. The
// callers pass their own floor (the tag reader 1e-6, the potion reader 1e-9).
#include <span>
#include <vector>

#include "imaging/image.hpp"

namespace vessik::imaging {

// `a` and `b` must have the same size (std::invalid_argument otherwise); empty gives 0.0.
double ncc(const GrayImage& a, const GrayImage& b, double min_norm_product);
// The same over two lists of equal length (a Pearson correlation).
double pearson(std::span<const double> a, std::span<const double> b, double min_norm_product);

// A template prepared once (its mean removed, its norm known) for many placements.
class NccTemplate {
public:
    explicit NccTemplate(GrayImage picture);
    int width() const { return picture_.width(); }
    int height() const { return picture_.height(); }
    const GrayImage& picture() const { return picture_; }
    const GrayImage& centred() const { return centred_; }
    double norm() const { return norm_; }
    double centred_sum() const { return centred_sum_; }

private:
    GrayImage picture_;
    GrayImage centred_;
    double norm_ = 0.0;
    double centred_sum_ = 0.0;  // ~0; kept so that the dot product needs no second pass
};

// A picture prepared for template search: running sums give each patch's mean and norm
// in constant time, so one placement costs one pass over the template.
class NccImage {
public:
    explicit NccImage(GrayImage picture);
    const GrayImage& picture() const { return picture_; }
    // The correlation of `t` with the patch whose top-left corner is (x, y); 0.0 where the
    // template does not fit inside the picture there.
    double score(const NccTemplate& t, int x, int y, double min_norm_product) const;

private:
    friend GrayImage ncc_map(const GrayImage& image, const GrayImage& templ, double min_norm_product);
    // The correlation from the raw dot product of the centred template with the patch.
    double finish(const NccTemplate& t, int x, int y, double raw_dot, double min_norm_product) const;

    struct PatchStats {
        double mean;
        double norm;  // of the mean-subtracted patch
    };
    PatchStats patch_stats(int x, int y, int w, int h) const;

    GrayImage picture_;
    std::vector<double> sums_;    // (w + 1) x (h + 1) running sums of values
    std::vector<double> squares_;  // and of squares
    double flat_tolerance_ = 0.0;
};

// The correlation at every placement of `templ` inside `image`: a picture of
// (W - w + 1) x (H - h + 1) scores, empty when the template is larger than the image.
GrayImage ncc_map(const GrayImage& image, const GrayImage& templ, double min_norm_product);

}  // namespace vessik::imaging
